// The two table transformations the navigation grid runs on memory tables:
// the aggregation over key fields (one row per distinct key, each measure
// folded with its function) and the group table (one row per run of equal
// group values with the positions of its first and last row). Both take
// ";"-separated field lists and know nothing of the chart; both re-sort
// Source in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plotpanel/enumerations.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"

namespace plotpanel {

// One running aggregate while a table is aggregated.
struct RSumRec {
  std::string Name;             // the measure's field
  int32_t Function = gfSum;     // a TxRVqFunction
  double Value = 0;             // running sum, minimum or maximum
  int32_t Count = 0;            // non-empty values folded since the group began
};

// A new table with Source's fields and one row per distinct combination of
// the key fields' text values, in ascending key order. Measures and Functions
// run parallel ("Sum", "Avg", "Min", "Max"; an empty or missing text is
// "Sum", another text folds nothing). Every group begins at a row of Source
// whose values it keeps for fields that are neither keys nor measures; keys
// take the row's text value. Sum, Min and Max fold the non-empty values, Avg
// writes their sum divided by their count; the result is rounded half to even
// to a whole number in an integer field and to two decimals in a float or
// currency field, and a group without values keeps its empty field. Without
// key fields the whole of Source is one group. An unknown field, a closed
// Source or a value that does not convert gives nothing. Source's bound
// views hear nothing until it returns.
std::shared_ptr<TRxMemoryDataVQ> AggregateTable(TRxMemoryDataVQ& source, std::string_view keyFields,
                                                std::string_view measures, std::string_view functions);

// Replaces `groupTable` by a new table with the fields "_RowId_"
// (auto-increment), "_Rows_", "_RowStart_", "_RowEnd_" (1-based positions in
// Source sorted on GroupFields, then OrderFields) and one text field of 60
// characters per group field, named as given, holding the group's text value
// cut to 60 characters. A group begins at the first row and wherever a group
// field's text changes; without group fields all rows form one group. An
// unknown group field raises errFieldNotFound after the new table is in
// place; group field names are taken as written, blanks and all.
void BuildGroupTable(TRxMemoryDataVQ& source, std::shared_ptr<TRxMemoryDataVQ>& groupTable,
                     std::string_view groupFields, std::string_view orderFields);

}  // namespace plotpanel
