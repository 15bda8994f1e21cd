// Arbitrary input as a small table and the field lists the page would send:
// the aggregation and the group table must never crash, raise anything but
// numbered errors, or give a group table whose runs do not cover the rows.
//
// Input, line by line: field types (one letter per field, A to F: s text,
// then an optional size digit; i integer, h small integer, w word, l large
// integer, b Boolean, a auto-increment, f float, c currency, d date, t time,
// m date-time); key fields; measures; functions; group fields; order fields;
// then one row per line, values separated by "|" ("NULL" or nothing: null).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/mem_table.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "plotpanel/vq_chart_classes.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"

namespace {

using namespace plotpanel;

constexpr size_t kMaxFields = 6;
constexpr int32_t kMaxRows = 64;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void AddFields(MemTable& table, std::string_view layout) {
  for (size_t at = 0; at < layout.size() && static_cast<size_t>(table.FieldCount()) < kMaxFields; ++at) {
    TxFieldType type = ftUnknown;
    int32_t size = 0;
    switch (layout[at]) {
      case 's':
        type = ftString;
        if (at + 1 < layout.size() && layout[at + 1] >= '0' && layout[at + 1] <= '9') size = layout[++at] - '0';
        break;
      case 'i': type = ftInteger; break;
      case 'h': type = ftSmallint; break;
      case 'w': type = ftWord; break;
      case 'l': type = ftLargeint; break;
      case 'b': type = ftBoolean; break;
      case 'a': type = ftAutoInc; break;
      case 'f': type = ftFloat; break;
      case 'c': type = ftCurrency; break;
      case 'd': type = ftDate; break;
      case 't': type = ftTime; break;
      case 'm': type = ftDateTime; break;
      default: continue;
    }
    table.AddField({std::string(1, static_cast<char>('A' + table.FieldCount())), type, size});
  }
}

void AddRow(MemTable& table, std::string_view line) {
  table.Append();
  int32_t field = 0;
  while (field < table.FieldCount()) {
    const size_t end = line.find('|');
    const std::string_view value = line.substr(0, end);
    if (!value.empty() && value != "NULL") {
      try {
        table.Fields(field).AsString(value);
      } catch (const runtime::ComError&) {
        // A value the field's type cannot take leaves it null.
      }
    }
    ++field;
    if (end == std::string_view::npos) break;
    line.remove_prefix(end + 1);
  }
  table.Post();
}

void CheckGroups(const TRxMemoryDataVQ& groups, int32_t sourceRows) {
  const int32_t rows = groups.FieldIndex("_Rows_");
  const int32_t start = groups.FieldIndex("_RowStart_");
  const int32_t end = groups.FieldIndex("_RowEnd_");
  int32_t next = 1;
  for (int32_t position = 0; position < groups.RecordCount(); ++position) {
    const auto first = static_cast<int32_t>(groups.FloatAt(start, position));
    const auto last = static_cast<int32_t>(groups.FloatAt(end, position));
    if (first != next || last < first || groups.FloatAt(rows, position) != last - first + 1) {
      throw std::logic_error("group runs do not cover the rows in order");
    }
    next = last + 1;
  }
  if (next != sourceRows + 1) throw std::logic_error("group runs do not end at the last row");
}

}  // namespace

NERIMO_FUZZ_TARGET(chart_tables)(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto line = [&](size_t n) { return n < lines.size() ? lines[n] : std::string_view{}; };
  auto table = std::make_shared<TRxMemoryDataVQ>();
  AddFields(*table, line(0));
  table->Open();
  for (size_t n = 6; n < lines.size() && table->RecordCount() < kMaxRows; ++n) AddRow(*table, lines[n]);
  const int32_t rows = table->RecordCount();

  if (const auto result = AggregateTable(*table, line(1), line(2), line(3))) {
    if (result->RecordCount() > rows || (rows > 0 && result->RecordCount() == 0)) {
      throw std::logic_error("an aggregate has more rows than its source, or none for some");
    }
    if (result->FieldCount() != table->FieldCount()) throw std::logic_error("an aggregate lost fields");
  }
  if (table->ControlsDisabled()) throw std::logic_error("the source's views stay switched off");
  if (table->RecordCount() != rows) throw std::logic_error("the aggregation changed its source's rows");

  std::shared_ptr<TRxMemoryDataVQ> groups;
  try {
    BuildGroupTable(*table, groups, line(4), line(5));
    CheckGroups(*groups, rows);
  } catch (const runtime::ComError& e) {
    if (e.Number() != errFieldNotFound) throw;
  }
  return 0;
}
