#include "runtime/regional.hpp"

#include <map>
#include <mutex>

namespace runtime {

namespace {

struct State {
  std::mutex mutex;
  RegionalSettings settings;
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
  std::lock_guard lock(s.mutex);
  return s.settings;
}

void SetRegional(const RegionalSettings& settings) {
  State& s = TheState();
  std::map<int64_t, std::function<void()>> toCall;
  {
    std::lock_guard lock(s.mutex);
    s.settings = settings;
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
