#include "runtime/regional.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <deque>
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

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What decides Prefix(), NERIMO_PREFIX or else HOME: the settings in force
// hold while it is unchanged, without the folder checks Prefix() makes on
// every call.
struct PrefixInputs {
  bool fromHome = false;
  std::string value;

  static PrefixInputs Now() {
    const std::string_view prefix = Variable("NERIMO_PREFIX");
    if (!prefix.empty()) return {false, std::string(prefix)};
    return {true, std::string(Variable("HOME"))};
  }

  // Compares without copying and reads HOME only when it counts: this runs
  // on every conversion.
  bool Hold() const {
    const std::string_view prefix = Variable("NERIMO_PREFIX");
    if (!prefix.empty()) return !fromHome && prefix == value;
    return fromHome && Variable("HOME") == value;
  }

  bool operator==(const PrefixInputs&) const = default;
};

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

struct State {
  std::mutex mutex;
  // The settings in force and the inputs they were read for; `generation`
  // changes with every change of `current`.
  std::optional<PrefixInputs> inputs;
  const RegionalSettings* current = nullptr;
  std::atomic<uint64_t> generation{0};
  // Every settings value that has been in force, so that the references
  // Regional() handed out stay valid.
  std::deque<RegionalSettings> kept;
  std::map<int64_t, std::function<void()>> subscribers;
  int64_t nextId = 1;
};

State& TheState() {
  static State state;
  return state;
}

// Under the lock.
void PutInForce(State& s, PrefixInputs inputs, const RegionalSettings& settings) {
  auto found = std::find(s.kept.begin(), s.kept.end(), settings);
  if (found == s.kept.end()) found = s.kept.insert(s.kept.end(), settings);
  s.inputs = std::move(inputs);
  s.current = &*found;
  s.generation.fetch_add(1, std::memory_order_release);
}

// What the calling thread last took from the state: still the settings in
// force while the generation and the inputs are unchanged, which is checked
// without the lock.
struct ThreadView {
  uint64_t generation = 0;
  PrefixInputs inputs;
  const RegionalSettings* settings = nullptr;
};

}  // namespace

const RegionalSettings& Regional() {
  State& s = TheState();
  thread_local ThreadView view;
  if (view.settings != nullptr && view.generation == s.generation.load(std::memory_order_acquire) &&
      view.inputs.Hold()) {
    return *view.settings;
  }
  std::lock_guard lock(s.mutex);
  PrefixInputs inputs = PrefixInputs::Now();
  if (s.current == nullptr || *s.inputs != inputs) PutInForce(s, std::move(inputs), Load());
  view = ThreadView{s.generation.load(std::memory_order_relaxed), *s.inputs, s.current};
  return *s.current;
}

void SetRegional(const RegionalSettings& settings) {
  State& s = TheState();
  std::map<int64_t, std::function<void()>> toCall;
  {
    std::lock_guard lock(s.mutex);
    // Stored first: when that fails the settings in force stay as they were.
    Save(settings);
    PutInForce(s, PrefixInputs::Now(), settings);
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
