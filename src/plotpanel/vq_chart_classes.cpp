/*
 * Condenses sorted memory tables into one row per run of equal key texts. Both public functions
 * sort the source first, so that rows of one group lie next to each other, and then walk it once
 * with TextRuns, which tells where a run begins. A new run closes the output row of the run before
 * it and opens its own, and the last run is closed after the loop. The aggregation also folds the
 * measures between those two points, while the group table only counts rows and notes positions.
 */
#include "plotpanel/vq_chart_classes.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "runtime/variant.hpp"

namespace plotpanel {

namespace {

// Switches a table's bound views off for as long as it lives.
class ControlsOff {
public:
  // The destructor switches the views on again on every way out, exceptions included, so the table
  // must outlive this object.
  explicit ControlsOff(MemTable& table) : table_(table) { table_.DisableControls(); }
  ~ControlsOff() { table_.EnableControls(); }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

private:
  MemTable& table_;
};

int32_t FieldOf(const MemTable& table, std::string_view name) {
  const int32_t index = table.FieldIndex(name);
  if (index < 0) {
    throw runtime::ComError(errFieldNotFound, "plotpanel.VqChartClasses",
                            "Field '" + std::string(name) + "' not found");
  }
  return index;
}

// Positions a walk reads at once.
constexpr int32_t kChunk = 4096;

// Where runs of equal text values begin in a sorted table, and the texts of
// the current run. Equal stored values have equal texts, so a text is only
// made where the stored value changes. A walk loads the positions it comes
// to, a chunk at a time.
class TextRuns {
public:
  // The flags lie field after field, kChunk bytes each: the flag of field k at offset i is at k *
  // kChunk + i.
  TextRuns(const MemTable& table, std::vector<int32_t> fields)
      : table_(table), fields_(std::move(fields)), texts_(fields_.size()), same_(fields_.size() * kChunk) {}

  // The texts of the current run are left alone, so a run that crosses from one chunk into the
  // next goes on. The count may be at most kChunk.
  void Load(int32_t from, int32_t count) {
    from_ = from;
    for (size_t k = 0; k < fields_.size(); ++k) {
      table_.SameAsPrevious(fields_[k], from, std::span(same_.data() + k * kChunk, static_cast<size_t>(count)));
    }
  }

  // True at the first position and wherever a field's text differs from the
  // position before; `position` lies in the chunk last loaded.
  bool Begins(int32_t position) {
    const auto at = static_cast<size_t>(position - from_);
    // The first position must count even if its texts are empty, as they would equal the empty
    // starting texts. Without fields it is the only beginning, which makes the whole table one
    // run.
    bool begins = position == 0;
    for (size_t k = 0; k < fields_.size(); ++k) {
      if (same_[k * kChunk + at] != 0) continue;
      std::string text = table_.TextAt(fields_[k], position);
      // A changed value need not change the text, as with two times a fraction of a second apart.
      // The loop does not stop at the first difference, because the texts of the later fields must
      // be brought up to date too.
      if (text != texts_[k]) begins = true;
      texts_[k] = std::move(text);
    }
    return begins;
  }

  const std::string& Text(size_t k) const { return texts_[k]; }

private:
  const MemTable& table_;
  std::vector<int32_t> fields_;
  std::vector<std::string> texts_;
  std::vector<uint8_t> same_;  // by field, kChunk each
  int32_t from_ = 0;
};

// Sets a key field of the result from the key's text value, as the text reads
// back in the field's type. A text that does not read back (a regional date
// form the parser does not know) keeps the value copied from the row.
class KeyWriter {
public:
  explicit KeyWriter(int32_t field) : field_(field) {}

  void Write(TRxMemoryDataVQ& result, const std::string& text) {
    // Each new text is converted once and its outcome kept, good or bad, for the groups that
    // follow with the same text. The known_ flag is needed because an empty first key would
    // otherwise pass for one already converted.
    if (!known_ || text != text_) {
      known_ = true;
      text_ = text;
      try {
        result.Fields(field_).AsString(text);
        value_ = result.Fields(field_).Value();
        readsBack_ = true;
      } catch (const runtime::ComError&) {
        readsBack_ = false;
      }
      return;
    }
    if (readsBack_) result.Fields(field_).Value(value_);
  }

private:
  int32_t field_;
  bool known_ = false;
  bool readsBack_ = false;
  std::string text_;
  runtime::Variant value_;
};

bool IsWholeNumberType(TxFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint;
}

bool IsDecimalType(TxFieldType type) { return type == ftFloat || type == ftCurrency; }

// Writes the measures of the group now being inserted.
void CloseMeasures(TRxMemoryDataVQ& result, const std::vector<RSumRec>& sums, const std::vector<int32_t>& fields) {
  for (size_t m = 0; m < sums.size(); ++m) {
    const RSumRec& sum = sums[m];
    // The field then keeps what was copied from the group's first row. With a count of 0 that is
    // an empty value; with gfNA it is that row's own value. The test also keeps the average from
    // dividing by 0.
    if (sum.Function == gfNA || sum.Count == 0) continue;
    const double value = sum.Function == gfAvg ? sum.Value / sum.Count : sum.Value;
    const TxFieldType type = result.FieldDefAt(fields[m]).DataType;
    if (IsWholeNumberType(type)) result.Fields(fields[m]).AsFloat(std::nearbyint(value));
    // Rounds by counting hundredths: a mean of 7 / 3 = 2.333 is 233.3 hundredths, so 233 and 2.33.
    if (IsDecimalType(type)) result.Fields(fields[m]).AsFloat(std::nearbyint(value / 0.01) * 0.01);
  }
}

void Fold(RSumRec& sum, double value) {
  switch (sum.Function) {
    case gfSum:
    case gfAvg: sum.Value += value; break;
    case gfMin:
      // The first value replaces the starting 0 whatever its size; otherwise the maximum of -5 and
      // -3 would come out as 0.
      if (sum.Count == 0 || value < sum.Value) sum.Value = value;
      break;
    case gfMax:
      if (sum.Count == 0 || value > sum.Value) sum.Value = value;
      break;
    // Returns before the count goes up, so a function that folds nothing leaves the count at 0.
    default: return;
  }
  ++sum.Count;
}

std::vector<int32_t> NamedFields(const MemTable& table, std::string_view list, bool trimBlanks) {
  std::vector<int32_t> fields;
  for (const std::string& name : SplitFieldList(list, trimBlanks)) {
    // Empty names are dropped, so a list of separators alone means no fields.
    if (!name.empty()) fields.push_back(FieldOf(table, name));
  }
  return fields;
}

void Aggregate(TRxMemoryDataVQ& source, TRxMemoryDataVQ& result, std::string_view keyFields,
               std::string_view measures, std::string_view functions) {
  // All names are looked up before the sort, so an unknown field raises while the source still has
  // its old order.
  const std::vector<int32_t> keys = NamedFields(source, keyFields, true);
  std::vector<RSumRec> sums;
  std::vector<int32_t> measureFields;
  const std::vector<std::string> measureNames = SplitFieldList(measures);
  const std::vector<std::string> functionTexts = SplitFieldList(functions);
  for (size_t m = 0; m < measureNames.size(); ++m) {
    if (measureNames[m].empty()) continue;
    RSumRec sum;
    sum.Name = measureNames[m];
    // The index counts empty names too, which keeps names and functions paired: with "F;;I" and
    // "Max", F gets Max and I, at index 2, lies past the functions and gets the empty text, which
    // means Sum.
    sum.Function = FunctionOfText(m < functionTexts.size() ? functionTexts[m] : std::string_view{});
    measureFields.push_back(FieldOf(source, sum.Name));
    sums.push_back(std::move(sum));
  }

  SortTable(source, keyFields);

  TextRuns runs(source, keys);
  std::vector<KeyWriter> keyWriters;
  for (const int32_t key : keys) keyWriters.emplace_back(key);
  std::vector<double> values(sums.size() * kChunk);
  std::vector<uint8_t> nulls(sums.size() * kChunk);
  const int32_t rows = source.RecordCount();
  for (int32_t from = 0; from < rows; from += kChunk) {
    // The last chunk may be short: 5000 rows are read as 4096 and 904.
    const int32_t count = std::min(kChunk, rows - from);
    runs.Load(from, count);
    for (size_t m = 0; m < sums.size(); ++m) {
      // A measure without a function is not read as numbers, so text in it cannot make the call
      // fail.
      if (sums[m].Function == gfNA) continue;
      source.FloatsAt(measureFields[m], from, std::span(values.data() + m * kChunk, static_cast<size_t>(count)),
                      std::span(nulls.data() + m * kChunk, static_cast<size_t>(count)));
    }
    for (int32_t at = 0; at < count; ++at) {
      const int32_t position = from + at;
      if (runs.Begins(position)) {
        if (position > 0) {
          CloseMeasures(result, sums, measureFields);
          result.Post();
        }
        result.Append();
        // The copied row comes first as the base; the keys are then written over it, and the
        // measures when the group closes. The field numbers found in the source serve the result
        // too, since it has the same structure.
        result.CopyRecordFrom(source, position);
        for (size_t k = 0; k < keys.size(); ++k) keyWriters[k].Write(result, runs.Text(k));
        for (RSumRec& sum : sums) {
          sum.Value = 0;
          sum.Count = 0;
        }
      }
      for (size_t m = 0; m < sums.size(); ++m) {
        const size_t i = m * kChunk + static_cast<size_t>(at);
        if (sums[m].Function != gfNA && nulls[i] == 0) Fold(sums[m], values[i]);
      }
    }
  }
  // No later beginning closes the last group. An empty source has appended no row, so there is
  // nothing to post.
  if (rows > 0) {
    CloseMeasures(result, sums, measureFields);
    result.Post();
  }
}

}  // namespace

std::shared_ptr<TRxMemoryDataVQ> AggregateTable(TRxMemoryDataVQ& source, std::string_view keyFields,
                                                std::string_view measures, std::string_view functions) {
  if (!source.Active()) return nullptr;
  const ControlsOff sourceOff(source);
  auto result = std::make_shared<TRxMemoryDataVQ>();
  try {
    result->CopyStructure(source);
    result->Open();
    // Lives inside the try block, so the result's views are on again before the table is returned
    // or dropped.
    const ControlsOff resultOff(*result);
    Aggregate(source, *result, keyFields, measures, functions);
  } catch (const runtime::ComError&) {
    return nullptr;
  }
  return result;
}

void BuildGroupTable(TRxMemoryDataVQ& source, std::shared_ptr<TRxMemoryDataVQ>& groupTable,
                     std::string_view groupFields, std::string_view orderFields) {
  std::string sortList(groupFields);
  // The group fields lead, which keeps each group together while the order fields arrange the rows
  // within it: "NET" and "SUB;TIME" sort on "NET;SUB;TIME".
  if (!orderFields.empty()) sortList = groupFields.empty() ? std::string(orderFields) : sortList + ";" + std::string(orderFields);
  source.SortOnFields(sortList);

  std::vector<std::string> names;
  for (std::string& name : SplitFieldList(groupFields, false)) {
    if (!name.empty()) names.push_back(std::move(name));
  }

  if (groupTable) {
    try {
      groupTable->Close();
    } catch (const runtime::ComError&) {
      // Closing a memory table only discards rows; nothing to report.
    }
    groupTable.reset();
  }
  auto table = std::make_shared<TRxMemoryDataVQ>();
  const FieldDef fixed[] = {{"_RowId_", ftAutoInc}, {"_Rows_", ftInteger}, {"_RowStart_", ftInteger}, {"_RowEnd_", ftInteger}};
  for (const FieldDef& def : fixed) table->AddField(def);
  for (const std::string& name : names) {
    // A group field named twice, or like a fixed field, is created once.
    if (!table->FieldExists(name)) table->AddField({name, ftString, 60});
  }
  table->Open();
  // Handed over before the lookups below, which may raise; the caller then holds the new table,
  // open and without rows.
  groupTable = table;

  std::vector<int32_t> sourceFields;
  std::vector<int32_t> groupValueFields;
  for (const std::string& name : names) {
    sourceFields.push_back(FieldOf(source, name));
    groupValueFields.push_back(FieldOf(*table, name));
  }
  const int32_t rowsField = table->FieldIndex("_Rows_");
  const int32_t startField = table->FieldIndex("_RowStart_");
  const int32_t endField = table->FieldIndex("_RowEnd_");

  TextRuns runs(source, sourceFields);
  const int32_t rows = source.RecordCount();
  int32_t run = 0;
  for (int32_t position = 0; position < rows; ++position) {
    if (position % kChunk == 0) runs.Load(position, std::min(kChunk, rows - position));
    if (runs.Begins(position)) {
      if (position > 0) {
        table->Fields(rowsField).AsInteger(run);
        // The 0-based position of a new run equals the 1-based position of the row before it: a
        // run beginning at position 2 ends the old one at row 2 and starts at row 3.
        table->Fields(endField).AsInteger(position);
        table->Post();
      }
      table->Append();
      table->Fields(startField).AsInteger(position + 1);
      for (size_t k = 0; k < names.size(); ++k) table->Fields(groupValueFields[k]).AsString(runs.Text(k));
      run = 0;
    }
    ++run;
  }
  if (rows > 0) {
    table->Fields(rowsField).AsInteger(run);
    table->Fields(endField).AsInteger(rows);
    table->Post();
  }
}

}  // namespace plotpanel
