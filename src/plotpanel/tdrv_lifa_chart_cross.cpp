/*
 * Draws one measure of a table as a grid, with one dimension's values as rows and the other's as
 * columns. PrepareChart sorts the table, builds the row labels with their runs of records, sets
 * the range of both bars and ends in FillChart. A scroll or a new visible count goes to FillChart
 * alone, which relies on that sort and those runs. The two bars count different things: the
 * observation bar holds positions in the label table, the object bar records of the data table.
 */
#include "plotpanel/tdrv_lifa_chart_cross.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/text.hpp"

namespace plotpanel {

namespace {

// The measure types that draw points; currency and large integers too, so a
// currency measure does not leave the chart empty.
bool DrawsPoints(TxFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
      return true;
    default:
      return false;
  }
}

}  // namespace

const std::string& TDrvLifaChartCross::RowVar() const {
  return entityRows_ ? NavCell()->NetVar() : NavCell()->TimeVar();
}

const std::string& TDrvLifaChartCross::ColumnVar() const {
  return entityRows_ ? NavCell()->TimeVar() : NavCell()->NetVar();
}

void TDrvLifaChartCross::PrepareChart() {
  if (Locked() || !DataSet() || !NavCell()) return;
  TVqScrollBar& observations = runtime::Deref(ObservationBar(), "plotpanel.TDrvLifaChartCross.PrepareChart");
  TVqScrollBar& objects = runtime::Deref(ObjectBar(), "plotpanel.TDrvLifaChartCross.PrepareChart");
  // Sorting by the row field first keeps each row value's records together as one run; the column
  // field second puts the columns in order inside that run.
  SetSortFields(RowVar() + ";" + ColumnVar());
  BuildLabelTables(!entityRows_, entityRows_);
  TRxMemoryDataVQ& labels = RowLabels();
  observations.SetRange(1, labels.RecordCount());
  const int32_t reference = observations.Position();
  if (reference >= 1 && reference <= labels.RecordCount()) labels.RecNo(reference);
  // If the reference row's run is records 1 to 3, the object bar gets the range 1 to 3 and those
  // records supply the columns. An empty label table gives an empty run, and so no columns.
  SetBarRange(objects, RunOf(labels, reference, Records()));
  FillChart();
}

void TDrvLifaChartCross::FillChart() {
  if (Locked() || !DataSet() || !NavCell()) return;
  ChartSurface& chart = Chart();
  RepaintSuspended suspended(chart);
  TVqScrollBar& observations = runtime::Deref(ObservationBar(), "plotpanel.TDrvLifaChartCross.FillChart");
  TVqScrollBar& objects = runtime::Deref(ObjectBar(), "plotpanel.TDrvLifaChartCross.FillChart");
  TRxMemoryDataVQ& data = *DataSet();
  TRxMemoryDataVQ& labels = RowLabels();
  const int32_t records = data.RecordCount();
  const Window columnWindow = WindowOf(objects, records);
  const int32_t rows = observations.Visible() ? VisibleObservation() : labels.RecordCount();
  const int32_t columns = objects.Visible() ? VisibleObjects() : columnWindow.Count();

  chart.Axis(axSecondValue).Hide = true;
  chart.ColumnCount(0);
  const std::string measure = YVariables() ? YVariables()->NetTimeVar() : std::string();
  chart.TitleText(measure);
  // Before the page chose a measure there is nothing to draw.
  if (measure.empty()) {
    chart.SetSize(1, 1, 0, 0);
    return;
  }
  chart.SetSize(1, 1, std::max(rows, 0), std::max(columns, 0));
  ClearChartData();

  const int32_t rowField = data.FieldByName(RowVar()).Index();
  const int32_t columnField = data.FieldByName(ColumnVar()).Index();
  const int32_t valueField = data.FieldByName(measure).Index();
  chart.AxisTitle(axCategory, data.FieldByName(RowVar()).DisplayLabel());
  chart.AxisTitle(axValue, data.FieldByName(measure).DisplayLabel());
  chart.AxisTitle(axSecondValue, "");
  const bool draws = DrawsPoints(data.FieldDefAt(valueField).DataType);

  // Upper-cased column values in column order: a point goes to the index of its key plus 1. The
  // label tables ignore letter case too, so the lookup has to.
  std::vector<std::string> keys;
  for (int32_t record = columnWindow.From, g = 1; record <= columnWindow.To && g <= chart.ColumnCount(); ++record, ++g) {
    const std::string text = data.TextAt(columnField, record - 1);
    chart.ColumnLabel(g, 1, text);
    keys.push_back(runtime::UCase(text));
    chart.Series(g).SecondaryAxis = false;
  }

  const Window rowWindow = WindowOf(observations, labels.RecordCount());
  std::string previous = "-s";
  int32_t row = 0;
  for (int32_t label = rowWindow.From; label <= rowWindow.To; ++label) {
    const Window run = RunOf(labels, label, records);
    for (int32_t record = run.From; record <= run.To; ++record) {
      const int32_t position = record - 1;
      std::string text = data.TextAt(rowField, position);
      if (text != previous) {
        ++row;
        if (row <= chart.RowCount()) chart.RowLabel(row, 1, text);
        previous = std::move(text);
      }
      // Rows past the grid's size are dropped. A measure type that draws no points still gets its
      // row labels, set just above.
      if (!draws || row > chart.RowCount()) continue;
      const auto key = std::find(keys.begin(), keys.end(), runtime::UCase(data.TextAt(columnField, position)));
      // The reference row lacks this column value, so the point has no column to go to.
      if (key == keys.end()) continue;
      // A null measure is marked empty, while a row and column pair with no record keeps the 0
      // that ClearChartData wrote.
      const bool empty = data.IsNullAt(valueField, position);
      chart.SetData(row, static_cast<int32_t>(key - keys.begin()) + 1, empty ? 0.0 : data.FloatAt(valueField, position),
                    empty);
    }
  }
}

}  // namespace plotpanel
