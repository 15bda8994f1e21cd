// An undo/redo history of a form's edits. The client records each edit and
// puts values back in its Undo and Redo handlers; the buffer knows nothing of
// the controls.
//
//   toolbase::CUndoBuffer undo;
//   undo.OnUndo([&](auto& obj, auto& fn, runtime::Variant& value, int32_t& col, int32_t& row) {
//     Restore(obj, fn, value, col, row);
//   });
//   undo.Add(oldText, newText, {}, txtName, "Text");
//   undo.UndoChanges();                  // Undo event with oldText
//
// Each value keeps what it was given: a plain value, or an object (the same
// object comes back). Handlers get copies of the values. Undoing with nothing
// done and redoing with nothing undone raise error 9 and no event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

// One recorded edit; made by CUndoBuffer.Add.
class iUndoObject : public runtime::Object {
public:
  runtime::Variant OldValue;
  runtime::Variant newValue;
  // The client's own data; kept, not used.
  runtime::Variant PrivateVariable;
  std::shared_ptr<runtime::Object> ScreenObject;
  std::string ScreenObjectFunction;
  int32_t GridColumn = 0;
  int32_t GridRow = 0;
};

class CUndoBuffer : public runtime::Object {
public:
  using Records = std::vector<std::shared_ptr<iUndoObject>>;
  // Undo(ScreenObject, ScreenObjectFunction, OldValue, ColumnValue, RowValue);
  // Redo the same with newValue.
  using ChangeHandler = std::function<void(const std::shared_ptr<runtime::Object>& ScreenObject,
                                           const std::string& ScreenObjectFunction, runtime::Variant& Value,
                                           int32_t& ColumnValue, int32_t& RowValue)>;
  using EnabledHandler = std::function<void(bool& Enabled)>;
  using HandlerId = uint64_t;

  HandlerId OnUndo(ChangeHandler handler);
  HandlerId OnRedo(ChangeHandler handler);
  HandlerId OnUndoEnabled(EnabledHandler handler);
  HandlerId OnRedoEnabled(EnabledHandler handler);
  void RemoveHandler(HandlerId id);

  // Takes back record Pointer; answers the new Pointer.
  int32_t UndoChanges();
  // Does record Pointer + 1 again; answers the new Pointer (a Long).
  runtime::Variant RedoChanges();
  const Records& UndoCollection() const noexcept { return records_; }
  int32_t Pointer() const noexcept { return pointer_; }
  // Drops the undone records, appends this one and answers Count.
  int32_t Add(const runtime::Variant& OldValue, const runtime::Variant& newValue,
              const runtime::Variant& PrivateVariable = {}, std::shared_ptr<runtime::Object> ScreenObject = nullptr,
              std::string ScreenObjectFunction = {}, int32_t GColumn = 0, int32_t GRow = 0);
  int32_t Count() const noexcept { return static_cast<int32_t>(records_.size()); }

private:
  template <class H>
  using Handlers = std::vector<std::pair<HandlerId, H>>;

  const iUndoObject& Record(int32_t i, const char* source) const;
  static void RaiseChange(const Handlers<ChangeHandler>& handlers, const iUndoObject& record,
                          const runtime::Variant& value);
  static void RaiseEnabled(const Handlers<EnabledHandler>& handlers, bool enabled);

  Records records_;
  int32_t pointer_ = 0;
  Handlers<ChangeHandler> undoHandlers_;
  Handlers<ChangeHandler> redoHandlers_;
  Handlers<EnabledHandler> undoEnabledHandlers_;
  Handlers<EnabledHandler> redoEnabledHandlers_;
  HandlerId lastHandlerId_ = 0;
};

}  // namespace toolbase
