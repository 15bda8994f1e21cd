// The registry: keys holding text values, kept in one SQLite database per root
// (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) under $NERIMO_PREFIX/registry/.
// Several processes use the same files at once. doc/registry.md describes the
// files.
//
// Keys are addressed by full path with a leading "\" and the root spelled out:
// "\HKEY_CURRENT_USER\SOFTWARE\Velquor\Nerimo". Lookups ignore letter case;
// names keep the case they were created with. A key opened by full path
// reports that path (and its last name) exactly as requested; a sub key found
// by name, or enumerated, reports its stored name. Adding a sub key that exists
// in another letter case opens the existing one. A new store already holds
// "\HKEY_CURRENT_USER\Software" and "\HKEY_LOCAL_MACHINE\SOFTWARE".
//
//   auto store = RegistryStore::Current();
//   RegistryKey setup = store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup");
//   store->SetValue(setup, "AppRootFolder", "C:\\Program Files\\Nerimo");
//   store->Batch([&] { store->RemoveSubKey(profiles, "Main"); store->AddSubKey(profiles, "Main"); });
//
// Malformed paths and names (unknown root, empty or doubled separators, NUL
// bytes) raise the platform error 5; so does a change to a key that another
// caller has removed. Failures of the database itself pass on as
// sqlite::Error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runtime {

enum class RegistryRoot { LocalMachine, CurrentUser };

// A handle on one key: what the key reports about itself, and which row it is.
// It stays valid while the key exists; it does not hold the store open.
class RegistryKey {
public:
  RegistryRoot Root() const noexcept { return root_; }
  // The key's own name, without its parent path.
  const std::string& Name() const noexcept { return name_; }
  const std::string& FullPath() const noexcept { return fullPath_; }

private:
  friend class RegistryStore;
  RegistryKey(RegistryRoot root, int64_t id, std::string name, std::string fullPath)
      : root_(root), id_(id), name_(std::move(name)), fullPath_(std::move(fullPath)) {}

  RegistryRoot root_;
  int64_t id_;
  std::string name_;
  std::string fullPath_;
};

struct RegistryValue {
  std::string Name;
  std::string Data;

  bool operator==(const RegistryValue&) const = default;
};

class RegistryStore {
public:
  // Opens the databases in `folder`, creating the folder and new stores when
  // missing.
  explicit RegistryStore(const std::filesystem::path& folder);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The calling thread's store in Prefix()/registry; opened again when the
  // prefix has changed since the last call. Shared, so a caller's store stays
  // usable when another call switches to a new prefix meanwhile.
  static std::shared_ptr<RegistryStore> Current();

  const std::filesystem::path& Folder() const noexcept;

  // The key at `fullPath`, or none when it does not exist.
  std::optional<RegistryKey> OpenKey(std::string_view fullPath);
  // The key at `fullPath`, created with every missing key above it.
  RegistryKey CreateKey(std::string_view fullPath);

  std::optional<RegistryKey> FindSubKey(const RegistryKey& parent, std::string_view name);
  // Creates the sub key, or opens the one that exists in any letter case.
  RegistryKey AddSubKey(const RegistryKey& parent, std::string_view name);
  // Removes the sub key with everything below it; false when there is none.
  bool RemoveSubKey(const RegistryKey& parent, std::string_view name);
  // The sub keys ordered by name without regard to case, as the platform
  // enumerated them.
  std::vector<RegistryKey> SubKeys(const RegistryKey& parent);

  // Values: the name "" is the key's unnamed default value.
  std::optional<std::string> FindValue(const RegistryKey& key, std::string_view name);
  // Sets the data; a value that exists in another letter case keeps its name.
  void SetValue(const RegistryKey& key, std::string_view name, std::string_view data);
  // False when there is no such value.
  bool RemoveValue(const RegistryKey& key, std::string_view name);
  // The values in the order they were first set.
  std::vector<RegistryValue> Values(const RegistryKey& key);

  // Runs `changes` as one transaction on each root: when it throws, every
  // change it made is undone and the exception passes on. Batches nest; an
  // inner one that fails is undone on its own.
  void Batch(const std::function<void()>& changes);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
