// CQueue: the master queue, first in first out, keyed by task id (without
// regard to case), and the program's count of Excel workbooks still to be
// produced (WorkbookCount). Push, Pop and ItemTaskExists cost O(1) amortised
// at any length.
//
//   queue->Push(task);                       // under task->Key()
//   std::shared_ptr<ITaskType> next;
//   queue->Pop(next);                        // next stays as it was when empty
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "webfetchwork/itask_type.hpp"

namespace webfetchwork {

// The report types of the traffic task type, in upper case.
const std::vector<std::string>& TrafficReportTypes();
// The report types of the configuration task type, in upper case.
const std::vector<std::string>& ConfigReportTypes();

class CQueue : public runtime::Object {
public:
  // Reports its own failures (CQueue.Push) and answers false then.
  bool Push(const std::shared_ptr<ITaskType>& ITask, std::string_view sKey = {});
  bool Pop(std::shared_ptr<ITaskType>& ITask);
  bool ItemTaskExists(const runtime::Variant& vKey) const;
  runtime::KeyedCollection<std::string> TaskIds() const;
  int32_t Count() const noexcept { return live_; }
  void Remove(const runtime::Variant& vKey);
  // The task under `key` goes behind every other; it stays counted once in
  // the workbook count. False when there is no such task.
  bool MoveToBack(std::string_view key);
  // The queued tasks in order (the enumerator's items).
  std::vector<std::shared_ptr<ITaskType>> NewEnum() const;
  // By key or 1-based position; empty when there is none.
  std::shared_ptr<ITaskType> Item(const runtime::Variant& vntIndexKey) const;
  void ClearQ();

  static int32_t WorkbookCount();
  // For tests: the program starts with 0.
  static void ResetWorkbookCount();

private:
  struct Slot {
    std::string key;
    std::shared_ptr<ITaskType> task;
    bool live = true;
  };

  void DropDeadFront();
  void Erase(const std::shared_ptr<Slot>& slot);

  // Removed entries stay as dead slots until they reach the front or
  // outnumber the live ones.
  std::deque<std::shared_ptr<Slot>> order_;
  std::unordered_map<std::string, std::shared_ptr<Slot>> byKey_;
  int32_t live_ = 0;
};

}  // namespace webfetchwork
