// The data view ("Show selected data") as a model: a string grid of the
// values behind a chart point or a series, filled from the chart's
// properties by dispatch identifier as the outside chart was read, and the
// widths SetSize gives its columns. The panel fills one on a Ctrl+left click
// on a point or a series and shows it modally (chart_forms.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plotpanel {

class ChartSurface;

class TfmShowGraphData {
public:
  // The text's width in pixels in the grid's font; SetSize measures with it.
  using MeasureText = std::function<int32_t(std::string_view text)>;

  std::string Caption = "Show selected data";
  int32_t Width = 505;
  int32_t Height = 596;
  const std::string FontName = "Courier New";
  const int32_t FontSize = 8;
  bool ColumnSizing = false;
  bool ThumbTracking = false;
  bool Visible = false;

  int32_t ColCount() const noexcept { return colCount_; }
  int32_t RowCount() const noexcept { return rowCount_; }
  void SetGridSize(int32_t columns, int32_t rows);
  int32_t FixedCols = 0;
  int32_t FixedRows = 0;
  // "" outside the grid.
  std::string Cell(int32_t column, int32_t row) const;
  void SetCell(int32_t column, int32_t row, std::string_view text);
  const std::vector<int32_t>& ColWidths() const noexcept { return colWidths_; }

  // The grid for the chart's point: its column labels over one row of its
  // row labels and value.
  void FillPoint(ChartSurface& chart, int32_t series, int32_t point);
  // The grid for the chart's series: its column labels over one row per
  // chart row.
  void FillSeries(ChartSurface& chart, int32_t series);

  // Column sizing and thumb tracking on, then SetSize.
  void FormShow(const MeasureText& measure);
  // Each column as wide as its widest text plus 4; the form as wide as the
  // widest texts together plus 58.
  void SetSize(const MeasureText& measure);
  void Button1Click() { Visible = false; }

private:
  void FillColumnLabels(ChartSurface& chart, std::string& title);
  void FillRowLabels(ChartSurface& chart, int32_t row);

  int32_t colCount_ = 0;
  int32_t rowCount_ = 0;
  std::vector<std::string> cells_;  // [row * colCount_ + column]
  std::vector<int32_t> colWidths_;
};

}  // namespace plotpanel
