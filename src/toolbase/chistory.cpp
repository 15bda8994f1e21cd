/*
 * Keeps the entries in a vector, oldest first, with a 1-based position marking the current one.
 * Pushes, clears and moves test their guards, then change entries and position, and only then call
 * the StateChange handlers, which therefore run against the updated history. A validated move goes
 * through MayMove, which takes no lock, so each move repeats its range check afterwards. A lock
 * count above zero stops pushes, clears and removals, but not moves.
 */
#include "toolbase/chistory.hpp"

#include <algorithm>
#include <climits>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_controls.hpp"
#include "toolbase/mutility_text.hpp"

namespace toolbase {

namespace {

constexpr const char* kSource = "Utilities.CHistory";

}  // namespace

// Both kinds of event draw ids from one counter, so an id belongs to a single handler and
// RemoveHandler can search both lists with it. The first id is 1.
CHistory::HandlerId CHistory::OnStateChange(StateChangeHandler handler) {
  stateChangeHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

CHistory::HandlerId CHistory::OnBeforeMove(BeforeMoveHandler handler) {
  beforeMoveHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

void CHistory::RemoveHandler(HandlerId id) {
  const auto hasId = [id](const auto& entry) { return entry.first == id; };
  std::erase_if(stateChangeHandlers_, hasId);
  std::erase_if(beforeMoveHandlers_, hasId);
}

void CHistory::PushLock() {
  if (lockCount_ == INT32_MAX) runtime::RaisePlatformError(runtime::errOverflow, std::string(kSource) + ".PushLock");
  ++lockCount_;
}

void CHistory::PopLock() {
  if (lockCount_ == INT32_MIN) runtime::RaisePlatformError(runtime::errOverflow, std::string(kSource) + ".PopLock");
  --lockCount_;
}

void CHistory::RaiseStateChange(EHistoryStateChangeType hryType, const std::string& sKey) {
  PushLock();
  struct Unlock {
    CHistory& history;
    ~Unlock() {
      // Decrements directly instead of calling PopLock, which can raise: an exception leaving a
      // destructor would end the program. As a destructor it also runs when a handler throws.
      if (history.lockCount_ != INT32_MIN) --history.lockCount_;
    }
  } unlock{*this};
  // A copy: a handler may add or remove handlers.
  const auto handlers = stateChangeHandlers_;
  for (const auto& [id, handler] : handlers) handler(hryType, sKey);
}

bool CHistory::MayMove(bool fValidateMove) {
  if (!fValidateMove) return true;
  bool fCancel = false;
  // Iterates over a copy, as RaiseStateChange does, because changing the vector inside a handler
  // would invalidate the loop.
  const auto handlers = beforeMoveHandlers_;
  for (const auto& [id, handler] : handlers) handler(fCancel);
  return !fCancel;
}

void CHistory::Clear() {
  if (Locked()) return;
  entries_.clear();
  position_ = 0;
  RaiseStateChange(hryClearHistory, "");
}

void CHistory::PushItem(std::string_view sKey, std::string_view sLabel) {
  if (sKey.empty() || sKey == CurrentKey() || Locked()) return;
  entries_.erase(entries_.begin() + position_, entries_.end());
  // Leaves maxSize_ - 1 entries to make room for the new one. With a maximum of 3 and 3 entries,
  // it erases up to end - 2, which is the oldest; with a maximum of 1 it erases everything.
  if (Size() >= maxSize_) entries_.erase(entries_.begin(), entries_.end() - (maxSize_ - 1));
  entries_.push_back(CHistoryItem(sKey, sLabel));
  position_ = Size();
  RaiseStateChange(hryPushItem, "");
}

void CHistory::MoveNext(bool fValidateMove) {
  if (!CanMoveNext() || !MayMove(fValidateMove)) return;
  // A BeforeMove handler may have changed the history.
  if (!CanMoveNext()) return;
  ++position_;
  RaiseStateChange(hryMoveNext, CurrentKey());
}

void CHistory::MovePrev(bool fValidateMove) {
  if (!CanMovePrev() || !MayMove(fValidateMove)) return;
  if (!CanMovePrev()) return;
  --position_;
  RaiseStateChange(hryMovePrev, CurrentKey());
}

void CHistory::MoveToPosition(int32_t iPos, bool fValidateMove) {
  if (!InRange(iPos) || !MayMove(fValidateMove)) return;
  if (!InRange(iPos)) return;
  position_ = iPos;
  RaiseStateChange(hryMoveToPosition, CurrentKey());
}

void CHistory::SynchronizePosition(int32_t iPos) {
  if (InRange(iPos)) position_ = iPos;
}

void CHistory::MaxSize(int32_t value) {
  // Refusing a change while entries exist keeps Size from ever exceeding maxSize_.
  if (Size() != 0 || value <= 0) return;
  maxSize_ = value;
}

std::string CHistory::Key(int32_t i) const { return InRange(i) ? Entry(i).Key() : std::string(); }

std::string CHistory::Label(int32_t i) const { return InRange(i) ? Entry(i).Label() : std::string(); }

int32_t CHistory::LookupByKey(std::string_view sKey, bool fIgnoreCase) const {
  for (int32_t i = 1; i <= Size(); ++i) {
    if (MUtility::StringMatch(sKey, Entry(i).Key(), fIgnoreCase)) return i;
  }
  return 0;
}

void CHistory::RemoveItem(int32_t iPos) {
  if (Locked() || !InRange(iPos)) return;
  entries_.erase(entries_.begin() + (iPos - 1));
  // Removing an older entry shifts the current one down: at position 3, removing 1 makes it 2.
  // Removing a newer one needs no change.
  if (iPos < position_) {
    --position_;
  } else if (iPos == position_) {
    // Size is read after the erase, so removing the only entry gives position 0.
    position_ = Size();
  }
}

void CHistory::FillButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag, int32_t from,
                              int32_t step) {
  btnItemsA.Clear();
  for (int32_t i = from; InRange(i); i += step) {
    btnItemsA.Add(MUtility::ProtectAmpersand(Entry(i).Label())).Tag(sTag);
  }
}

int32_t CHistory::UpdateNextButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag) {
  FillButtonMenu(btnItemsA, sTag, position_ + 1, 1);
  return 0;
}

int32_t CHistory::UpdatePrevButtonMenu(runtime::ui::ButtonMenus& btnItemsA, std::string_view sTag) {
  FillButtonMenu(btnItemsA, sTag, position_ - 1, -1);
  return 0;
}

int32_t CHistory::UpdateHistoryComboBox(runtime::ui::ComboBox& cboHistoryA) {
  cboHistoryA.Clear();
  // The newest entry gets index 0: with 3 entries, i = 3 goes to 0 and i = 1 to 2.
  for (int32_t i = Size(); i >= 1; --i) cboHistoryA.AddItem(Entry(i).Label(), Size() - i);
  MUtility::SetComboBoxDroppedWidth(cboHistoryA);
  if (Size() > 0) cboHistoryA.ListIndex(0);
  return Size();
}

int32_t CHistory::UpdateHistoryMenu(runtime::ui::MenuArray& mnuHistory) {
  MUtility::UnloadMenuControlArray(mnuHistory);
  if (Size() == 0) return 0;
  for (int32_t i = 1; i <= Size(); ++i) {
    MUtility::LoadMenuControlArrayItem(mnuHistory, i - 1, MUtility::ProtectAmpersand(Entry(i).Label()),
                                       i == position_, true, "");
  }
  return Size();
}

}  // namespace toolbase
