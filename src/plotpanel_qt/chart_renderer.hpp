// Paints a chart surface on QPainter: the title, the category axis with one
// or two label levels (the second written once under each run of equal
// labels), the value axes scaled from the series shown on each (the
// secondary one only when shown) with their titles and a grid, bars or lines
// in a fixed palette (a line on the secondary axis dashed) with empty points
// and second-level changes as gaps, and a legend of the shown series. PNG through Qt's
// image classes, SVG through Qt's SVG generator. Nothing is drawn while the
// chart's Repaint is false.
//
// Needs a QGuiApplication (QT_QPA_PLATFORM=offscreen without a display).
//
//   const std::string png = plotpanel_qt::RenderPng(chart, 800, 600);
//   chart.Renderer(std::make_shared<plotpanel_qt::QtChartRenderer>());  // pictures for the copy
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plotpanel/chart_surface.hpp"

class QFontMetricsF;
class QImage;
class QPainter;

namespace plotpanel_qt {

// The colour of the series at the 1-based index; the palette repeats.
QColor SeriesColour(int32_t series);
// How a line series is stroked, in the plot and in the legend: dashed on
// the secondary axis.
QPen SeriesPen(const QColor& colour, bool secondary);
// A Windows colour value (0x00BBGGRR) as a colour.
QColor WindowsColour(uint32_t colour);

// A text the painter writes: the box it covers (a rotated text reads from
// bottom to top within it).
struct ChartText {
  QRectF Box;
  QString Text;
  QFont Font;
  Qt::Alignment Flags;  // within the box
  bool Rotated = false;
};

// Where the parts of a chart go at a size; the painter and the tests use it.
// Every text has its own box: category labels are thinned to every n-th
// (a multiple of the axis's spacing) until they fit side by side, and no
// text box overlaps another or leaves the picture.
class ChartLayout {
public:
  ChartLayout(const plotpanel::ChartSurface& chart, QSizeF size);

  QRectF Plot() const noexcept { return plot_; }
  QRectF Legend() const noexcept { return legend_; }
  bool SecondaryShown() const noexcept { return secondaryShown_; }
  bool Bars() const noexcept { return bars_; }
  bool Depth() const noexcept { return depth_; }
  // The series drawn, 1-based, in order.
  const std::vector<int32_t>& ShownSeries() const noexcept { return shown_; }

  double CategoryCentre(int32_t row) const;
  double CategoryWidth() const;
  // The horizontal centre and width of a shown series' bar in a row.
  double BarCentre(int32_t row, int32_t series) const;
  double BarWidth() const;
  double ValueY(double value, bool secondary) const;
  double AxisLow(bool secondary) const { return secondary ? low2_ : low1_; }
  double AxisHigh(bool secondary) const { return secondary ? high2_ : high1_; }
  double AxisStep(bool secondary) const { return secondary ? step2_ : step1_; }
  // Every how many rows a category label is written.
  int32_t LabelSpacing() const noexcept { return labelSpacing_; }
  int32_t TickSpacing() const noexcept { return tickSpacing_; }
  // Every text of the picture but the legend's entries, in drawing order.
  const std::vector<ChartText>& Texts() const noexcept { return texts_; }
  // The rows that start a new second-level label (another entity): lines do
  // not join across them.
  bool StartsGroup(int32_t row) const;
  double LegendLineHeight() const noexcept { return legendLine_; }

private:
  void LayOutCategoryLabels(const QFontMetricsF& metrics, double top, double width);

  const plotpanel::ChartSurface& chart_;
  QRectF plot_;
  QRectF legend_;
  QRectF title_;
  std::vector<ChartText> texts_;
  std::vector<bool> groupStarts_;
  double legendLine_ = 0;
  bool secondaryShown_ = false;
  bool bars_ = true;
  bool depth_ = false;
  std::vector<int32_t> shown_;
  double low1_ = 0, high1_ = 1, step1_ = 1;
  double low2_ = 0, high2_ = 1, step2_ = 1;
  int32_t labelSpacing_ = 1;
  int32_t tickSpacing_ = 1;

  friend void Paint(const plotpanel::ChartSurface& chart, QPainter& painter, QSizeF size);
};

// What a point of the picture shows: a data point (Point its row), or a
// series' legend entry (Point 0).
struct ChartHit {
  int32_t Series = 0;
  int32_t Point = 0;

  bool operator==(const ChartHit&) const = default;
};

// Where Paint drew what: the bar or the line point (within a few pixels)
// under `at`, else the legend entry; nothing elsewhere.
std::optional<ChartHit> HitTest(const plotpanel::ChartSurface& chart, QSizeF size, QPointF at);

// Draws the whole chart at `size` (painter units), Repaint or not.
void Paint(const plotpanel::ChartSurface& chart, QPainter& painter, QSizeF size);

// Draws into the image at its size; false, and the image as it was, while
// the chart's Repaint is false.
bool RenderImage(const plotpanel::ChartSurface& chart, QImage& image);
// The chart as PNG or SVG bytes; empty while Repaint is false.
std::string RenderPng(const plotpanel::ChartSurface& chart, int32_t width, int32_t height);
std::string RenderSvg(const plotpanel::ChartSurface& chart, int32_t width, int32_t height);

class QtChartRenderer : public plotpanel::ChartPictureRenderer {
public:
  std::string RenderPng(const plotpanel::ChartSurface& chart, int32_t width, int32_t height) const override {
    return plotpanel_qt::RenderPng(chart, width, height);
  }
};

}  // namespace plotpanel_qt
