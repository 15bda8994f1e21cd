// A bounded back-and-forward history of visited entries (a key and a label
// each), as a browser keeps one, with the operations that show it in the
// controls of a client form: the drop-down menus of Back and Forward toolbar
// buttons, a combo box and a menu control array.
//
//   auto history = std::make_shared<toolbase::CHistory>();
//   history->OnStateChange([](EHistoryStateChangeType type, const std::string& key) { Show(key); });
//   history->PushItem("report:12", "Traffic & load");
//   history->MovePrev();
//
// Positions count from 1 (the oldest entry) to Size (the newest); Position is
// the current entry, 0 only when the history is empty. Out-of-range positions
// are ignored or answered with "" or 0; nothing raises but the controls.
//
// Events are called synchronously, in the order the handlers were added.
// StateChange runs with the history locked, so its handler can move the
// history but not push, clear or remove. A validated move first asks the
// BeforeMove handlers, any of which may cancel it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/controls.hpp"
#include "runtime/object.hpp"
#include "toolbase/chistory_item.hpp"

namespace toolbase {

enum EHistoryStateChangeType : int32_t {
  hryClearHistory = 0,
  hryMoveNext = 1,
  hryMovePrev = 2,
  hryMoveToPosition = 3,
  hryPushItem = 4,
};

class CHistory : public runtime::Object {
public:
  using StateChangeHandler = std::function<void(EHistoryStateChangeType hryType, const std::string& sKey)>;
  using BeforeMoveHandler = std::function<void(bool& fCancel)>;
  using HandlerId = uint64_t;

  static constexpr int32_t kDefaultMaxSize = 20;

  // Events: StateChange(hryType, sKey) after a change (the key of the new
  // current entry for a move, "" otherwise); BeforeMove(fCancel) before a
  // validated move, fCancel arriving False.
  HandlerId OnStateChange(StateChangeHandler handler);
  HandlerId OnBeforeMove(BeforeMoveHandler handler);
  void RemoveHandler(HandlerId id);

  bool Locked() const { return lockCount_ > 0; }
  // The lock is a counter; PopLock has no lower limit (an overflow raises 6).
  void PushLock();
  void PopLock();

  // Removes every entry; ignored while locked.
  void Clear();
  // Makes a new current entry after dropping the forward entries (and the
  // oldest one when full). Ignored for an empty key, the current key (letter
  // case counts) and while locked.
  void PushItem(std::string_view sKey, std::string_view sLabel = {});
  void MoveNext(bool fValidateMove = true);
  void MovePrev(bool fValidateMove = true);
  // Also to the current position: BeforeMove and StateChange are raised.
  void MoveToPosition(int32_t iPos, bool fValidateMove = true);
  // Sets Position without events or veto, for 1 to Size.
  void SynchronizePosition(int32_t iPos);
  bool CanMoveNext() const { return position_ < Size(); }
  bool CanMovePrev() const { return position_ > 1; }

  std::string Name() const { return name_; }
  void Name(std::string_view value) { name_ = value; }
  int32_t MaxSize() const { return maxSize_; }
  // Accepted only while the history is empty, and only above 0.
  void MaxSize(int32_t value);
  int32_t Size() const { return static_cast<int32_t>(entries_.size()); }
  int32_t Position() const { return position_; }

  std::string CurrentKey() const { return Key(position_); }
  std::string TopKey() const { return Key(Size()); }
  std::string Key(int32_t i) const;
  std::string CurrentLabel() const { return Label(position_); }
  std::string TopLabel() const { return Label(Size()); }
  std::string Label(int32_t i) const;

  // The oldest entry whose key matches (StringMatch); 0 for none.
  int32_t LookupByKey(std::string_view sKey, bool fIgnoreCase = true) const;
  // Ignored while locked or outside 1 to Size; raises no event. The current
  // entry stays current; when it is the one removed, the newest becomes
  // current.
  void RemoveItem(int32_t iPos);

  // The forward (next) or back (previous) entries, nearest first, as menu
  // entries with the label (ampersands doubled) and sTag. Answer 0.
  int32_t UpdateNextButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag);
  int32_t UpdatePrevButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag);
  // All labels, newest first, the newest selected; the drop-down fitted to
  // the longest. Answers Size.
  int32_t UpdateHistoryComboBox(runtime::ui::ComboBox& cboHistoryA);
  // All labels (ampersands doubled), oldest first from item 0, the current
  // one checked; an empty label leaves its item unloaded. Answers Size.
  int32_t UpdateHistoryMenu(runtime::ui::MenuArray& mnuHistory);

private:
  bool InRange(int32_t i) const { return i >= 1 && i <= Size(); }
  const CHistoryItem& Entry(int32_t i) const { return entries_[static_cast<size_t>(i) - 1]; }
  bool MayMove(bool fValidateMove);
  void RaiseStateChange(EHistoryStateChangeType hryType, const std::string& sKey);
  void FillButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag, int32_t from, int32_t step);

  std::string name_;
  int32_t maxSize_ = kDefaultMaxSize;
  std::vector<CHistoryItem> entries_;
  int32_t position_ = 0;
  int32_t lockCount_ = 0;
  HandlerId lastHandlerId_ = 0;
  std::vector<std::pair<HandlerId, StateChangeHandler>> stateChangeHandlers_;
  std::vector<std::pair<HandlerId, BeforeMoveHandler>> beforeMoveHandlers_;
};

}  // namespace toolbase
