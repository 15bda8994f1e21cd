/*
 * Draws one chart row per table record and one series per measure. PrepareChart does the slow
 * setup (axis spacing, sort order, scroll bar ranges, grid size, axis titles, series looks) and
 * ends by calling FillChart, which writes the labels and points of the records the observation bar
 * currently shows. FillChart can also run alone after a scroll, so it relies on the sizes and
 * series PrepareChart left behind. With grouping, both must see the table in the group table's
 * sort order, which CurrentGroups restores before record runs are computed.
 */
#include "plotpanel/tdrv_lifa_chart_variable.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/object.hpp"

namespace plotpanel {

namespace {

// Integer division picks the step: up to 44 distinct times give 2, 45 to 59 give 3, 60 to 74 give
// 4, 75 to 149 give 6, 150 to 284 give 12, and more give 24. For example, 96 times give 96 / 15 =
// 6 and so a spacing of 6.
int32_t SpacingOf(int32_t distinctTimes) {
  const int32_t q = distinctTimes / 15;
  if (q <= 2) return 2;
  if (q == 3) return 3;
  if (q == 4) return 4;
  if (q <= 9) return 6;
  if (q <= 18) return 12;
  return 24;
}

// A null date-time skips the formatting and takes the table's own text, as do fields of other
// types.
std::string LabelText(const TRxMemoryDataVQ& table, int32_t field, int32_t position) {
  if (table.FieldDefAt(field).DataType == ftDateTime && !table.IsNullAt(field, position)) {
    return runtime::Format(table.ValueAt(field, position), "d-mmm hh:mm");
  }
  return table.TextAt(field, position);
}

}  // namespace

// Fixed spacing applies only to a cell whose TimePos is 0; otherwise the axis chooses for itself.
// The count covers the whole table, not just the visible window.
void TDrvLifaChartVariable::SetCategorySpacing() {
  ChartSurface& chart = Chart();
  if (!NavCell() || NavCell()->TimePos() != 0) {
    chart.Axis(axCategory).Auto = true;
    return;
  }
  TRxMemoryDataVQ& data = *DataSet();
  const int32_t timeField = data.FieldByName(NavCell()->TimeVar()).Index();
  std::unordered_set<std::string> times;
  if (data.FieldDefAt(timeField).DataType == ftString) {
    for (int32_t position = 0; position < data.RecordCount(); ++position) {
      times.insert(data.TextAt(timeField, position));
    }
  } else {
    // Equal values have equal texts: each distinct value's text is made once.
    std::unordered_map<double, int32_t> firstOfValue;
    for (int32_t position = 0; position < data.RecordCount(); ++position) {
      if (data.IsNullAt(timeField, position)) {
        // All nulls together count as one more distinct time, the empty text.
        times.insert(std::string());
        continue;
      }
      firstOfValue.try_emplace(data.FloatAt(timeField, position), position);
    }
    // Different values can still share one text, so the final count is taken over texts, not
    // values.
    for (const auto& [value, position] : firstOfValue) times.insert(data.TextAt(timeField, position));
  }
  locked_ = true;
  SetVisibleObservation(static_cast<int16_t>(std::min(96, data.RecordCount())));
  locked_ = false;  // directly: releasing through SetLocked would prepare again
  const int32_t spacing = SpacingOf(static_cast<int32_t>(times.size()));
  ChartAxis& axis = chart.Axis(axCategory);
  axis.Auto = false;
  axis.LabelSpacing = spacing;
  axis.TickSpacing = spacing;
}

// The cell and the table are dereferenced unchecked, so callers test both first. The result may be
// null, which callers test as well.
std::shared_ptr<TRxMemoryDataVQ> TDrvLifaChartVariable::CurrentGroups() {
  auto groups = NavCell()->GroupNames();
  // Group positions count records in the order the group table was built
  // on; another driver or the table view may have sorted the table since.
  DataSet()->SortOnFields(NavCell()->GroupSortFields());
  return groups;
}

void TDrvLifaChartVariable::PrepareChart() {
  if (Locked() || !DataReady() || !DataSet()) return;
  SetCategorySpacing();
  ChartSurface& chart = Chart();
  RepaintSuspended suspended(chart);
  TRxMemoryDataVQ& data = *DataSet();
  TVqScrollBar& observations = runtime::Deref(ObservationBar(), "plotpanel.TDrvLifaChartVariable.PrepareChart");
  TVqScrollBar& objects = runtime::Deref(ObjectBar(), "plotpanel.TDrvLifaChartVariable.PrepareChart");
  if (Grouping() && NavCell()) {
    objects.VisibleObs(1);
    const auto groups = CurrentGroups();
    const int32_t groupCount = groups ? groups->RecordCount() : 0;
    objects.SetRange(1, groupCount);
    // RunOf needs the table already sorted by CurrentGroups. With no groups the bar gets an empty
    // window.
    SetBarRange(observations, groups && groupCount > 0 ? RunOf(*groups, 1, data.RecordCount()) : Window{});
    // FillChart compares this record number with the object bar's position, so starting at 1 tells
    // it that the range of group 1 is already set.
    if (groupCount > 0) groups->RecNo(1);
  } else {
    const std::string& net = NavCell() ? NavCell()->NetVar() : std::string();
    const std::string& time = NavCell() ? NavCell()->TimeVar() : std::string();
    // Sorted through the table's own list, so that it knows its order.
    data.SortOnFields(VariableGraphSort() == 1 ? time + ";" + net : net + ";" + time);
    objects.SetRange(0, 0);  // hidden
    observations.SetRange(1, data.RecordCount());
  }

  const auto& yVars = YVariables();
  const int32_t measures = yVars ? yVars->YVariableCount() : 0;
  chart.ColumnCount(0);
  // Two row label levels hold time and entity, one column label level holds the measure name.
  // Hidden measures keep their column too, so column k stays measure k in FillChart.
  chart.SetSize(2, 1, WindowOf(observations, data.RecordCount()).Count(), measures);
  chart.ColumnLabelCount(1);
  // Hidden until the series loop below meets a visible measure on Y2.
  chart.Axis(axSecondValue).Hide = true;
  // Each value axis is named by the measures drawn on it.
  std::array<std::string, 3> axisTitles;
  axisTitles[axCategory] = NavCell() ? NavCell()->TimeVarLabel() : std::string();
  for (int32_t u = 1; u <= measures; ++u) {
    const auto variable = yVars->GetYVariable(u - 1);
    if (!variable->Visible || (variable->Axis != gaY1 && variable->Axis != gaY2)) continue;
    std::string& title = axisTitles[variable->Axis == gaY1 ? axValue : axSecondValue];
    // Two visible Y1 measures labelled "Load" and "Loss" give the title "Load, Loss".
    title += (title.empty() ? "" : ", ") + variable->DisplayLabel;
  }
  for (const int32_t axis : {axCategory, axValue, axSecondValue}) chart.AxisTitle(axis, axisTitles[axis]);
  // Series count from 1, measures from 0.
  for (int32_t u = 1; u <= measures; ++u) {
    const auto variable = yVars->GetYVariable(u - 1);
    ChartSeriesLook& series = chart.Series(u);
    if (!variable->Visible) {
      series.Hide = true;
      continue;
    }
    series.Hide = false;
    if (variable->Axis == gaY1) {
      chart.ColumnLabel(u, 1, variable->DisplayLabel);
      series.SecondaryAxis = false;
    } else if (variable->Axis == gaY2) {
      chart.ColumnLabel(u, 1, variable->DisplayLabel + " y2");
      series.SecondaryAxis = true;
      chart.Axis(axSecondValue).Hide = false;
    }
  }
  FillChart();
}

void TDrvLifaChartVariable::FillChart() {
  if (Locked() || !DataSet()) return;
  ChartSurface& chart = Chart();
  RepaintSuspended suspended(chart);
  const auto& cell = NavCell();
  chart.TitleText("Field by " + (cell ? cell->TimeVarLabel() : std::string()) + ", " +
                  (cell ? cell->NetVarLabel() : std::string()));
  TRxMemoryDataVQ& data = *DataSet();
  TVqScrollBar& observations = runtime::Deref(ObservationBar(), "plotpanel.TDrvLifaChartVariable.FillChart");
  if (Grouping() && cell) {
    const auto groups = CurrentGroups();
    const int32_t position = runtime::Deref(ObjectBar(), "plotpanel.TDrvLifaChartVariable.FillChart").Position();
    // The observation range is rebuilt only when the object bar has moved to another group; paging
    // inside the same group leaves it as it is.
    if (groups && position >= 1 && position <= groups->RecordCount() && groups->RecNo() != position) {
      groups->RecNo(position);
      SetBarRange(observations, RunOf(*groups, position, data.RecordCount()));
    }
  }
  const Window window = WindowOf(observations, data.RecordCount());
  // An empty window ends here, after the title has been written but before any record is touched.
  if (window.Count() == 0) return;
  data.RecNo(window.From);
  // A negative index marks a label without a field, as when there is no cell; the loop below skips
  // it.
  const int32_t timeField = cell ? data.FieldIndex(cell->TimeVar()) : -1;
  const int32_t netField = cell ? data.FieldIndex(cell->NetVar()) : -1;
  const auto& yVars = YVariables();
  const int32_t measures = yVars ? yVars->YVariableCount() : 0;
  std::vector<int32_t> measureFields;
  for (int32_t k = 0; k < measures; ++k) measureFields.push_back(data.FieldIndex(yVars->GetYVariable(k)->ColumnName));

  // Window bounds are inclusive and count from 1, field access counts from 0, and chart rows
  // restart at 1. A window of 97 to 192 starts with record 97, position 96, chart row 1.
  for (int32_t record = window.From, r = 1; record <= window.To; ++record, ++r) {
    const int32_t position = record - 1;
    const int32_t labelFields[] = {timeField, netField};
    for (int32_t level = 1; level <= 2; ++level) {
      // Each label and each point has its own try, so one failure costs only that item and the
      // rest of the row is still drawn.
      try {
        const int32_t field = labelFields[level - 1];
        if (field < 0) continue;
        chart.RowLabel(r, level, LabelText(data, field, position));
      } catch (const runtime::ComError&) {
        // A label that cannot be read or written is left out.
      }
    }
    for (int32_t k = 1; k <= measures; ++k) {
      try {
        const int32_t field = measureFields[static_cast<size_t>(k - 1)];
        if (field < 0) continue;
        const bool empty = data.IsNullAt(field, position);
        // A null is sent as 0.0 with the empty flag set, which keeps it distinct from a measured
        // zero.
        chart.SetData(r, k, empty ? 0.0 : data.FloatAt(field, position), empty);
      } catch (const runtime::ComError&) {
        // So is a point.
      }
    }
  }
  data.RecNo(window.From);
}

// The title set here lasts until FillChart writes its own.
void TDrvLifaChartVariable::InitChart() {
  ChartSurface& chart = Chart();
  chart.RowCount(0);
  chart.ColumnCount(0);
  chart.chartType(chLine2D);
  chart.TitleText("NerimoWeb chart");
  chart.Part(cpTitle).Font = ChartFont{"Arial", 10, 1};
  chart.Part(cpLegend).Font = ChartFont{"Arial", 8, 0};
  // On the legend: the plot stays white, where the series' colours read best.
  chart.Part(cpLegend).Colour = 0xE8BBA4;
  chart.Part(cpLegend).Shown = true;
  chart.Part(cpTitle).Shown = true;
  for (const int32_t axis : {axCategory, axValue, axSecondValue}) SetAxisLabelFonts(axis, true, 8);
}

}  // namespace plotpanel
