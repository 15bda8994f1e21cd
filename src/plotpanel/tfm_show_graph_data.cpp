/*
 * Fills a text grid with the labels and values behind one chart point or one series, then sizes
 * its columns to the text. The chart is read through its own position properties: a fill selects
 * column, series and row, and label and data reads then answer for that position, which stays
 * where the fill left it. The grid must be sized before cells are written, since a write outside
 * it is dropped. Column labels stand above the value column, row labels to its left.
 */
#include "plotpanel/tfm_show_graph_data.hpp"

#include <algorithm>

#include "plotpanel/chart_surface.hpp"
#include "runtime/variant.hpp"

namespace plotpanel {

namespace {

int32_t IntOf(const ChartSurface& chart, int32_t dispId) { return runtime::CLng(chart.GetProperty(dispId)); }

// An Empty or Null property becomes "" here instead of going to CStr, so it shows as a blank cell.
std::string TextOf(const ChartSurface& chart, int32_t dispId) {
  const runtime::Variant value = chart.GetProperty(dispId);
  return value.IsEmpty() || value.IsNull() ? std::string() : runtime::CStr(value);
}

}  // namespace

void TfmShowGraphData::SetGridSize(int32_t columns, int32_t rows) {
  colCount_ = std::max(columns, 0);
  rowCount_ = std::max(rows, 0);
  // Each factor is widened before the multiplication, so a large grid cannot overflow int32_t. All
  // earlier text is dropped.
  cells_.assign(static_cast<size_t>(colCount_) * static_cast<size_t>(rowCount_), std::string());
  colWidths_.assign(static_cast<size_t>(colCount_), 64);
}

std::string TfmShowGraphData::Cell(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= colCount_ || row >= rowCount_) return {};
  return cells_[static_cast<size_t>(row) * static_cast<size_t>(colCount_) + static_cast<size_t>(column)];
}

void TfmShowGraphData::SetCell(int32_t column, int32_t row, std::string_view text) {
  if (column < 0 || row < 0 || column >= colCount_ || row >= rowCount_) return;
  cells_[static_cast<size_t>(row) * static_cast<size_t>(colCount_) + static_cast<size_t>(column)] = std::string(text);
}

void TfmShowGraphData::FillColumnLabels(ChartSurface& chart, std::string& title) {
  const int32_t rowLabels = IntOf(chart, dispRowLabelCount);
  const int32_t columnLabels = IntOf(chart, dispColumnLabelCount);
  // Levels run from the highest down: with two, level 2 fills grid row 0 and level 1 row 1, next
  // to the data.
  for (int32_t level = columnLabels, row = 0; level >= 1; --level, ++row) {
    chart.SetProperty(dispColumnLabelIndex, level);
    const std::string label = TextOf(chart, dispColumnLabel);
    SetCell(rowLabels, row, label);
    title += label + " ";
  }
}

void TfmShowGraphData::FillRowLabels(ChartSurface& chart, int32_t row) {
  const int32_t rowLabels = IntOf(chart, dispRowLabelCount);
  for (int32_t level = rowLabels; level >= 1; --level) {
    chart.SetProperty(dispRowLabelIndex, level);
    // Levels count from 1 and grid columns from 0, so the value lands in the column after the last
    // label.
    SetCell(level - 1, row, TextOf(chart, dispRowLabel));
  }
  SetCell(rowLabels, row, TextOf(chart, dispData));
}

void TfmShowGraphData::FillPoint(ChartSurface& chart, int32_t series, int32_t point) {
  const int32_t rowLabels = IntOf(chart, dispRowLabelCount);
  chart.SetProperty(dispColumn, series);
  chart.SetProperty(dispSeriesColumn, series);
  chart.SetProperty(dispRow, point);
  const int32_t columnLabels = IntOf(chart, dispColumnLabelCount);
  SetGridSize(rowLabels + 1, columnLabels + 1);
  FixedCols = rowLabels;
  FixedRows = columnLabels;
  std::string title;
  FillColumnLabels(chart, title);
  FillRowLabels(chart, columnLabels);
  Caption = "Show selected data point for " + title;
  Height = 121;
}

void TfmShowGraphData::FillSeries(ChartSurface& chart, int32_t series) {
  const int32_t rowLabels = IntOf(chart, dispRowLabelCount);
  chart.SetProperty(dispSeriesColumn, series);
  chart.SetProperty(dispColumn, series);
  const int32_t rows = IntOf(chart, dispRowCount);
  const int32_t columnLabels = IntOf(chart, dispColumnLabelCount);
  // No extra row is added as in FillPoint, because the chart rows are counted: 24 rows under 1
  // label row give 25, and chart row 1 goes to grid row 1.
  SetGridSize(rowLabels + 1, rows + columnLabels);
  FixedCols = rowLabels;
  FixedRows = columnLabels;
  if (rows >= 1) chart.SetProperty(dispRow, 1);
  std::string title;
  FillColumnLabels(chart, title);
  Caption = "Show visible data for serie " + title;
  Height = 478;
  for (int32_t row = 1; row <= rows; ++row) {
    chart.SetProperty(dispRow, row);
    FillRowLabels(chart, columnLabels + row - 1);
  }
}

void TfmShowGraphData::FormShow(const MeasureText& measure) {
  ColumnSizing = true;
  ThumbTracking = true;
  SetSize(measure);
}

void TfmShowGraphData::SetSize(const MeasureText& measure) {
  int32_t total = 0;
  for (int32_t column = 0; column < colCount_; ++column) {
    int32_t widest = 0;
    for (int32_t row = 0; row < rowCount_; ++row) widest = std::max(widest, measure(Cell(column, row)));
    // Text widths of 40 and 60 give columns of 44 and 64 but a form of 100 + 58 = 158.
    colWidths_[static_cast<size_t>(column)] = widest + 4;
    total += widest;
  }
  Width = total + 58;
}

}  // namespace plotpanel
