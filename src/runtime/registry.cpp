#include "runtime/registry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <chrono>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/text.hpp"

namespace runtime {

namespace {

constexpr const char* kSource = "runtime.Registry";
constexpr int64_t kRootId = 1;
constexpr int kFormatVersion = 1;
// Registry changes are a few rows; a writer that holds the lock longer than
// this is stuck, and failing beats hanging.
constexpr std::chrono::seconds kBusyTimeout{10};
// Opening takes a healthy process a moment.
constexpr std::chrono::seconds kOpenLockWait{2};

struct RootInfo {
  RegistryRoot root;
  std::string_view name;
  std::string_view standardKey;  // the key a new store already holds
};

constexpr std::array kRoots{
    RootInfo{RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "SOFTWARE"},
    RootInfo{RegistryRoot::CurrentUser, "HKEY_CURRENT_USER", "Software"},
};

[[noreturn]] void RaiseInvalid(std::string description) {
  RaisePlatformError(errInvalidProcedureCall, kSource, std::move(description));
}

// The form in which names are compared and ordered.
std::string Fold(std::string_view name) { return UCase(name); }

bool SameName(std::string_view a, std::string_view b) { return Fold(a) == Fold(b); }

void ValidateKeyName(std::string_view name) {
  if (name.empty()) RaiseInvalid("A registry key name cannot be empty");
  if (name.find('\\') != std::string_view::npos) {
    RaiseInvalid("A registry key name cannot contain \"\\\": \"" + std::string(name) + "\"");
  }
  if (name.find('\0') != std::string_view::npos) RaiseInvalid("A registry key name cannot contain a NUL character");
}

void ValidateValueName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    RaiseInvalid("A registry value name cannot contain a NUL character");
  }
}

struct ParsedPath {
  RegistryRoot root;
  std::vector<std::string_view> names;  // below the root
  std::string_view lastName;            // as requested; the root's own for a root path
};

ParsedPath ParsePath(std::string_view fullPath) {
  if (fullPath.find('\0') != std::string_view::npos) RaiseInvalid("A registry key path cannot contain a NUL character");
  const std::string quoted = "\"" + std::string(fullPath) + "\"";
  if (fullPath.empty() || fullPath.front() != '\\') {
    RaiseInvalid("The registry key path " + quoted + " does not begin with \"\\\" and a root key");
  }
  std::vector<std::string_view> parts;
  for (size_t start = 1;;) {
    const size_t end = fullPath.find('\\', start);
    parts.push_back(fullPath.substr(start, end == std::string_view::npos ? end : end - start));
    if (parts.back().empty()) {
      RaiseInvalid("The registry key path " + quoted + " has an empty key name (a doubled or trailing \"\\\")");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const RootInfo& info : kRoots) {
    if (!SameName(parts.front(), info.name)) continue;
    ParsedPath parsed{info.root, {parts.begin() + 1, parts.end()}, parts.back()};
    return parsed;
  }
  RaiseInvalid("Unknown registry root \"" + std::string(parts.front()) + "\" in " + quoted +
               "; the roots are HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER");
}

std::string JoinPath(std::string_view parent, std::string_view name) {
  std::string path(parent);
  path += '\\';
  path += name;
  return path;
}

struct KeyRow {
  int64_t id;
  std::string name;
};

std::optional<KeyRow> FindChild(sqlite::Connection& db, int64_t parent, std::string_view name) {
  sqlite::Statement find(db, "SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2");
  find.BindInt64(1, parent);
  find.BindText(2, Fold(name));
  if (!find.Step()) return std::nullopt;
  return KeyRow{find.ColumnInt64(0), find.ColumnText(1)};
}

KeyRow FindOrAddChild(sqlite::Connection& db, int64_t parent, std::string_view name) {
  if (auto found = FindChild(db, parent, name)) return *found;
  sqlite::Statement insert(db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
  insert.BindInt64(1, parent);
  insert.BindText(2, name);
  insert.BindText(3, Fold(name));
  insert.Step();
  return KeyRow{db.LastInsertRowId(), std::string(name)};
}

void InitializeStore(sqlite::Connection& db, const RootInfo& info) {
  sqlite::Transaction tx(db);
  db.Exec(
      "CREATE TABLE IF NOT EXISTS keys("
      " id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " parent INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " fold TEXT NOT NULL,"
      " UNIQUE(parent, fold));"
      "CREATE TABLE IF NOT EXISTS key_values("
      " key INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " fold TEXT NOT NULL,"
      " data TEXT NOT NULL,"
      " PRIMARY KEY(key, fold));");
  sqlite::Statement version(db, "PRAGMA user_version");
  version.Step();
  const int64_t found = version.ColumnInt64(0);
  if (found == kFormatVersion) return;  // rolls back the no-op transaction
  if (found != 0) {
    RaisePlatformError(errDeviceIO, kSource,
                       "The registry file " + db.File().string() + " has format " + std::to_string(found) +
                           ", which this program does not know");
  }
  sqlite::Statement root(db, "INSERT INTO keys(id, parent, name, fold) VALUES(?1, 0, ?2, ?3)");
  root.BindInt64(1, kRootId);
  root.BindText(2, info.name);
  root.BindText(3, Fold(info.name));
  root.Step();
  FindOrAddChild(db, kRootId, info.standardKey);
  db.Exec("PRAGMA user_version = " + std::to_string(kFormatVersion));
  tx.Commit();
}

bool StoresMade(const std::filesystem::path& folder) {
  for (const RootInfo& info : kRoots) {
    std::error_code ec;
    if (!std::filesystem::exists(folder / (std::string(info.name) + ".db"), ec)) return false;
  }
  return true;
}

// Held while a process opens the store. Switching a new file to WAL needs the
// file alone and SQLite does not wait for that (no busy handler), so two
// processes creating the same store at once would otherwise fail. A holder
// that does not let go in time is stopped or stuck (a log writer stopped as it
// opened the store): stores already made, being in WAL, are opened without it.
class OpenLock {
public:
  explicit OpenLock(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "open.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) Fail(file);
    // Stores still to be made need the lock: their maker, slow on a loaded
    // machine, is waited for as long as a stuck writer.
    const auto start = std::chrono::steady_clock::now();
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) Fail(file);
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= kOpenLockWait && StoresMade(folder)) return;
      if (waited >= kBusyTimeout) {
        errno = ETIMEDOUT;
        Fail(file);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~OpenLock() { ::close(fd_); }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

private:
  [[noreturn]] void Fail(const std::filesystem::path& file) {
    const std::error_code ec(errno, std::generic_category());
    if (fd_ >= 0) ::close(fd_);
    RaisePlatformError(errPathFileAccess, kSource, "Cannot lock " + file.string() + ": " + ec.message());
  }

  int fd_ = -1;
};

sqlite::Connection OpenStore(const std::filesystem::path& folder, const RootInfo& info) {
  sqlite::Connection db(folder / (std::string(info.name) + ".db"));
  db.BusyTimeout(kBusyTimeout);
  db.EnableWal();
  InitializeStore(db, info);
  return db;
}

// The stores hold the profiles' passwords: only this user may open them,
// whatever the umask or the mode of the prefix a user named.
void EnsureFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) {
    RaisePlatformError(errPathFileAccess, kSource,
                       "Cannot create the registry folder " + folder.string() + ": " + ec.message());
  }
  PrivateFolder(folder);
}

// Identifies a folder beyond its path, so that a folder removed and made again
// under the same name (a test's prefix) is not taken for the old one.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> IdentityOf(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return FolderIdentity{info.st_dev, info.st_ino};
}

}  // namespace

struct RegistryStore::Impl {
  std::filesystem::path folder;
  std::optional<FolderIdentity> identity;
  sqlite::Connection machine;
  sqlite::Connection user;

  sqlite::Connection& Db(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? machine : user; }

  // A change to a key that is gone would leave rows nobody can reach.
  void RequireKey(const RegistryKey& key, int64_t id) {
    sqlite::Statement find(Db(key.Root()), "SELECT 1 FROM keys WHERE id = ?1");
    find.BindInt64(1, id);
    if (find.Step()) return;
    RaiseInvalid("The registry key \"" + key.FullPath() + "\" has been removed");
  }
};

RegistryStore::RegistryStore(const std::filesystem::path& folder) {
  EnsureFolder(folder);
  const OpenLock lock(folder);
  impl_ = std::make_unique<Impl>(
      Impl{folder, IdentityOf(folder), OpenStore(folder, kRoots[0]), OpenStore(folder, kRoots[1])});
}

RegistryStore::~RegistryStore() = default;

namespace {

// Trivially destructible, so it can still be read while the thread's other
// objects end, after the cached store below has gone.
thread_local bool tCachedStoreEnded = false;

struct CachedStore {
  std::shared_ptr<RegistryStore> store;
  ~CachedStore() { tCachedStoreEnded = true; }
};

}  // namespace

std::shared_ptr<RegistryStore> RegistryStore::Current() {
  const std::filesystem::path folder = Prefix() / "registry";
  // A per-thread object made before the cache ends after it, and may still
  // read or write the registry as it ends.
  if (tCachedStoreEnded) return std::make_shared<RegistryStore>(folder);
  thread_local CachedStore cached;
  std::shared_ptr<RegistryStore>& current = cached.store;
  if (current && current->Folder() == folder && current->impl_->identity == IdentityOf(folder)) {
    return current;
  }
  current = std::make_shared<RegistryStore>(folder);
  return current;
}

const std::filesystem::path& RegistryStore::Folder() const noexcept { return impl_->folder; }

std::optional<RegistryKey> RegistryStore::OpenKey(std::string_view fullPath) {
  const ParsedPath path = ParsePath(fullPath);
  sqlite::Connection& db = impl_->Db(path.root);
  int64_t id = kRootId;
  for (std::string_view name : path.names) {
    const auto child = FindChild(db, id, name);
    if (!child) return std::nullopt;
    id = child->id;
  }
  return RegistryKey(path.root, id, std::string(path.lastName), std::string(fullPath));
}

RegistryKey RegistryStore::CreateKey(std::string_view fullPath) {
  const ParsedPath path = ParsePath(fullPath);
  sqlite::Connection& db = impl_->Db(path.root);
  sqlite::Transaction tx(db);
  int64_t id = kRootId;
  for (std::string_view name : path.names) id = FindOrAddChild(db, id, name).id;
  tx.Commit();
  return RegistryKey(path.root, id, std::string(path.lastName), std::string(fullPath));
}

std::optional<RegistryKey> RegistryStore::FindSubKey(const RegistryKey& parent, std::string_view name) {
  ValidateKeyName(name);
  auto child = FindChild(impl_->Db(parent.Root()), parent.id_, name);
  if (!child) return std::nullopt;
  std::string fullPath = JoinPath(parent.FullPath(), child->name);
  return RegistryKey(parent.Root(), child->id, std::move(child->name), std::move(fullPath));
}

RegistryKey RegistryStore::AddSubKey(const RegistryKey& parent, std::string_view name) {
  ValidateKeyName(name);
  sqlite::Connection& db = impl_->Db(parent.Root());
  sqlite::Transaction tx(db);
  impl_->RequireKey(parent, parent.id_);
  KeyRow child = FindOrAddChild(db, parent.id_, name);
  tx.Commit();
  std::string fullPath = JoinPath(parent.FullPath(), child.name);
  return RegistryKey(parent.Root(), child.id, std::move(child.name), std::move(fullPath));
}

bool RegistryStore::RemoveSubKey(const RegistryKey& parent, std::string_view name) {
  ValidateKeyName(name);
  sqlite::Connection& db = impl_->Db(parent.Root());
  sqlite::Transaction tx(db);
  const auto child = FindChild(db, parent.id_, name);
  if (!child) return false;
  constexpr std::string_view kBelow =
      "WITH RECURSIVE doomed(id) AS ("
      " SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN doomed ON keys.parent = doomed.id) ";
  sqlite::Statement values(db, std::string(kBelow) + "DELETE FROM key_values WHERE key IN doomed");
  values.BindInt64(1, child->id);
  values.Step();
  sqlite::Statement keys(db, std::string(kBelow) + "DELETE FROM keys WHERE id IN doomed");
  keys.BindInt64(1, child->id);
  keys.Step();
  tx.Commit();
  return true;
}

std::vector<RegistryKey> RegistryStore::SubKeys(const RegistryKey& parent) {
  sqlite::Statement list(impl_->Db(parent.Root()), "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
  list.BindInt64(1, parent.id_);
  std::vector<RegistryKey> keys;
  while (list.Step()) {
    std::string name = list.ColumnText(1);
    std::string fullPath = JoinPath(parent.FullPath(), name);
    keys.push_back(RegistryKey(parent.Root(), list.ColumnInt64(0), std::move(name), std::move(fullPath)));
  }
  return keys;
}

std::optional<std::string> RegistryStore::FindValue(const RegistryKey& key, std::string_view name) {
  ValidateValueName(name);
  sqlite::Statement find(impl_->Db(key.Root()), "SELECT data FROM key_values WHERE key = ?1 AND fold = ?2");
  find.BindInt64(1, key.id_);
  find.BindText(2, Fold(name));
  if (!find.Step()) return std::nullopt;
  return find.ColumnText(0);
}

void RegistryStore::SetValue(const RegistryKey& key, std::string_view name, std::string_view data) {
  ValidateValueName(name);
  sqlite::Connection& db = impl_->Db(key.Root());
  sqlite::Transaction tx(db);
  impl_->RequireKey(key, key.id_);
  sqlite::Statement upsert(db,
                           "INSERT INTO key_values(key, name, fold, data) VALUES(?1, ?2, ?3, ?4)"
                           " ON CONFLICT(key, fold) DO UPDATE SET data = excluded.data");
  upsert.BindInt64(1, key.id_);
  upsert.BindText(2, name);
  upsert.BindText(3, Fold(name));
  upsert.BindText(4, data);
  upsert.Step();
  tx.Commit();
}

bool RegistryStore::RemoveValue(const RegistryKey& key, std::string_view name) {
  ValidateValueName(name);
  sqlite::Connection& db = impl_->Db(key.Root());
  sqlite::Statement remove(db, "DELETE FROM key_values WHERE key = ?1 AND fold = ?2");
  remove.BindInt64(1, key.id_);
  remove.BindText(2, Fold(name));
  remove.Step();
  return db.Changes() > 0;
}

std::vector<RegistryValue> RegistryStore::Values(const RegistryKey& key) {
  sqlite::Statement list(impl_->Db(key.Root()), "SELECT name, data FROM key_values WHERE key = ?1 ORDER BY rowid");
  list.BindInt64(1, key.id_);
  std::vector<RegistryValue> values;
  while (list.Step()) values.push_back(RegistryValue{list.ColumnText(0), list.ColumnText(1)});
  return values;
}

void RegistryStore::Batch(const std::function<void()>& changes) {
  // Always the same order, so two batches never wait for each other's lock.
  sqlite::Transaction machine(impl_->machine);
  sqlite::Transaction user(impl_->user);
  changes();
  user.Commit();
  machine.Commit();
}

}  // namespace runtime
