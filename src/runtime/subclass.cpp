/*
 * Passes a window message through the objects attached to that window and message number, newest
 * first, and ends at the window's own handling. DeliverMessage starts at the top of a chain; an
 * object's WindowProc reaches those below it through CallOldWindowProc, which looks up its place
 * in tRunning. Chains and running calls belong to a thread. Attaching and detaching put a new
 * vector in the map, so a message under way keeps its own.
 */
#include "runtime/subclass.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/window_frames.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

using Key = std::pair<WindowHandle, uint32_t>;
using Chain = std::shared_ptr<std::vector<ISubclass*>>;

thread_local std::map<Key, Chain> tChains;

// An object's WindowProc that is running; CallOldWindowProc continues with
// the objects below it. Detached objects are blanked out of running chains.
struct Running {
  Key Message;
  Chain Objects;
  // How many objects lie beneath the running one: the top of three runs with 2 here.
  size_t Below;
};
thread_local std::vector<Running> tRunning;

int64_t OwnProcedure(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) {
  if (message == WM_NCHITTEST) {
    const WindowFrames& frames = CurrentWindowFrames();
    const auto client = frames.GetClientRect(window);
    // The halves are signed because screen coordinates can be negative: 0xFFFF means -1.
    const auto point = frames.ScreenToClient(window, {SignedLowWord(lParam), SignedHighWord(lParam)});
    return client && point && PtInRect(*client, *point) ? HTCLIENT : HTNOWHERE;
  }
  if (message == WM_GETMINMAXINFO) {
    MINMAXINFO* info = RecordAt<MINMAXINFO>(lParam);
    if (!info) return 0;
    const Screen& screen = CurrentWindowSystem().GetScreen();
    // Twips become pixels: 15360 twips at 15 per pixel give 1024.
    const auto w = static_cast<int32_t>(std::lround(screen.Width() / screen.TwipsPerPixelX()));
    const auto h = static_cast<int32_t>(std::lround(screen.Height() / screen.TwipsPerPixelY()));
    info->ptMaxSize[0] = info->ptMaxTrackSize[0] = w;
    info->ptMaxSize[1] = info->ptMaxTrackSize[1] = h;
    info->ptMaxPosition[0] = info->ptMaxPosition[1] = 0;
    info->ptMinTrackSize[0] = 112;
    info->ptMinTrackSize[1] = 27;
    return 0;
  }
  return CurrentWindowHandles().SendMessage(window, message, wParam, lParam);
}

struct RunningScope {
  explicit RunningScope(Running running) { tRunning.push_back(std::move(running)); }
  // Popping in a destructor keeps the stack right when a WindowProc throws.
  ~RunningScope() { tRunning.pop_back(); }
  RunningScope(const RunningScope&) = delete;
  RunningScope& operator=(const RunningScope&) = delete;
};

int64_t RunFrom(const Key& message, const Chain& chain, size_t below, int64_t wParam,
                int64_t lParam) {
  while (below > 0 && (*chain)[below - 1] == nullptr) --below;
  if (below == 0) return OwnProcedure(message.first, message.second, wParam, lParam);
  ISubclass* object = (*chain)[below - 1];
  RunningScope scope(Running{message, chain, below - 1});
  // Here the objects below run first and their result is dropped; this object's own result is
  // returned.
  if (object->MsgResponse() == emrPostProcess) RunFrom(message, chain, below - 1, wParam, lParam);
  return object->WindowProc(message.first, message.second, wParam, lParam);
}

}  // namespace

void AttachMessage(ISubclass* object, WindowHandle window, uint32_t message) {
  if (!object || window == 0) return;
  Chain& chain = tChains[{window, message}];
  // A fresh vector, so that messages on their way keep the chain they began with.
  auto objects = chain ? std::make_shared<std::vector<ISubclass*>>(*chain)
                       : std::make_shared<std::vector<ISubclass*>>();
  // Attaching an object again leaves it at its old place.
  if (std::find(objects->begin(), objects->end(), object) == objects->end()) {
    objects->push_back(object);
  }
  chain = std::move(objects);
}

void DetachMessage(ISubclass* object, WindowHandle window, uint32_t message) {
  const Key key{window, message};
  for (Running& running : tRunning) {
    if (running.Message != key) continue;
    for (auto& entry : *running.Objects) {
      // Blanking instead of erasing keeps the positions that running calls have stored. The vector
      // may also be the one in the map, so blanks are dropped from the copy below.
      if (entry == object) entry = nullptr;
    }
  }
  const auto it = tChains.find(key);
  if (it == tChains.end()) return;
  auto objects = std::make_shared<std::vector<ISubclass*>>(*it->second);
  std::erase(*objects, object);
  std::erase(*objects, nullptr);
  if (objects->empty()) {
    tChains.erase(it);
  } else {
    it->second = std::move(objects);
  }
}

void DetachAll(ISubclass* object) {
  // The keys are collected first because DetachMessage may erase the map entry being visited.
  std::vector<Key> keys;
  for (const auto& [key, chain] : tChains) {
    if (std::find(chain->begin(), chain->end(), object) != chain->end()) keys.push_back(key);
  }
  for (const Key& key : keys) DetachMessage(object, key.first, key.second);
}

int64_t CallOldWindowProc(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) {
  const Key key{window, message};
  // The search starts at the innermost call, since a handler may send the same message again.
  for (auto it = tRunning.rbegin(); it != tRunning.rend(); ++it) {
    if (it->Message == key) {
      // A copy, because RunFrom pushes onto tRunning and may move its elements.
      const Running running = *it;
      return RunFrom(key, running.Objects, running.Below, wParam, lParam);
    }
  }
  return OwnProcedure(window, message, wParam, lParam);
}

int64_t DeliverMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t lParam) {
  const Key key{window, message};
  const auto it = tChains.find(key);
  if (it == tChains.end()) return OwnProcedure(window, message, wParam, lParam);
  // Holding the chain keeps it alive if a handler attaches or detaches; an object added meanwhile
  // waits for the next message.
  const Chain chain = it->second;
  return RunFrom(key, chain, chain->size(), wParam, lParam);
}

int32_t AttachedCount(WindowHandle window, uint32_t message) {
  const auto it = tChains.find({window, message});
  return it == tChains.end() ? 0 : static_cast<int32_t>(it->second->size());
}

}  // namespace runtime::ui
