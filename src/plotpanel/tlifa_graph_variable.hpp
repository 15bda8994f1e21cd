// The variable classes of the chart control: every data column is described
// by one. Dimensions (entity levels and time levels) are X variables,
// measures Y variables; the panel's group-by and sort-by lists hold the two
// small classes that use only the column name.
#pragma once

#include <cstdint>
#include <string>

#include "plotpanel/enumerations.hpp"

namespace plotpanel {

struct TLifaGraphVariable {
  std::string ColumnName;  // the data column's name; the variable's identity
  std::string DisplayLabel;
  TxFieldType FieldType = ftUnknown;
  int32_t Length = 0;
  bool Builtin = false;     // the built-in time columns "_Day_", "_Week_", "_Month_"
  bool DeleteMark = false;  // set while a column bracket is open, until named again
};

// A dimension: an entity level (Hierarchy 0) or a time level (Hierarchy 1).
struct TLifaGraphXVariable : TLifaGraphVariable {
  uint8_t Hierarchy = 0;
  int32_t Order = 0;  // position among the levels of its kind
};

// A measure.
struct TLifaGraphYVariable : TLifaGraphVariable {
  TxRVqFunction TimeFunc = gfAvg;  // folds rows over time
  TxRVqFunction NetFunc = gfSum;   // folds rows over entities
  std::string Format = "0";
  bool Visible = true;
  TxRVqAxis Axis = gaY1;
  bool NetTimeSelected = false;  // the measure the time and entity chart modes show
};

struct TLifaGraphGroupVar : TLifaGraphVariable {};
struct TLifaGraphSortVar : TLifaGraphVariable {};

}  // namespace plotpanel
