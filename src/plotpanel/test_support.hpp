// Helpers of this library's tests (included by *_test.cpp and the fuzz
// target only): tables written as rows of values, and their rows read back
// as text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/mem_table.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "runtime/variant.hpp"

namespace plotpanel::testing {

using Row = std::vector<runtime::Variant>;

// Appends the rows, one value per field in order (Empty leaves a field null).
inline void AddRows(MemTable& table, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    table.Append();
    for (size_t f = 0; f < row.size(); ++f) {
      if (!row[f].IsEmpty()) table.Fields(static_cast<int32_t>(f)).Value(row[f]);
    }
    table.Post();
  }
}

// An open table with these fields and rows.
inline std::shared_ptr<TRxMemoryDataVQ> MakeTable(const std::vector<FieldDef>& fields,
                                                  const std::vector<Row>& rows = {}) {
  auto table = std::make_shared<TRxMemoryDataVQ>();
  for (const FieldDef& field : fields) table->AddField(field);
  table->Open();
  AddRows(*table, rows);
  return table;
}

// Each row in the current order as the texts of the ";"-separated fields
// joined by "|"; a null field reads "-".
inline std::vector<std::string> RowTexts(const MemTable& table, std::string_view fields) {
  std::vector<int32_t> indexes;
  for (const std::string& name : SplitFieldList(fields)) indexes.push_back(table.FieldIndex(name));
  std::vector<std::string> rows;
  for (int32_t position = 0; position < table.RecordCount(); ++position) {
    std::string row;
    for (size_t k = 0; k < indexes.size(); ++k) {
      if (k > 0) row += "|";
      row += table.IsNullAt(indexes[k], position) ? "-" : table.TextAt(indexes[k], position);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace plotpanel::testing
