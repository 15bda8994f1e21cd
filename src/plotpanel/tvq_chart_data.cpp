// The data members of the chart panel: columns, the column order of the row
// texts, rows, and the update brackets with what they set off.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "plotpanel/lifa_str.hpp"
#include "plotpanel/tvq_chart.hpp"
#include "runtime/event_loop.hpp"

namespace plotpanel {

namespace {

// Takes columns and rows from the host and passes them on to navigation, chart and grid. Between
// BeginColumnUpdate and EndColumnUpdate the columns gather in the X and Y variable lists, from
// which the row table's fields are then rebuilt. DataAddColumnOrder ties the places in a row text
// to those fields, and DataAddRowData converts the text by field type. The data methods only raise
// columnsChanged_ and rowsChanged_; EndUpdate reads both flags and does the costly work once for
// the whole batch.
constexpr double kMillisecond = 1.0 / 86400000.0;

bool IsTimeName(std::string_view name) {
  auto same = [&](std::string_view other) {
    if (name.size() != other.size()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
      // The casts matter: tolower is undefined for the negative values a plain char can hold
      // beyond ASCII.
      if (std::tolower(static_cast<unsigned char>(name[k])) != std::tolower(static_cast<unsigned char>(other[k]))) {
        return false;
      }
    }
    return true;
  };
  return same("_Month_") || same("_Week_") || same("_Day_");
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Digits only, as a whole number; false for anything else.
template <class Int>
bool ParseInt(std::string_view text, Int& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  // from_chars takes a minus but no plus, so the plus is stepped over here. The whole text must be
  // used up and fit the type: "-12" gives -12, while "12 " and a number too large for Int give
  // false.
  if (*begin == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseFloat(std::string_view text, double& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  if (*begin == '+') ++begin;
  // The fixed form stops at an exponent, so "1e5" leaves text over and fails. "inf" and "nan" are
  // read by from_chars and turned down by the isfinite test.
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::fixed);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A decimal with "." and up to four places kept exactly (more are rounded
// half away from zero).
bool ParseCurrency(std::string_view text, runtime::Currency& value) {
  // The value is built as a whole number of ten-thousandths, without a detour through double.
  // "12.34567" collects 123456, sees the fifth place 7 and rounds up to 123457, which is 12.3457;
  // "12.5" collects 125 and is padded to 125000. The sign is applied last, so rounding goes away
  // from zero on both sides: "-0.00005" gives -0.0001.
  size_t k = 0;
  bool negative = false;
  if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
  int64_t scaled = 0;
  int digits = 0;
  int places = -1;
  bool roundUp = false;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    // Only the first point gets in here; a second one fails the digit test below.
    if (c == '.' && places < 0) {
      places = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (places >= 4) {
      // The fifth place alone decides the rounding. Later places are still checked to be digits
      // but change nothing.
      if (places == 4) roundUp = c >= '5';
      ++places;
      continue;
    }
    if (__builtin_mul_overflow(scaled, 10, &scaled) || __builtin_add_overflow(scaled, c - '0', &scaled)) return false;
    if (places >= 0) ++places;
  }
  // Turns down an empty text, a lone sign and a lone point.
  if (digits == 0) return false;
  for (int p = std::max(places, 0); p < 4; ++p) {
    if (__builtin_mul_overflow(scaled, 10, &scaled)) return false;
  }
  if (roundUp) {
    if (scaled == INT64_MAX) return false;
    ++scaled;
  }
  value.Scaled = negative ? -scaled : scaled;
  return true;
}

bool ParseDate(std::string_view text, double& serial) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  const size_t first = text.find('-');
  const size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  if (!ParseInt(text.substr(0, first), year) || !ParseInt(text.substr(first + 1, second - first - 1), month) ||
      !ParseInt(text.substr(second + 1), day)) {
    return false;
  }
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const runtime::Date date = runtime::DateSerial(year, month, day);
  // The range check lets day 31 pass in each month. A day the month lacks is carried into the next
  // one and comes back changed: 2023-02-30 becomes 2 March, and 2 is not 30.
  if (runtime::Day(date) != day) return false;
  serial = date.Serial();
  return true;
}

// Reads hours and minutes with optional seconds into a fraction of a day: "06:00" gives 21600 /
// 86400 = 0.25. Hours alone, a fourth part or an empty part, as in "12:", give false.
bool ParseTime(std::string_view text, double& fraction) {
  int32_t parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t colon = text.find(':', start);
    const std::string_view field = text.substr(start, colon == std::string_view::npos ? text.npos : colon - start);
    if (!ParseInt(field, parts[k]) || parts[k] < 0) return false;
    if (colon == std::string_view::npos) {
      if (k == 0) return false;
      break;
    }
    if (k == 2) return false;
    start = colon + 1;
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  fraction = (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
  return true;
}

// A serial of a day and a time of day; before the zero date the time counts
// away from it, as the platform's dates do.
double Combine(double day, double time) { return day >= 0 ? day + time : day - time; }

std::string IsoWeekText(double daySerial) {
  const runtime::Date day(daySerial);
  const int32_t weekday = runtime::Weekday(day, runtime::vbMonday);  // 1 Monday .. 7 Sunday
  // A week belongs to the year that holds its Thursday, so days around New Year may carry the
  // neighbouring year. Friday 2021-01-01 has weekday 5, its Thursday is 2020-12-31, 365 days after
  // that year's start; 365 / 7 cuts to 52, plus 1 gives "2020-W53".
  const double thursday = daySerial + (4 - weekday);
  const int32_t isoYear = runtime::Year(runtime::Date(thursday));
  const double yearStart = runtime::DateSerial(isoYear, 1, 1).Serial();
  const int32_t week = static_cast<int32_t>((thursday - yearStart) / 7) + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%.4d-W%.2d", isoYear, week);
  return text;
}

std::string MonthText(double daySerial) {
  const runtime::Date day(daySerial);
  char text[32];
  // The fixed widths, as in "2024-M03", make the order of the texts the order of the months.
  std::snprintf(text, sizeof text, "%.4d-M%.2d", runtime::Year(day), runtime::Month(day));
  return text;
}

// The values of a row text: a separator of any length separates as a whole;
// the rest after the last one is a value unless empty; no separator, one value.
void SplitRow(std::string_view text, std::string_view sep, std::vector<std::string_view>& values) {
  values.clear();
  // An empty separator would be found at start again and again and the loop below would not end.
  if (sep.empty()) {
    if (!text.empty()) values.push_back(text);
    return;
  }
  size_t start = 0;
  while (true) {
    const size_t found = text.find(sep, start);
    if (found == std::string_view::npos) break;
    values.push_back(text.substr(start, found - start));
    start = found + sep.size();
  }
  // With ";" the text "a;;b;" gives "a", an empty value and "b": empty values in the middle keep
  // their place, the one at the end is dropped. The values are views into text and hold only as
  // long as it does.
  if (start < text.size()) values.push_back(text.substr(start));
}

}  // namespace

void TVQChart::AddBuiltinColumns() {
  xVars_->XVariableAdd("_Day_", "Day", true, 2, 1, 0, ftDate);
  // The length 8 fits the texts made for these two columns, such as "2024-W05" and "2024-M03".
  xVars_->XVariableAdd("_Week_", "Week", true, 3, 1, 8, ftString);
  xVars_->XVariableAdd("_Month_", "Month", true, 4, 1, 8, ftString);
}

bool TVQChart::DataColumnsClear() {
  columnsChanged_ = true;
  try {
    const bool wasOpen = rowTable_->Active();
    rowTable_->Close();
    rowTable_->ClearFields();
    // The fields are gone, so their old numbers must not be used by DataAddRowData; -1 makes it
    // skip them.
    builtinFields_ = {-1, -1, -1};
    if (wasOpen) rowTable_->Open();
  } catch (const runtime::ComError&) {  // the Part's own steps swallow their failures
  }
  xVars_->XVariableClear();
  yVars_->YVariableClear();
  AddBuiltinColumns();
  return true;
}

bool TVQChart::BeginColumnUpdate() {
  rowTable_->Close();
  // Mark and sweep: each variable is marked here, DataColumnAdd clears the mark of a name that is
  // given again, and EndColumnUpdate deletes the host's columns still marked. The row table stays
  // closed in between, because DataColumnAdd reopens only a table it found open.
  for (int32_t k = 0; k < xVars_->XVariableCount(); ++k) xVars_->GetXVariable(k)->DeleteMark = true;
  for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) yVars_->GetYVariable(k)->DeleteMark = true;
  inColumnUpdate_ = true;
  return true;
}

bool TVQChart::DataColumnAdd(std::string_view columnName, std::string_view displayLabel, int32_t fieldType,
                             int32_t length, int32_t netFunction, int32_t timeFunction, std::string_view format,
                             bool visible, int32_t axis, int32_t order) {
  const bool wasOpen = rowTable_->Active();
  rowTable_->Close();
  // Reopens the table on each of the returns below. The catch is needed because an exception that
  // leaves a destructor ends the program.
  struct Reopen {
    TRxMemoryDataVQ& table;
    bool open;
    ~Reopen() {
      try {
        if (open && !table.Active()) table.Open();
      } catch (...) {  // reopening a table we closed cannot fail on its fields
      }
    }
  } reopen{*rowTable_, wasOpen};
  for (int32_t k = 0; k < xVars_->XVariableCount(); ++k) {
    auto variable = xVars_->GetXVariable(k);
    if (variable->ColumnName == columnName) {
      // A column already known is only kept: the label, type, functions and other arguments of
      // this call are ignored. Names are compared with their case.
      variable->DeleteMark = false;
      return true;
    }
  }
  for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) {
    auto variable = yVars_->GetYVariable(k);
    if (variable->ColumnName == columnName) {
      variable->DeleteMark = false;
      return true;
    }
  }
  const auto type = static_cast<TxFieldType>(fieldType);
  switch (fieldType) {
    case ftString:
      // Text columns named like the built-in time columns get hierarchy 1, as the date types do,
      // and so count as time; other text gets 0.
      xVars_->XVariableAdd(columnName, displayLabel, false, order, IsTimeName(columnName) ? 1 : 0, length, type);
      return true;
    case ftDate:
    case ftTime:
    case ftDateTime:
      xVars_->XVariableAdd(columnName, displayLabel, false, order, 1, length, type);
      return true;
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftBytes:
    case ftLargeint:
      // The time function goes before the net function here, the reverse of this method's own
      // parameters. Both are plain numbers in the call, so a mix-up would compile.
      yVars_->YVariableAdd(columnName, displayLabel, false, static_cast<TxRVqAxis>(axis), visible, format,
                           static_cast<TxRVqFunction>(timeFunction), static_cast<TxRVqFunction>(netFunction), length,
                           type);
      return true;
    default:
      // A type that fits neither list adds no column, yet the call still reports true.
      return true;
  }
}

bool TVQChart::EndColumnUpdate() {
  columnsChanged_ = true;
  try {
    rowTable_->Close();
    rowTable_->ClearFields();
    // The row key has to be the first field: DataAddRowData refuses a table whose field 0 does not
    // begin with an underscore.
    rowTable_->AddField(FieldDef("_RowId_", ftAutoInc, 0, "_RowId_"));
    // Counts down because a deletion moves the later variables one place forward; counting up
    // would skip the one after it.
    for (int32_t k = xVars_->XVariableCount() - 1; k >= 0; --k) {
      auto variable = xVars_->GetXVariable(k);
      if (!variable->Builtin && variable->DeleteMark) xVars_->XVariableDelete(variable->ColumnName);
    }
    for (int32_t k = yVars_->YVariableCount() - 1; k >= 0; --k) {
      auto variable = yVars_->GetYVariable(k);
      if (!variable->Builtin && variable->DeleteMark) yVars_->YVariableDelete(variable->ColumnName);
    }
    // Text fields keep their whole text: cut short, names that share a
    // beginning would merge when rows are aggregated.
    auto add = [&](const TLifaGraphVariable& variable) {
      if (rowTable_->FieldExists(variable.ColumnName)) return;
      rowTable_->AddField(FieldDef(Upper(variable.ColumnName), variable.FieldType, 0, variable.DisplayLabel,
                                   variable.Length));
    };
    // Sets the field order: first the X columns of hierarchy 0, then the host's time columns, then
    // the built-in ones, and the measures after the loop. With "Cell", "Calls" and the three
    // built-in columns the fields are _RowId_, CELL, _DAY_, _WEEK_, _MONTH_, CALLS.
    for (int pass = 0; pass < 3; ++pass) {
      for (int32_t k = 0; k < xVars_->XVariableCount(); ++k) {
        auto variable = xVars_->GetXVariable(k);
        const int kind = variable->Hierarchy == 0 ? 0 : (variable->Builtin ? 2 : 1);
        if (kind == pass) add(*variable);
      }
    }
    for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) add(*yVars_->GetYVariable(k));
    rowTable_->Open();
  } catch (const runtime::ComError&) {  // swallowed, as every step of the bracket
  }
  // Field numbers move when the fields are rebuilt: kept as they were, a
  // column order given before would write values into other columns.
  for (rAddDataColumnsOrder& entry : columnOrder_) entry.Field = rowTable_->FieldIndex(entry.Name);
  // Looked up once here so that DataAddRowData need not search by name for each row. The names are
  // in capitals because the fields were added that way.
  builtinFields_ = {rowTable_->FieldIndex("_DAY_"), rowTable_->FieldIndex("_WEEK_"), rowTable_->FieldIndex("_MONTH_")};
  inColumnUpdate_ = false;
  return true;
}

bool TVQChart::DataAddColumnOrder(std::string_view columns, std::string_view sep) {
  std::vector<std::string> names;
  StrSplit(columns, names, sep);
  columnOrder_.clear();
  // A name without a field is kept with field -1, since dropping it would shift the values after
  // it into wrong columns. EndColumnUpdate looks the numbers up again, so the order may also be
  // given before the fields exist.
  for (size_t k = 0; k < names.size(); ++k) {
    columnOrder_.push_back(
        rAddDataColumnsOrder{names[k], static_cast<int32_t>(k) + 1, rowTable_->FieldIndex(names[k])});
  }
  return true;
}

bool TVQChart::BeginUpdate() {
  // Only a panel whose window is still to come is waited for: in chart mode
  // ctTopN there is never a driver, and no wait would end sooner.
  if (!windowCreated_) {
    // The result is not looked at: after ten seconds the update begins even without a window.
    // Other events of the thread run during the wait.
    runtime::EventLoop::Current().run_until([this] { return windowCreated_; }, std::chrono::seconds(10));
  }
  grid_->Enabled(false);
  inUpdate_ = true;
  // EndUpdate undoes this lock, the disabled controls and the disabled grid, so each BeginUpdate
  // needs its EndUpdate.
  if (driver_) driver_->SetLocked(true);
  rowTable_->DisableControls();
  return true;
}

bool TVQChart::DataAddRow() {
  rowsChanged_ = true;
  rowTable_->Append();
  return true;
}

bool TVQChart::DataSetValue(std::string_view columnName, const runtime::Variant& value) {
  rowsChanged_ = true;
  const DataSetState state = rowTable_->State();
  // Outside a row begun with DataAddRow the value is dropped and the answer is still true, so the
  // host cannot tell from the result whether it was stored.
  if (state != DataSetState::Edit && state != DataSetState::Insert) return true;
  try {
    rowTable_->FieldByName(columnName).Value(value);
  } catch (const runtime::ComError&) {  // an unknown field or a value that does not convert is not stored
  }
  return true;
}

bool TVQChart::DataPost() {
  const DataSetState state = rowTable_->State();
  if (state != DataSetState::Edit && state != DataSetState::Insert) return true;
  try {
    rowTable_->Post();
  } catch (const runtime::ComError&) {  // the row is simply not stored
  }
  return true;
}

bool TVQChart::DataAddRowData(std::string_view dataString, std::string_view sep) {
  rowsChanged_ = true;
  thread_local std::vector<std::string_view> values;
  SplitRow(dataString, sep, values);
  TRxMemoryDataVQ& table = *rowTable_;
  // Tested before Append, so that a table without the row key is refused with no row begun.
  if (table.FieldCount() == 0 || table.FieldDefAt(0).Name.empty() || table.FieldDefAt(0).Name[0] != '_') {
    // No row was begun, so there is none to store.
    throw runtime::ComError(errNotEditing, "TVQChart.DataAddRowData", "Dataset not in edit or insert mode");
  }
  table.Append();
  const int32_t dayField = builtinFields_[0];
  const int32_t weekField = builtinFields_[1];
  const int32_t monthField = builtinFields_[2];
  try {
    for (size_t k = 0; k < columnOrder_.size(); ++k) {
      const rAddDataColumnsOrder& entry = columnOrder_[k];
      // Value k belongs to entry k of the column order. Unknown columns and values missing at the
      // end leave their fields unset, and surplus values are ignored. For "Cell;Calls" the text
      // "cell 1;" yields one value, so Calls stays unset.
      if (entry.Field < 0 || k >= values.size()) continue;
      const std::string_view text = values[k];
      // NULL in either case leaves the field unset, in text columns too. An empty value between
      // separators is not the same: in a number column it does not convert and raises the error.
      if (text.size() == 4 && Upper(text) == "NULL") continue;
      MemField field = table.Fields(entry.Field);
      bool converted = true;
      switch (field.DataType()) {
        case ftString:
          field.AsString(text);
          break;
        case ftInteger: {
          int32_t number = 0;
          converted = ParseInt(text, number);
          if (converted) field.AsInteger(number);
          break;
        }
        case ftLargeint: {
          int64_t number = 0;
          converted = ParseInt(text, number);
          if (converted) field.AsLargeInt(number);
          break;
        }
        case ftFloat: {
          double number = 0;
          converted = ParseFloat(text, number);
          if (converted) field.AsFloat(number);
          break;
        }
        case ftCurrency: {
          runtime::Currency number;
          converted = ParseCurrency(text, number);
          if (converted) field.AsCurrency(number);
          break;
        }
        case ftDate: {
          double serial = 0;
          converted = ParseDate(text, serial);
          if (converted) field.AsDateTime(runtime::Date(serial));
          break;
        }
        case ftTime: {
          double fraction = 0;
          converted = ParseTime(text, fraction);
          if (converted) field.AsDateTime(runtime::Date(fraction));
          break;
        }
        case ftDateTime: {
          const size_t blank = text.find(' ');
          const std::string_view dateText = text.substr(0, blank);
          double time = 0;
          // Rows come in runs of one day: its texts are made once per run.
          DayTexts& day = dayTexts_;
          if (dateText != day.Text) {
            converted = ParseDate(dateText, day.Serial);
            if (!converted) {
              day.Text.clear();
              break;
            }
            day.Text = std::string(dateText);
            day.Week = IsoWeekText(day.Serial);
            day.Month = MonthText(day.Serial);
          }
          // A text without a blank is a date alone and gets time 0.
          converted = blank == std::string_view::npos || ParseTime(text.substr(blank + 1), time);
          if (!converted) break;
          // The stored moment lies one millisecond, 1/86400000 of a day, after the time in the
          // text, midnight included. Comparisons with this field must allow for it.
          field.AsDateTime(runtime::Date(Combine(day.Serial, time + kMillisecond)));
          // The day goes in without time or added millisecond, so rows of one day share one value.
          // Only date-time columns fill the built-in fields, and with several in a row the last in
          // the column order wins.
          if (dayField >= 0) table.Fields(dayField).AsDateTime(runtime::Date(day.Serial));
          if (weekField >= 0) table.Fields(weekField).AsString(day.Week);
          if (monthField >= 0) table.Fields(monthField).AsString(day.Month);
          break;
        }
        // A field type without a case, such as ftBytes, is left unset and the row is still stored.
        default:
          break;
      }
      if (!converted) {
        throw runtime::ComError(errDatatypeMissmatch, "TVQChart.DataAddRowData",
                                "Datatype missmatch on column " + field.FieldName());
      }
    }
  } catch (...) {
    // A half-filled row must not be stored by the next append.
    table.Cancel();
    throw;
  }
  table.Post();
  return true;
}

bool TVQChart::DataClear() {
  rowsChanged_ = true;
  const bool wasOpen = rowTable_->Active();
  // Rows go by closing and reopening the table; the fields stay, as ClearFields is not called. A
  // table that was closed stays closed.
  rowTable_->Close();
  if (wasOpen) rowTable_->Open();
  return true;
}

int32_t TVQChart::DataColumnCount() const { return rowTable_->FieldCount(); }

bool TVQChart::EndUpdate() {
  // Ends the bracket however the method is left, also when a step below throws. Controls and
  // drawing have their own try blocks, so a failure in a bound view does not keep the driver
  // locked.
  struct Finish {
    TVQChart& panel;
    ~Finish() {
      panel.inUpdate_ = false;
      try {
        if (panel.rowTable_->ControlsDisabled()) panel.rowTable_->EnableControls();
      } catch (...) {  // a bound view's failure does not keep the bracket open
      }
      panel.grid_->Enabled(panel.view_ != gwGraph);
      try {
        if (panel.driver_) panel.driver_->SetLocked(false);
        panel.ArrangeScrollBars();
      } catch (...) {  // drawing failures end here, as the control's guard would
      }
    }
  } finish{*this};
  // Locks again for a host that changed data and calls EndUpdate without BeginUpdate.
  if ((columnsChanged_ || rowsChanged_) && driver_) driver_->SetLocked(true);
  if (columnsChanged_) {
    // Columns come before rows, because the rows are aggregated in the cells of the rebuilt grid.
    // The flag falls only after the work: if the rebuild throws, the next EndUpdate tries again.
    navComp_->RebuildGrid();
    RefreshTexts();
    columnsChanged_ = false;
    if (driver_ && !driver_->DataReady()) driver_->SetDataReady(true);
  }
  if (rowsChanged_) {
    // The cells must drop their old results before the current one is asked for its table, or the
    // chart would show the rows of the previous update.
    navComp_->DataChanged();
    navComp_->Reset();
    const auto cell = navComp_->CurrentCell();
    shownTable_ = cell ? cell->CalculatedData() : nullptr;
    if (driver_) driver_->SetNavCell(cell);
    rowsChanged_ = false;
    if (driver_ && !driver_->DataReady()) driver_->SetDataReady(true);
    // Needs shownTable_ from above, whose rows it counts.
    if (view_ == gwGraph) ApplySingleRowRule();
    RefreshTexts();
  } else if (const auto cell = navComp_->CurrentCell()) {
    shownTable_ = cell->CalculatedData();
    // With unchanged rows the driver keeps its cell unless the measures' functions changed.
    if (aggregationChanged_ && driver_) driver_->SetNavCell(cell);
  }
  aggregationChanged_ = false;
  if (view_ == gwTable) {
    // The grid lets go of its table before the columns are rebuilt, as the current cell may have
    // brought another one.
    grid_->DataSet(nullptr);
    RebuildGridColumns();
    if (gridFilter_ || gridGrouping_ || gridSummary_) {
      grid_->BeginUpdate();
      grid_->EndUpdate();
    }
  }
  return true;
}

}  // namespace plotpanel
