// The list of X variables (dimensions), each under its order key: the text of
// Hierarchy and Order as "%.3d-%.3d" ("001-003"). GetDimensions gives the
// navigation grid its time levels and entity levels in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plotpanel/tlifa_graph_variable.hpp"

namespace plotpanel {

class TVqXVarObj {
public:
  // Appends a variable under its order key; names and keys may repeat.
  void XVariableAdd(std::string_view columnName, std::string_view displayLabel, bool builtin, int32_t order,
                    uint8_t hierarchy, int32_t length, TxFieldType fieldType);
  // Removes every variable of exactly this name (letter case counts).
  void XVariableDelete(std::string_view columnName);
  void XVariableClear();
  int32_t XVariableCount() const { return static_cast<int32_t>(entries_.size()); }
  // The variable at the 0-based index; nothing past the end.
  std::shared_ptr<TLifaGraphXVariable> GetXVariable(int32_t index) const;
  // The order key of the variable at the index ("" past the end).
  std::string OrderKey(int32_t index) const;

  // Sorts the list itself by Hierarchy, then Order, as numbers (the order
  // keys' text order for orders 0 to 999), keeping equal ones as they were
  // added; then appends the entity levels (hierarchy 0) to `entityDims` in
  // descending Order and puts the time levels (hierarchy 1) in front of
  // `timeDims` in ascending Order. Other hierarchies are left out.
  void GetDimensions(std::vector<std::string>& timeDims, std::vector<std::string>& entityDims);

private:
  std::vector<std::pair<std::string, std::shared_ptr<TLifaGraphXVariable>>> entries_;
};

}  // namespace plotpanel
