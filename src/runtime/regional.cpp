#include "runtime/regional.hpp"

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/registry.hpp"

// The settings live in the registry of the current prefix, one text value per
// field under kInternationalKey, with the value names the platform used there.
// A field without a value has its default.

namespace runtime {

namespace {

constexpr std::string_view kInternationalKey = "\\HKEY_CURRENT_USER\\Control Panel\\International";

struct Field {
  std::string_view valueName;
  std::string RegionalSettings::*member;
};

constexpr std::array kFields{
    Field{"sThousand", &RegionalSettings::DigitGroupingSymbol},
    Field{"sNegativeSign", &RegionalSettings::NegativeSign},
    Field{"sDecimal", &RegionalSettings::DecimalSymbol},
    Field{"sList", &RegionalSettings::ListSeparator},
    Field{"sTime", &RegionalSettings::TimeSeparator},
    Field{"sTimeFormat", &RegionalSettings::ShortTimeFormat},
    Field{"sShortDate", &RegionalSettings::ShortDateFormat},
    Field{"sDate", &RegionalSettings::DateSeparator},
    Field{"sLongDate", &RegionalSettings::LongDateFormat},
};

// What decides Prefix(): the cache holds while these are unchanged, without
// the folder checks Prefix() makes on every call.
std::string PrefixInputs() {
  std::string inputs;
  for (const char* name : {"NERIMO_PREFIX", "HOME"}) {
    const char* value = std::getenv(name);
    inputs += value != nullptr ? value : "";
    inputs += '\0';
  }
  return inputs;
}

RegionalSettings Load() {
  RegionalSettings settings;
  // The platform left a setting at its default when its read failed; so does
  // this (a prefix that cannot be made, a damaged registry file), since every
  // conversion of the system asks for these settings.
  try {
    auto store = RegistryStore::Current();
    const auto key = store->OpenKey(kInternationalKey);
    if (!key) return settings;
    for (const Field& field : kFields) {
      if (auto stored = store->FindValue(*key, field.valueName)) settings.*field.member = std::move(*stored);
    }
  } catch (const ComError&) {
    return RegionalSettings{};
  }
  return settings;
}

void Save(const RegionalSettings& settings) {
  auto store = RegistryStore::Current();
  store->Batch([&] {
    const RegistryKey key = store->CreateKey(kInternationalKey);
    for (const Field& field : kFields) store->SetValue(key, field.valueName, settings.*field.member);
  });
}

struct Cached {
  std::string prefixInputs;
  RegionalSettings settings;
};

struct State {
  std::mutex mutex;
  std::optional<Cached> cached;
  std::map<int64_t, std::function<void()>> subscribers;
  int64_t nextId = 1;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

RegionalSettings Regional() {
  State& s = TheState();
  std::string inputs = PrefixInputs();
  std::lock_guard lock(s.mutex);
  if (!s.cached || s.cached->prefixInputs != inputs) s.cached = Cached{std::move(inputs), Load()};
  return s.cached->settings;
}

void SetRegional(const RegionalSettings& settings) {
  State& s = TheState();
  std::map<int64_t, std::function<void()>> toCall;
  {
    std::lock_guard lock(s.mutex);
    // Stored first: when that fails the settings in force stay as they were.
    Save(settings);
    s.cached = Cached{PrefixInputs(), settings};
    toCall = s.subscribers;
  }
  for (auto& [id, onChange] : toCall) onChange();
}

int64_t SubscribeRegional(std::function<void()> onChange) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  const int64_t id = s.nextId++;
  s.subscribers.emplace(id, std::move(onChange));
  return id;
}

void UnsubscribeRegional(int64_t id) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.subscribers.erase(id);
}

}  // namespace runtime
