/*
 * Prepares what the chart's axes and scroll bars need from a cell's data set. The data is sorted
 * and walked once to build two label tables, one for times and one for keys, in which each label
 * holds the first and last data row it covers. Those runs give the scroll bars their ranges, and
 * the bars' positions in turn are cut down to the rows to show. Scrolling or a new visible count
 * fills the chart again, while grouping and unlocking prepare it anew.
 */
#include "plotpanel/tdrv_lifa_chart.hpp"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"

namespace plotpanel {

TDrvLifaChart::TDrvLifaChart(std::shared_ptr<ChartSurface> chart) : chart_(std::move(chart)) {
  // Refused at once, because other methods use the chart without testing it.
  if (!chart_) runtime::RaisePlatformError(runtime::errObjectNotSet, "plotpanel.TDrvLifaChart.Create");
  RecreateTimeTable();
  RecreateKeyTable();
}

TDrvLifaChart::~TDrvLifaChart() = default;

TVqScrollBar::NotifyEvent TDrvLifaChart::ScrollHandler() {
  // The bars outlive the driver, and the next driver may have taken them
  // over already: a scroll reaches this one only while it lives.
  return [this, alive = std::weak_ptr<const bool>(alive_)](TVqScrollBar&) {
    if (alive.lock()) FillChart();
  };
}

// Locking only sets the flag. Unlocking prepares the chart if there is a cell, even when it was
// not locked before.
void TDrvLifaChart::SetLocked(bool locked) {
  locked_ = locked;
  if (!locked_ && navCell_) PrepareChart();
}

// The calculated data is fetched here, once per cell, and cleared together with it. The chart is
// not prepared by this; that takes an unlock or a change of grouping.
void TDrvLifaChart::SetNavCell(std::shared_ptr<TLifaGraphHierNavObject> cell) {
  navCell_ = std::move(cell);
  dataSet_ = navCell_ ? navCell_->CalculatedData() : nullptr;
}

void TDrvLifaChart::SetGrouping(bool grouping) {
  grouping_ = grouping;
  PrepareChart();
}

void TDrvLifaChart::SetObservationBar(std::shared_ptr<TVqScrollBar> bar) {
  observationBar_ = std::move(bar);
  if (observationBar_) observationBar_->OnNewPosition(ScrollHandler());
}

void TDrvLifaChart::SetObjectBar(std::shared_ptr<TVqScrollBar> bar) {
  objectBar_ = std::move(bar);
  if (objectBar_) objectBar_->OnNewPosition(ScrollHandler());
}

void TDrvLifaChart::SetVisibleObservation(int16_t count) {
  visibleObservation_ = count;
  // WindowOf reads the visible count from the bar, so the bar is told before the chart is filled
  // again.
  if (observationBar_) observationBar_->VisibleObs(count);
  FillChart();
}

void TDrvLifaChart::SetVisibleObjects(int16_t count) {
  visibleObjects_ = count;
  if (objectBar_) objectBar_->VisibleObs(count);
  FillChart();
}

// BuildLabelTables addresses these fields by position, 2 for the start, 3 for the end and 4 for
// the text, so their order must not change. Only the name and length of the text field differ
// between the two tables.
std::shared_ptr<TRxMemoryDataVQ> TDrvLifaChart::NewLabelTable(std::string_view valueField, int32_t size) {
  auto table = std::make_shared<TRxMemoryDataVQ>();
  table->AddField({"_RowId_", ftAutoInc});
  table->AddField({"_Rows_", ftInteger});
  table->AddField({"_RowStart_", ftInteger});
  table->AddField({"_RowEnd_", ftInteger});
  table->AddField({std::string(valueField), ftString, size});
  table->Open();
  return table;
}

// Puts a new table in place of the old one instead of emptying it; a pointer taken earlier does
// not see the new labels.
void TDrvLifaChart::RecreateTimeTable() { timeTable_ = NewLabelTable("_DateTime_", 18); }

void TDrvLifaChart::RecreateKeyTable() { keyTable_ = NewLabelTable("_KeyField_", 64); }

// Needs a cell and its data set. For sorted values A, A, B the table gets A with rows 1 to 2 and B
// with row 3. Both tables are replaced even if only one is wanted; the other stays empty.
void TDrvLifaChart::BuildLabelTables(bool withTime, bool withKey) {
  TRxMemoryDataVQ& data = *dataSet_;
  const int32_t timeField = withTime ? data.FieldByName(navCell_->TimeVar()).Index() : -1;
  const int32_t keyField = withKey ? data.FieldByName(navCell_->NetVar()).Index() : -1;
  // Sorting has to come before the walk, which finds the runs by comparing each row with the one
  // before it.
  data.SortOnFields(sortFields_);
  RecreateTimeTable();
  RecreateKeyTable();

  // The state of one axis during the walk. While `inserting` is set, the table's last label is
  // still open: its start is known, its end is not. `previous` holds that label's text as written,
  // `seen` the upper case of every label so far.
  struct Labels {
    TRxMemoryDataVQ* table;
    int32_t field;
    std::string previous;
    std::unordered_set<std::string> seen;
    bool inserting = false;
    // A field that is not text has few distinct values over many rows (the
    // times of a day, say): each one's text, and its upper case, is made once.
    bool byValue = false;
    std::unordered_map<double, std::pair<std::string, std::string>> texts;
  };
  Labels time{timeTable_.get(), timeField, {}, {}, false, false, {}};
  Labels key{keyTable_.get(), keyField, {}, {}, false, false, {}};
  for (Labels* labels : {&time, &key}) {
    labels->byValue = labels->field >= 0 && data.FieldDefAt(labels->field).DataType != ftString;
  }
  data.DisableControls();
  time.table->DisableControls();
  key.table->DisableControls();
  try {
    const int32_t records = data.RecordCount();
    for (int32_t record = 1; record <= records; ++record) {
      for (Labels* labels : {&time, &key}) {
        if (labels->field < 0) continue;
        const int32_t position = record - 1;
        if (labels->inserting && position > 0) {
          // The very same stored value has the same text as the row before.
          uint8_t same = 0;
          data.SameAsPrevious(labels->field, position, std::span<uint8_t>(&same, 1));
          if (same) continue;
        }
        std::string ownText;
        std::string ownUpper;
        const std::string* text = &ownText;
        const std::string* upper = &ownUpper;
        // Nulls have no number to look up and take the text path below.
        if (labels->byValue && !data.IsNullAt(labels->field, position)) {
          auto [entry, added] = labels->texts.try_emplace(data.FloatAt(labels->field, position));
          if (added) {
            entry->second.first = data.TextAt(labels->field, position);
            entry->second.second = runtime::UCase(entry->second.first);
          }
          text = &entry->second.first;
          upper = &entry->second.second;
        } else {
          ownText = data.TextAt(labels->field, position);
          ownUpper = runtime::UCase(ownText);
        }
        // A text gets a label only the first time it appears, whatever its case. With A, B, a in
        // rows 1 to 3, the last row adds nothing and falls into the run of B, which then ends at
        // 3.
        if ((labels->inserting && *text == labels->previous) || labels->seen.contains(*upper)) continue;
        // Must happen before Append moves on to the new row: a label starting at record 4 closes
        // the one before it at 3.
        if (labels->inserting) labels->table->Fields(3).AsInteger(record - 1);
        labels->table->Append();
        labels->table->Fields(2).AsInteger(record);
        labels->table->Fields(4).AsString(*text);
        labels->inserting = true;
        labels->seen.insert(*upper);
        labels->previous = *text;
      }
    }
    // The last label has no successor to close it, so it ends at the last record. A table without
    // labels has nothing open and is passed over.
    for (Labels* labels : {&time, &key}) {
      if (!labels->inserting) continue;
      labels->table->Fields(3).AsInteger(records);
      labels->table->Post();
    }
  } catch (...) {
    // The controls are enabled again on failure too, or the tables would stay disabled after the
    // error has been passed on.
    data.EnableControls();
    time.table->EnableControls();
    key.table->EnableControls();
    throw;
  }
  data.EnableControls();
  time.table->EnableControls();
  key.table->EnableControls();
}

// Rows and columns count from 1. The cells are overwritten, but the size of the chart's grid
// stays.
void TDrvLifaChart::ClearChartData() {
  ChartSurface& chart = *chart_;
  for (int32_t row = 1; row <= chart.RowCount(); ++row) {
    for (int32_t column = 1; column <= chart.ColumnCount(); ++column) chart.SetData(row, column, 0, false);
  }
}

void TDrvLifaChart::SetAxisLabelFonts(int32_t axisId, bool flag, double size) {
  ChartAxis& axis = chart_->Axis(axisId);
  axis.LabelFont.Size = size;
  axis.LabelFont.Name = "Arial";
  axis.LabelFlag = flag;
}

// The rows common to what the bar reads, its range and the data. Reading 0 to 10 in a range of 1
// to 8 over 5 records gives 1 to 5. A bar without a usable range or visible count gives the
// default window.
TDrvLifaChart::Window TDrvLifaChart::WindowOf(const TVqScrollBar& bar, int32_t records) {
  if (bar.RangeStart() <= 0 || bar.RangeEnd() < bar.RangeStart() || bar.VisibleObs() <= 0) return {};
  return {std::max({bar.ReadFrom(), bar.RangeStart(), 1}), std::min({bar.ReadTo(), bar.RangeEnd(), records})};
}

// Positions count from 1, as the labels do on the axis, while the table's own access counts from
// 0, hence the `position - 1`. A position outside the table or a label with a missing bound gives
// the default window; other runs are cut to the records present.
TDrvLifaChart::Window TDrvLifaChart::RunOf(TRxMemoryDataVQ& labels, int32_t position, int32_t records) {
  if (position < 1 || position > labels.RecordCount()) return {};
  const int32_t start = labels.FieldByName("_RowStart_").Index();
  const int32_t end = labels.FieldByName("_RowEnd_").Index();
  if (labels.IsNullAt(start, position - 1) || labels.IsNullAt(end, position - 1)) return {};
  return {std::max(1, static_cast<int32_t>(labels.FloatAt(start, position - 1))),
          std::min(records, static_cast<int32_t>(labels.FloatAt(end, position - 1)))};
}

void TDrvLifaChart::SetBarRange(TVqScrollBar& bar, const Window& window) {
  // An empty run gives the bar a range it shows nothing of.
  if (window.Count() == 0) {
    bar.SetRange(0, 0);
    return;
  }
  bar.SetRange(window.From, window.To);
}

}  // namespace plotpanel
