/*
 * Keeps edits in a list, with pointer_ as the number of records in effect: records 1 to pointer_
 * can be undone, those above it redone. Undo and redo raise the change event for one record, move
 * pointer_ by one and then tell the enabled handlers where it stands. Add cuts off everything
 * above pointer_ before appending, so the history never branches. Ids for the four handler lists
 * come from one counter, so RemoveHandler can search all lists and still hit only the right
 * handler.
 */
#include "toolbase/cundo_buffer.hpp"

#include "runtime/com_error.hpp"

namespace toolbase {

CUndoBuffer::HandlerId CUndoBuffer::OnUndo(ChangeHandler handler) {
  undoHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

CUndoBuffer::HandlerId CUndoBuffer::OnRedo(ChangeHandler handler) {
  redoHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

CUndoBuffer::HandlerId CUndoBuffer::OnUndoEnabled(EnabledHandler handler) {
  undoEnabledHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

CUndoBuffer::HandlerId CUndoBuffer::OnRedoEnabled(EnabledHandler handler) {
  redoEnabledHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  return lastHandlerId_;
}

void CUndoBuffer::RemoveHandler(HandlerId id) {
  const auto hasId = [id](const auto& entry) { return entry.first == id; };
  std::erase_if(undoHandlers_, hasId);
  std::erase_if(redoHandlers_, hasId);
  std::erase_if(undoEnabledHandlers_, hasId);
  std::erase_if(redoEnabledHandlers_, hasId);
}

// Checks i, which counts from 1, before any event goes out: with nothing done pointer_ is 0 and
// UndoChanges ends here with error 9.
const iUndoObject& CUndoBuffer::Record(int32_t i, const char* source) const {
  if (i < 1 || i > Count()) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, source);
  return *records_[static_cast<size_t>(i) - 1];
}

// Handlers get copies: what they change stays out of the record.
void CUndoBuffer::RaiseChange(const Handlers<ChangeHandler>& handlers, const iUndoObject& record,
                              const runtime::Variant& value) {
  // Loops over a copy, so a handler may add or remove handlers; one removed during the round is
  // still called in it.
  const auto calling = handlers;
  for (const auto& [id, handler] : calling) {
    runtime::Variant copy = value;
    int32_t column = record.GridColumn;
    int32_t row = record.GridRow;
    handler(record.ScreenObject, record.ScreenObjectFunction, copy, column, row);
  }
}

void CUndoBuffer::RaiseEnabled(const Handlers<EnabledHandler>& handlers, bool enabled) {
  const auto calling = handlers;
  for (const auto& [id, handler] : calling) {
    bool value = enabled;
    handler(value);
  }
}

int32_t CUndoBuffer::UndoChanges() {
  const iUndoObject& undone = Record(pointer_, "Utilities.CUndoBuffer.UndoChanges");
  // Holds the record alive while undone refers to it, since a handler that calls UndoChanges and
  // then Add can drop it from records_.
  const auto keep = records_[static_cast<size_t>(pointer_) - 1];
  RaiseChange(undoHandlers_, undone, undone.OldValue);
  // Moves only after the handlers, which therefore still see the undone record's number in
  // Pointer().
  --pointer_;
  RaiseEnabled(undoEnabledHandlers_, pointer_ > 0);
  RaiseEnabled(redoEnabledHandlers_, Count() > 0);
  return pointer_;
}

runtime::Variant CUndoBuffer::RedoChanges() {
  const iUndoObject& redone = Record(pointer_ + 1, "Utilities.CUndoBuffer.RedoChanges");
  const auto keep = records_[static_cast<size_t>(pointer_)];
  // Moves before the handlers, unlike undo: while record 2 is redone they see Pointer() as 2.
  ++pointer_;
  RaiseChange(redoHandlers_, redone, redone.newValue);
  RaiseEnabled(redoEnabledHandlers_, pointer_ < Count());
  RaiseEnabled(undoEnabledHandlers_, pointer_ > 0);
  return runtime::Variant(pointer_);
}

int32_t CUndoBuffer::Add(const runtime::Variant& OldValue, const runtime::Variant& newValue,
                         const runtime::Variant& PrivateVariable, std::shared_ptr<runtime::Object> ScreenObject,
                         std::string ScreenObjectFunction, int32_t GColumn, int32_t GRow) {
  auto record = std::make_shared<iUndoObject>();
  record->PrivateVariable = PrivateVariable;
  record->ScreenObject = std::move(ScreenObject);
  record->ScreenObjectFunction = std::move(ScreenObjectFunction);
  record->newValue = newValue;
  record->OldValue = OldValue;
  record->GridColumn = GColumn;
  record->GridRow = GRow;
  if (pointer_ < Count()) {
    // With three records and pointer_ at 1, records 2 and 3 go and the new one becomes record 2.
    records_.resize(static_cast<size_t>(pointer_));
    RaiseEnabled(redoEnabledHandlers_, false);
  }
  records_.push_back(std::move(record));
  pointer_ = Count();
  RaiseEnabled(undoEnabledHandlers_, true);
  return Count();
}

}  // namespace toolbase
