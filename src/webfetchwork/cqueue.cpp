/*
 * Keeps tasks in arrival order and also finds them by key: a deque holds the order, and a map from
 * the lower-cased key points at the same shared slots. Removing an entry takes it out of the map
 * but only marks its slot dead; DropDeadFront discards dead slots later, so code that takes the
 * front has to call it first. Beside the queue runs a 16-bit workbook count, which Push may raise
 * and Pop lowers, while Remove, MoveToBack and ClearQ leave it alone.
 */
#include "webfetchwork/cqueue.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace {

constexpr int32_t kPushFailedObject = static_cast<int32_t>(0x80040259u);
// Kinds whose output goes to the output server, not to a workbook; an empty
// kind is found in it too.
constexpr std::string_view kServerOutputKinds = "AGZ";

// The count is thread-local and static, so all queues used on one thread share it and another
// thread starts from 0.
int16_t& WorkbookCounter() {
  thread_local int16_t count = 0;
  return count;
}

// The sum is formed in 32 bits and checked before it is stored, so a step past the limit raises
// the error and leaves the count as it was: at -32768 a further -1 gives -32769 and is refused.
void AddToWorkbookCount(int32_t delta) {
  const int32_t next = WorkbookCounter() + delta;
  if (next > INT16_MAX || next < INT16_MIN) runtime::RaisePlatformError(runtime::errOverflow, "CQueue");
  WorkbookCounter() = static_cast<int16_t>(next);
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// For traffic types the kind decides: "z" becomes "Z", is found in the list and does not count,
// while "X" is not found and does.
bool CountsAWorkbook(const ITaskType& task) {
  const std::string type = runtime::UCase(task.ReportType());
  if (Contains(TrafficReportTypes(), type)) {
    return kServerOutputKinds.find(runtime::UCase(task.ReportKind())) == std::string_view::npos;
  }
  return type == "CONFIG ENTITY" || type == "CONFIG SCENARIO" || type == "UDR";
}

}  // namespace

const std::vector<std::string>& TrafficReportTypes() {
  static const std::vector<std::string> types = {"TRAFFIC",        "PCMD MESSAGE",   "PCMD COUNT", "CPFAIL COUNT",
                                                 "CPFAIL MESSAGE", "CPFAIL HANDOFF", "CONFIDENCE"};
  return types;
}

const std::vector<std::string>& ConfigReportTypes() {
  static const std::vector<std::string> types = {"CONFIG ENTITY", "CONFIG MAP", "CONFIG SCENARIO"};
  return types;
}

// A key already queued answers false before the count is touched, and nothing is reported for it.
bool CQueue::Push(const std::shared_ptr<ITaskType>& ITask, std::string_view sKey) {
  try {
    const ITaskType& task = runtime::Deref(ITask, "CQueue.Push");
    if (task.ClassName() == "Object") throw runtime::ComError(kPushFailedObject, "Push", "Push failed - Object");
    const std::string key = sKey.empty() ? task.Key() : std::string(sKey);
    std::string folded = runtime::LCase(key);
    if (byKey_.contains(folded)) return false;
    // The count starts from a base of 1, so the first counted task brings it to 2. The same
    // happens whenever it has come back to exactly 0.
    if (WorkbookCounter() == 0) WorkbookCounter() = 1;
    if (task.OutputType() == Excel && CountsAWorkbook(task)) AddToWorkbookCount(1);
    auto slot = std::make_shared<Slot>(Slot{key, ITask, true});
    byKey_.emplace(std::move(folded), slot);
    order_.push_back(std::move(slot));
    ++live_;
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CQueue", "Push", "");
    return false;
  }
}

// Answers true even when the queue is empty, leaving ITask untouched; callers that loop must look
// at Count() as well.
bool CQueue::Pop(std::shared_ptr<ITaskType>& ITask) {
  try {
    AddToWorkbookCount(-1);
  } catch (...) {
    // Every pop lowers the 16-bit count, counted task or not, so a long-lived
    // engine reaches its limit; the overflow is reported, but the queue keeps
    // handing out its tasks instead of stopping for good.
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CQueue", "Pop", "");
  }
  DropDeadFront();
  if (order_.empty()) return true;
  const std::shared_ptr<Slot> first = order_.front();
  // The task has to be copied out before Erase, which resets the slot's pointer.
  ITask = first->task;
  Erase(first);
  DropDeadFront();
  return true;
}

bool CQueue::ItemTaskExists(const runtime::Variant& vKey) const {
  if (vKey.Type() != runtime::vbString) return true;  // as KeyExists
  return byKey_.contains(runtime::LCase(runtime::CStr(vKey)));
}

// Lists each task's own Key(), which differs from the queue's key when Push was given an sKey.
runtime::KeyedCollection<std::string> CQueue::TaskIds() const {
  runtime::KeyedCollection<std::string> ids;
  for (const auto& slot : order_) {
    if (slot->live && slot->task) ids.Add(slot->task->Key());
  }
  return ids;
}

void CQueue::Remove(const runtime::Variant& vKey) {
  try {
    if (vKey.Type() == runtime::vbString) {
      const auto found = byKey_.find(runtime::LCase(runtime::CStr(vKey)));
      if (found != byKey_.end()) Erase(found->second);
    } else {
      // Anything but a string is a 1-based position counted over live slots only; 0 or a negative
      // number matches nothing.
      const int32_t position = runtime::CLng(vKey);
      int32_t at = 0;
      for (const auto& slot : order_) {
        if (slot->live && ++at == position) {
          Erase(slot);
          break;
        }
      }
    }
    DropDeadFront();
  } catch (...) {
    // A missing entry is no failure here.
  }
}

// The old slot dies in place and a new one goes to the end, so nothing is shifted in the deque.
// The map entry is repointed instead of reinserted, and live_ stays right because one slot
// replaces another.
bool CQueue::MoveToBack(std::string_view key) {
  const auto found = byKey_.find(runtime::LCase(key));
  if (found == byKey_.end()) return false;
  const std::shared_ptr<Slot> from = found->second;
  auto moved = std::make_shared<Slot>(Slot{from->key, from->task, true});
  from->live = false;
  from->task.reset();
  found->second = moved;
  order_.push_back(std::move(moved));
  DropDeadFront();
  return true;
}

std::vector<std::shared_ptr<ITaskType>> CQueue::NewEnum() const {
  std::vector<std::shared_ptr<ITaskType>> tasks;
  tasks.reserve(static_cast<size_t>(live_));
  for (const auto& slot : order_) {
    if (slot->live) tasks.push_back(slot->task);
  }
  return tasks;
}

std::shared_ptr<ITaskType> CQueue::Item(const runtime::Variant& vntIndexKey) const {
  try {
    if (vntIndexKey.Type() == runtime::vbString) {
      const auto found = byKey_.find(runtime::LCase(runtime::CStr(vntIndexKey)));
      return found == byKey_.end() ? nullptr : found->second->task;
    }
    const int32_t position = runtime::CLng(vntIndexKey);
    int32_t at = 0;
    for (const auto& slot : order_) {
      if (slot->live && ++at == position) return slot->task;
    }
  } catch (...) {
    // No such entry: nothing.
  }
  return nullptr;
}

// If a Cancel throws, the loop ends there: that task and those behind it stay queued, and the
// error is reported.
void CQueue::ClearQ() {
  try {
    WriteLog("Clear queue called", "Fetchwork", "CQueue", "ClearQ", msghSeverityDiagnostic);
    const int32_t count = Count();
    while (live_ > 0) {
      DropDeadFront();
      const std::shared_ptr<Slot> first = order_.front();
      if (first->task) first->task->Cancel();
      Erase(first);
    }
    DropDeadFront();
    WriteLog(std::to_string(count) + " Tasks cleared from queue", "Fetchwork", "CQueue", "ClearQ",
             msghSeverityDiagnostic);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CQueue", "ClearQ", "");
  }
}

int32_t CQueue::WorkbookCount() { return WorkbookCounter(); }

void CQueue::ResetWorkbookCount() { WorkbookCounter() = 0; }

// With 10 live slots the sweep runs once the deque holds more than 36. It then removes more than
// half of what it scans, which keeps the cost per operation constant on average.
void CQueue::DropDeadFront() {
  while (!order_.empty() && !order_.front()->live) order_.pop_front();
  // Dead slots in the middle are dropped once they outnumber the live ones,
  // so memory stays proportional to the queue.
  if (order_.size() > 2 * static_cast<size_t>(live_) + 16) {
    std::erase_if(order_, [](const std::shared_ptr<Slot>& slot) { return !slot->live; });
  }
}

// Leaves order_ itself alone, so it can be called while looping over it. A second call on a dead
// slot does nothing, which keeps live_ from being lowered twice.
void CQueue::Erase(const std::shared_ptr<Slot>& slot) {
  if (!slot->live) return;
  slot->live = false;
  slot->task.reset();
  // The slot argument may be the very pointer stored in this map entry, as in Remove, so it must
  // not be used after this line.
  byKey_.erase(runtime::LCase(slot->key));
  --live_;
}

}  // namespace webfetchwork
