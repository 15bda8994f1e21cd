// The list of Y variables (measures) in the order they were added, and the
// measure the time and entity chart modes show (NetTimeVar). GetAnalyzeColumns
// gives the aggregation its measures and functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/tlifa_graph_variable.hpp"

namespace plotpanel {

class TVqYVarObj {
public:
  // Appends a variable; the first of the list becomes the selected one.
  void YVariableAdd(std::string_view columnName, std::string_view displayLabel, bool builtin, TxRVqAxis axis,
                    bool visible, std::string_view format, TxRVqFunction timeFunc, TxRVqFunction netFunc,
                    int32_t length, TxFieldType fieldType);
  // Removes the last variable of exactly this name, if any.
  void YVariableDelete(std::string_view columnName);
  void YVariableClear();
  int32_t YVariableCount() const { return static_cast<int32_t>(variables_.size()); }
  std::shared_ptr<TLifaGraphYVariable> GetYVariable(int32_t index) const;

  const std::string& NetTimeVar() const noexcept { return netTimeVar_; }
  // Stores the name; when a variable has it (letter case aside), that one
  // becomes the only selected variable, else the marks stay.
  void SetNetTimeVar(std::string_view columnName);

  // Kind 1: the time functions, any other kind the net functions. Both lists
  // ";"-separated, one entry per variable, visible or not; gfNA gives an
  // empty entry.
  void GetAnalyzeColumns(int32_t kind, std::string& columns, std::string& functions) const;

private:
  std::vector<std::shared_ptr<TLifaGraphYVariable>> variables_;
  std::string netTimeVar_;
};

}  // namespace plotpanel
