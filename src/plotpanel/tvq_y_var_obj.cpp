/*
 * Keeps the Y variables as shared records in the order of adding, which is also the order of the
 * two lists GetAnalyzeColumns builds. The selected measure is held twice: as a stored name and as
 * the NetTimeSelected mark on the records. Adding sets the mark without touching the name, while
 * SetNetTimeVar stores the name first and then moves the mark if a record matches.
 */
#include "plotpanel/tvq_y_var_obj.hpp"

#include "runtime/text.hpp"

namespace plotpanel {

void TVqYVarObj::YVariableAdd(std::string_view columnName, std::string_view displayLabel, bool builtin,
                              TxRVqAxis axis, bool visible, std::string_view format, TxRVqFunction timeFunc,
                              TxRVqFunction netFunc, int32_t length, TxFieldType fieldType) {
  auto variable = std::make_shared<TLifaGraphYVariable>();
  variable->ColumnName = std::string(columnName);
  variable->DisplayLabel = std::string(displayLabel);
  variable->Builtin = builtin;
  variable->Axis = axis;
  variable->Visible = visible;
  variable->Format = std::string(format);
  variable->TimeFunc = timeFunc;
  variable->NetFunc = netFunc;
  variable->Length = length;
  variable->FieldType = fieldType;
  variables_.push_back(std::move(variable));
  // This also holds for the first variable added after a clear.
  if (variables_.size() == 1) variables_.front()->NetTimeSelected = true;
}

void TVqYVarObj::YVariableDelete(std::string_view columnName) {
  for (auto variable = variables_.rbegin(); variable != variables_.rend(); ++variable) {
    if ((*variable)->ColumnName != columnName) continue;
    // The base of a reverse iterator lies one place behind its element, so the base of the next
    // one points at the element itself.
    variables_.erase(std::next(variable).base());
    return;
  }
}

void TVqYVarObj::YVariableClear() { variables_.clear(); }

std::shared_ptr<TLifaGraphYVariable> TVqYVarObj::GetYVariable(int32_t index) const {
  if (index < 0 || index >= YVariableCount()) return nullptr;
  return variables_[static_cast<size_t>(index)];
}

void TVqYVarObj::SetNetTimeVar(std::string_view columnName) {
  netTimeVar_ = std::string(columnName);
  const std::string wanted = runtime::LCase(columnName);
  const TLifaGraphYVariable* chosen = nullptr;
  for (const auto& variable : variables_) {
    if (runtime::LCase(variable->ColumnName) == wanted) {
      chosen = variable.get();
      break;
    }
  }
  // An unmatched name must leave here, as the loop below would otherwise clear every mark.
  if (chosen == nullptr) return;
  for (const auto& variable : variables_) variable->NetTimeSelected = variable.get() == chosen;
}

void TVqYVarObj::GetAnalyzeColumns(int32_t kind, std::string& columns, std::string& functions) const {
  columns.clear();
  functions.clear();
  for (size_t i = 0; i < variables_.size(); ++i) {
    const TLifaGraphYVariable& variable = *variables_[i];
    // The separator depends on the position, not on the text so far, so an empty function text
    // still keeps its place beside its column.
    if (i > 0) {
      columns += ';';
      functions += ';';
    }
    columns += variable.ColumnName;
    functions += FunctionText(kind == 1 ? variable.TimeFunc : variable.NetFunc);
  }
}

}  // namespace plotpanel
