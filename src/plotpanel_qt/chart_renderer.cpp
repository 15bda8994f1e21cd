/*
 * Turns a chart into a picture at a given size and finds which data point or legend entry lies
 * under a position. The ChartLayout constructor does the measuring: it scales both value axes,
 * takes room for title, legend and labels off the edges, and gives the rest to the plot. Paint and
 * HitTest each build their own layout, so they agree only when given the same chart and size.
 * RenderPng goes through RenderImage to Paint, while RenderSvg calls Paint on an SVG generator.
 * The formulas for bars, axis choice and legend rows stand in both Paint and HitTest and must
 * change together.
 */
#include "plotpanel_qt/chart_renderer.hpp"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plotpanel_qt {

using plotpanel::ChartSurface;

namespace {

constexpr double kMargin = 8;
// Twice this width, 112, caps the room for value labels in the layout.
constexpr double kValueLabelWidth = 56;
constexpr double kSwatch = 10;

// The lowest three style bits combine freely, so 5 is bold and underlined. The clamp keeps the
// point size positive, as Qt requires.
QFont FontOf(const plotpanel::ChartFont& font) {
  QFont qfont(QString::fromStdString(font.Name));
  qfont.setPointSizeF(std::clamp(font.Size, 1.0, 200.0));
  qfont.setBold((font.Style & 1) != 0);
  qfont.setItalic((font.Style & 2) != 0);
  qfont.setUnderline((font.Style & 4) != 0);
  return qfont;
}

// Takes the bytes as UTF-8 by explicit length, so an embedded zero byte does not cut the text
// short.
QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Joins the column's labels from level 1 upwards with single spaces; a chart without column label
// levels gives an empty text.
QString LegendText(const ChartSurface& chart, int32_t column) {
  std::string text;
  for (int32_t level = 1; level <= chart.ColumnLabelCount(); ++level) {
    if (level > 1) text += " ";
    text += chart.ColumnLabel(column, level);
  }
  return Text(text);
}

// Ticks come from repeated addition, so the one at zero can arrive as a tiny remainder; it is
// snapped to 0 rather than printed with an exponent. Six significant digits remain: 1234567 reads
// 1.23457e+06.
QString NumberText(double value) {
  if (std::abs(value) < 1e-12) value = 0;
  return QString::number(value, 'g', 6);
}

// A round step (1, 2 or 5 times a power of ten) that cuts the range into
// about five parts, and the range widened to whole steps.
void Scale(double low, double high, double& axisLow, double& axisHigh, double& step) {
  // Zero is kept in the range so that bars have a base to grow from. For -3 to 12 the rough step
  // is 3, which rounds up to 5, and the axis runs from -5 to 15.
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  // An axis without points, or with zeros alone, gets 0 to 1 in steps of 0.2; a range of nothing
  // would break the logarithm below.
  if (high - low <= 0) high = low + 1;
  const double rough = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
  axisLow = std::floor(low / step) * step;
  axisHigh = std::ceil(high / step) * step;
  if (axisHigh <= axisLow) axisHigh = axisLow + step;
  // The difference of two huge values can overflow to infinity. The substitute range spans exactly
  // the largest double, so high minus low stays finite in ValueY, and its step gives five ticks.
  if (!std::isfinite(step) || !std::isfinite(axisLow) || !std::isfinite(axisHigh) || step <= 0) {
    // Values near the double's limits have no range to scale to.
    axisLow = -std::numeric_limits<double>::max() / 2;
    axisHigh = std::numeric_limits<double>::max() / 2;
    step = axisHigh / 2;
  }
}

}  // namespace

// Dash lengths count in pen widths: at width 2 a dash is 5 long and a gap 3, so the legend's
// 10-wide sample holds a dash, a gap and the start of the next dash.
QPen SeriesPen(const QColor& colour, bool secondary) {
  QPen pen(colour, 2);
  // Two axes often scale two series onto one line; the dash tells the
  // second one apart, in the legend too.
  if (secondary) {
    // Short enough that the legend's sample shows a break; square caps would
    // close the gaps.
    pen.setDashPattern({2.5, 1.5});
    pen.setCapStyle(Qt::FlatCap);
  }
  return pen;
}

// The index wraps after 12, so series 13 has the colour of series 1; 0 is taken as 1.
QColor SeriesColour(int32_t series) {
  static constexpr std::array<QRgb, 12> kPalette = {
      0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
      0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0x637939,
  };
  const auto index = static_cast<size_t>(std::max(series - 1, 0)) % kPalette.size();
  return QColor(kPalette[index]);
}

// Red sits in the lowest byte, so 0x0000FF is pure red. The top byte is ignored and the result is
// opaque.
QColor WindowsColour(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// The layout keeps a reference to the chart and reads its row count again in later calls, so the
// chart must outlive the layout and keep its rows meanwhile.
ChartLayout::ChartLayout(const ChartSurface& chart, QSizeF size) : chart_(chart) {
  const int32_t type = chart.chartType();
  bars_ = type == plotpanel::chBar3D || type == plotpanel::chBar2D;
  depth_ = type == plotpanel::chBar3D || type == plotpanel::chLine3D;
  // Bar slots and legend rows go by position in this list, but colours go by the series number, so
  // hiding one series does not recolour the others.
  for (int32_t series = 1; series <= chart.ColumnCount(); ++series) {
    if (!chart.Series(series).Hide) shown_.push_back(series);
  }
  secondaryShown_ = !chart.Axis(plotpanel::axSecondValue).Hide;

  // Value ranges from the shown, non-empty points of each axis.
  std::array<double, 2> low = {0, 0};
  std::array<double, 2> high = {0, 0};
  for (const int32_t series : shown_) {
    // A series meant for the secondary axis falls back to the primary scale while that axis is
    // hidden. Paint and HitTest repeat this test in secondaryOf; if they differed, points would be
    // placed on a scale they were not measured for.
    const size_t axis = chart.Series(series).SecondaryAxis && secondaryShown_ ? 1 : 0;
    for (int32_t row = 1; row <= chart.RowCount(); ++row) {
      const plotpanel::ChartPoint point = chart.Data(row, series);
      // An infinite value would stretch the axis beyond use, so it counts as empty here, in Paint
      // and in HitTest.
      if (point.Empty || !std::isfinite(point.Value)) continue;
      low[axis] = std::min(low[axis], point.Value);
      high[axis] = std::max(high[axis], point.Value);
    }
  }
  // Both axes are scaled even if no series uses them, because the secondary one may be shown, and
  // labelled, without a series.
  Scale(low[0], high[0], low1_, high1_, step1_);
  Scale(low[1], high[1], low2_, high2_, step2_);

  // From here top, right, left and bottom close in on the space left for the plot as each part
  // takes its share.
  double top = kMargin;
  const plotpanel::ChartPartLook& title = chart.Part(plotpanel::cpTitle);
  if (title.Shown && !chart.TitleText().empty()) {
    const QFont font = FontOf(title.Font);
    const double height = QFontMetricsF(font).height();
    title_ = QRectF(0, top, size.width(), height);
    texts_.push_back(ChartText{QRectF(kMargin, top, std::max(size.width() - 2 * kMargin, 1.0), height),
                               Text(chart.TitleText()), font, Qt::AlignHCenter | Qt::AlignVCenter, false});
    top += height + kMargin;
  }
  double right = size.width() - kMargin;
  const plotpanel::ChartPartLook& legend = chart.Part(plotpanel::cpLegend);
  const QFontMetricsF legendMetrics(FontOf(legend.Font));
  // A legend row is at least as high as the swatch, plus 4 for spacing. HitTest divides by this
  // height, so it must stay above zero.
  legendLine_ = std::max(legendMetrics.height(), kSwatch) + 4;
  if (legend.Shown && !shown_.empty()) {
    double width = 0;
    for (const int32_t series : shown_) width = std::max(width, legendMetrics.horizontalAdvance(LegendText(chart, series)));
    // Beside the text there is room for the swatch and three margins: a 100-wide label asks for
    // 134. The cap of 30% of the picture keeps long names from squeezing out the plot; Paint
    // elides them.
    width = std::min(width + kSwatch + 3 * kMargin, size.width() * 0.3);
    // Limited to the space down to the bottom margin; with more series than fit, Paint stops
    // listing them.
    const double height = std::min(legendLine_ * static_cast<double>(shown_.size()) + kMargin, size.height() - top - kMargin);
    legend_ = QRectF(size.width() - width, top, width - kMargin / 2, std::max(height, 0.0));
    right = legend_.left() - kMargin;
  }

  // Value axes: labels as wide as their widest, the axis's title beside them.
  const plotpanel::ChartAxis& primary = chart.Axis(plotpanel::axValue);
  const plotpanel::ChartAxis& category = chart.Axis(plotpanel::axCategory);
  // All axis titles, those of the value axes too, use the category axis's label font in bold.
  const QFont titleFont = [&] {
    QFont font = FontOf(category.LabelFont);
    font.setBold(true);
    return font;
  }();
  const double titleHeight = QFontMetricsF(titleFont).height();
  // Needs only the scaled ranges, not plot_, so it can run before the plot is placed. The 8 added
  // here is padding that valueLabels takes off again for its boxes.
  const auto labelWidth = [&](bool secondary, const plotpanel::ChartAxis& axis) {
    const QFontMetricsF metrics(FontOf(axis.LabelFont));
    double widest = 0;
    const double step = AxisStep(secondary);
    // Summing steps can end a hair above the top of the axis; half a step of slack keeps the last
    // tick in. The other tick loops use the same limit.
    for (double value = AxisLow(secondary); value <= AxisHigh(secondary) + step / 2; value += step) {
      widest = std::max(widest, metrics.horizontalAdvance(NumberText(value)));
    }
    return std::min(widest, kValueLabelWidth * 2) + 8;
  };
  const std::string& primaryTitle = chart.AxisTitle(plotpanel::axValue);
  const std::string& secondaryTitle = chart.AxisTitle(plotpanel::axSecondValue);
  double left = kMargin;
  // A hidden axis takes no room, nor does an empty title.
  if (!primary.Hide) left += labelWidth(false, primary) + (primaryTitle.empty() ? 0 : titleHeight + 4);
  const plotpanel::ChartAxis& second = chart.Axis(plotpanel::axSecondValue);
  if (secondaryShown_) right -= labelWidth(true, second) + (secondaryTitle.empty() ? 0 : titleHeight + 4);

  const QFont labelFont = FontOf(category.LabelFont);
  const QFontMetricsF labelMetrics(labelFont);
  // At most two label levels are written, whatever the chart holds.
  const int32_t labelLines = category.Hide ? 0 : std::min(chart.RowLabelCount(), 2);
  const std::string& categoryTitle = chart.AxisTitle(plotpanel::axCategory);
  // Below the half line the lowest value label reaches under the plot.
  const double labelGap =
      std::max({6.0, QFontMetricsF(FontOf(primary.LabelFont)).height() / 2 + 2,
                QFontMetricsF(FontOf(chart.Axis(plotpanel::axSecondValue).LabelFont)).height() / 2 + 2});
  double bottom = size.height() - kMargin - labelLines * labelMetrics.height() - labelGap;
  if (!category.Hide && !categoryTitle.empty()) bottom -= titleHeight + 2;
  // Kept at least 1 by 1 however small the picture. CategoryWidth, CategoryCentre, BarCentre and
  // ValueY all read plot_, so nothing above may call them.
  plot_ = QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), std::max(bottom, top + 1)));

  // Value labels at the ticks, every n-th where the ticks stand closer than a line.
  const auto valueLabels = [&](bool secondary, const plotpanel::ChartAxis& axis) {
    const QFont font = FontOf(axis.LabelFont);
    const double line = QFontMetricsF(font).height();
    const double step = AxisStep(secondary);
    const double stepPixels = std::abs(ValueY(AxisLow(secondary), secondary) - ValueY(AxisLow(secondary) + step, secondary));
    const int every = stepPixels >= line + 2 ? 1 : static_cast<int>(std::ceil((line + 2) / std::max(stepPixels, 1e-9)));
    const double width = labelWidth(secondary, axis) - 8;
    int k = 0;
    for (double value = AxisLow(secondary); value <= AxisHigh(secondary) + step / 2; value += step, ++k) {
      if (k % every != 0) continue;
      // Centred on the tick, then pushed inside the picture, so that the labels at the ends are
      // not cut off.
      const double y = std::clamp(ValueY(value, secondary) - line / 2, 0.0, std::max(size.height() - line, 0.0));
      const QRectF box = secondary ? QRectF(plot_.right() + 6, y, width, line) : QRectF(plot_.left() - 6 - width, y, width, line);
      texts_.push_back(ChartText{box, NumberText(value), font,
                                 (secondary ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, false});
    }
  };
  // An axis's title reads upwards beside its labels, cut to the plot's height.
  const auto axisTitle = [&](const std::string& text, double x) {
    const QFontMetricsF metrics(titleFont);
    // The text runs along the plot's height once turned, so the height is what limits its length.
    const QString elided = metrics.elidedText(Text(text), Qt::ElideRight, plot_.height());
    const double length = std::min(metrics.horizontalAdvance(elided) + 2, plot_.height());
    // The box is given as it stands in the picture, narrow and tall; Paint swaps its sides when it
    // turns the text.
    texts_.push_back(ChartText{QRectF(x, plot_.center().y() - length / 2, titleHeight, length), elided, titleFont,
                               Qt::AlignCenter, true});
  };
  if (!primary.Hide) {
    valueLabels(false, primary);
    if (!primaryTitle.empty()) axisTitle(primaryTitle, kMargin);
  }
  if (secondaryShown_) {
    valueLabels(true, second);
    if (!secondaryTitle.empty()) axisTitle(secondaryTitle, plot_.right() + labelWidth(true, second) + 2);
  }

  // Indexed by the 1-based row, with entry 0 unused. Without a second label level all entries stay
  // false and lines run through.
  groupStarts_.assign(static_cast<size_t>(chart.RowCount()) + 1, false);
  if (chart.RowLabelCount() >= 2) {
    for (int32_t row = 2; row <= chart.RowCount(); ++row) {
      // Labels A, A, B mark row 3. Row 1 is not marked, as nothing before it needs separating.
      groupStarts_[static_cast<size_t>(row)] = chart.RowLabel(row, 2) != chart.RowLabel(row - 1, 2);
    }
  }
  // At least 1, since both spacings are loop steps and a zero would never end the loop. They must
  // be set before LayOutCategoryLabels, which multiplies the label spacing.
  labelSpacing_ = category.Auto ? 1 : std::max(1, category.LabelSpacing);
  tickSpacing_ = category.Auto ? 1 : std::max(1, category.TickSpacing);
  if (!category.Hide) {
    LayOutCategoryLabels(labelMetrics, plot_.bottom() + labelGap, size.width());
    if (!categoryTitle.empty()) {
      const double y = plot_.bottom() + labelGap + labelLines * labelMetrics.height() + 2;
      texts_.push_back(ChartText{QRectF(plot_.left(), y, plot_.width(), titleHeight), Text(categoryTitle), titleFont,
                                 Qt::AlignHCenter | Qt::AlignTop, false});
    }
  }
}

// Expects plot_, groupStarts_ and labelSpacing_ to be set. `top` is where the first label line
// starts and `width` is that of the whole picture, so labels may reach beyond the plot's sides.
void ChartLayout::LayOutCategoryLabels(const QFontMetricsF& metrics, double top, double width) {
  const ChartSurface& chart = chart_;
  const QFont font = FontOf(chart.Axis(plotpanel::axCategory).LabelFont);
  const double line = metrics.height();
  const bool automatic = chart.Axis(plotpanel::axCategory).Auto;
  if (chart.RowLabelCount() < 1 || chart.RowCount() < 1) return;
  // Thinned to a multiple of the spacing asked for, so labels still stand
  // at the rows that axis chose.
  double widest = 0;
  // Limits the measuring on long charts: 640 rows are sampled at every tenth. A longer label
  // missed by the sample is still caught by the overlap test in place.
  const int32_t sample = std::max(1, chart.RowCount() / 64);  // labels are mostly alike
  for (int32_t row = 1; row <= chart.RowCount(); row += sample) {
    widest = std::max(widest, metrics.horizontalAdvance(Text(chart.RowLabel(row, 1))));
  }
  const double room = static_cast<double>(labelSpacing_) * std::max(CategoryWidth(), 1e-9);
  // With labels 40 wide, a spacing of 2 and categories 10 wide, 48 / 20 rounds up to 3 and the
  // spacing becomes 6. The cap at a million keeps the conversion to an integer in range.
  const auto times = static_cast<int32_t>(std::min(std::ceil((widest + 8) / room), 1e6));
  labelSpacing_ *= std::max(times, 1);
  // On an automatic axis the ticks thin out with the labels; otherwise the tick spacing asked for
  // stands.
  if (automatic) tickSpacing_ = labelSpacing_;

  // Kept left to right: a label that would touch the one before is left out.
  const auto place = [&](double centre, double textWidth, double y, const QString& text) {
    const double boxWidth = textWidth + 2;
    // A label near an edge is shifted inwards rather than cut; one wider than the picture starts
    // at its left edge.
    double left = std::clamp(centre - boxWidth / 2, 0.0, std::max(width - boxWidth, 0.0));
    const QRectF box(left, y, boxWidth, line);
    // Searching from the end finds the latest label on the same line, which is the nearest
    // neighbour because callers go left to right. The exact comparison of tops works since every
    // label of a line is given the same y.
    for (auto kept = texts_.rbegin(); kept != texts_.rend(); ++kept) {
      if (kept->Box.top() != y || kept->Rotated || kept->Font != font) continue;
      if (kept->Box.right() + 2 > box.left()) return;
      break;
    }
    texts_.push_back(ChartText{box, text, font, Qt::AlignHCenter | Qt::AlignTop, false});
  };
  for (int32_t row = 1; row <= chart.RowCount(); row += labelSpacing_) {
    const QString text = Text(chart.RowLabel(row, 1));
    place(CategoryCentre(row), metrics.horizontalAdvance(text), top, text);
  }
  if (chart.RowLabelCount() < 2) return;
  // The second level once under each run of equal labels that has room for it.
  const double y = top + line;
  int32_t first = 1;
  // Runs one row past the end to close the last run. With five rows and a new group at row 4, row
  // 4 writes the label of rows 1 to 3 and row 6 that of rows 4 and 5, centred 4 categories from
  // the left.
  for (int32_t row = 2; row <= chart.RowCount() + 1; ++row) {
    if (row <= chart.RowCount() && !groupStarts_[static_cast<size_t>(row)]) continue;
    const QString text = Text(chart.RowLabel(first, 2));
    const double runWidth = (row - first) * CategoryWidth();
    const double textWidth = metrics.horizontalAdvance(text);
    // A single run over all rows is labelled even when the text is wider than the run, as no
    // neighbour competes for the space.
    if (textWidth <= runWidth || row - first == chart.RowCount()) {
      place(plot_.left() + (first - 1 + (row - first) / 2.0) * CategoryWidth(), textWidth, y, text);
    }
    first = row;
  }
}

// Rows outside the chart give false, so callers need no range check.
bool ChartLayout::StartsGroup(int32_t row) const {
  return row >= 1 && static_cast<size_t>(row) < groupStarts_.size() && groupStarts_[static_cast<size_t>(row)];
}

// A chart without rows counts as one category, which avoids a division by zero.
double ChartLayout::CategoryWidth() const {
  return plot_.width() / std::max(chart_.RowCount(), 1);
}

double ChartLayout::CategoryCentre(int32_t row) const { return plot_.left() + (row - 0.5) * CategoryWidth(); }

// The shown series share 80% of a category, leaving a tenth free on either side.
double ChartLayout::BarWidth() const {
  return CategoryWidth() * 0.8 / static_cast<double>(std::max<size_t>(shown_.size(), 1));
}

// In a category 60 wide with three shown series the bars are 16 wide and centred at 14, 30 and 46
// from its left. A series that is not shown gives NaN, so ask only for those in ShownSeries.
double ChartLayout::BarCentre(int32_t row, int32_t series) const {
  const auto slot = std::find(shown_.begin(), shown_.end(), series);
  if (slot == shown_.end()) return std::numeric_limits<double>::quiet_NaN();
  return plot_.left() + (row - 1) * CategoryWidth() + CategoryWidth() * 0.1 +
         (static_cast<double>(slot - shown_.begin()) + 0.5) * BarWidth();
}

// Pixels grow downwards, so the value is measured up from the plot's bottom: on an axis from 0 to
// 40 in a plot from y 100 to 500, 10 lands at 400. Scale keeps high above low, so the divisor is
// not zero.
double ChartLayout::ValueY(double value, bool secondary) const {
  const double low = AxisLow(secondary);
  const double high = AxisHigh(secondary);
  return plot_.bottom() - (value - low) / (high - low) * plot_.height();
}

// Later parts cover earlier ones: backgrounds, grid, series, axes, texts, legend. The painter is
// left with a changed pen and font, so a caller that goes on drawing should save its state first.
void Paint(const ChartSurface& chart, QPainter& painter, QSizeF size) {
  const ChartLayout layout(chart, size);
  const QRectF plot = layout.Plot();
  painter.fillRect(QRectF(QPointF(0, 0), size), WindowsColour(chart.Part(plotpanel::cpChart).Colour));
  painter.fillRect(plot, WindowsColour(chart.Part(plotpanel::cpPlot).Colour));

  // The grid at the ticks of the first value axis drawn.
  const bool primaryShown = !chart.Axis(plotpanel::axValue).Hide;
  if (primaryShown || layout.SecondaryShown()) {
    const bool secondary = !primaryShown;
    painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    const double step = layout.AxisStep(secondary);
    // Starts one step up, because the axis line is drawn along the bottom.
    for (double value = layout.AxisLow(secondary) + step; value < layout.AxisHigh(secondary) + step / 2; value += step) {
      const double y = layout.ValueY(value, secondary);
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
  }

  // Series, clipped to the plot.
  painter.save();
  // Keeps line strokes and the raised faces of tall bars out of the margins. The restore after the
  // series lifts the clip, without which axis ticks and labels would be cut.
  painter.setClipRect(plot);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const std::vector<int32_t>& shown = layout.ShownSeries();
  const auto secondaryOf = [&](int32_t series) { return chart.Series(series).SecondaryAxis && layout.SecondaryShown(); };
  if (layout.Bars()) {
    const double width = layout.BarWidth();
    // Narrow bars get less depth, 3 for a bar 10 wide, so that the side face does not hide the
    // next bar's place.
    const double depth = layout.Depth() ? std::min(6.0, width * 0.3) : 0;
    // Rows outside and series inside draw the bars from left to right, so each front face covers
    // the side face of the bar before it.
    for (int32_t row = 1; row <= chart.RowCount(); ++row) {
      for (const int32_t series : shown) {
        const plotpanel::ChartPoint point = chart.Data(row, series);
        if (point.Empty || !std::isfinite(point.Value)) continue;
        const bool secondary = secondaryOf(series);
        // Bars start at the zero line and go up or down from it; the min and max below keep the
        // rectangle upright for negative values.
        const double zero = layout.ValueY(std::clamp(0.0, layout.AxisLow(secondary), layout.AxisHigh(secondary)), secondary);
        const double value = layout.ValueY(point.Value, secondary);
        const double x = layout.BarCentre(row, series) - width / 2;
        const QRectF bar(QPointF(x, std::min(zero, value)), QPointF(x + width, std::max(zero, value)));
        const QColor colour = SeriesColour(series);
        if (depth > 0) {
          // The top and side faces, darker, behind the front face.
          painter.setPen(Qt::NoPen);
          painter.setBrush(colour.darker(140));
          // One outline runs round the top and the right face, shifted up and to the right by the
          // depth.
          const QPolygonF faces({bar.topLeft(), bar.topLeft() + QPointF(depth, -depth),
                                 bar.topRight() + QPointF(depth, -depth), bar.bottomRight() + QPointF(depth, -depth),
                                 bar.bottomRight(), bar.topRight()});
          painter.drawPolygon(faces);
        }
        painter.fillRect(bar, colour);
      }
    }
  } else {
    for (const int32_t series : shown) {
      const bool secondary = secondaryOf(series);
      const QColor colour = SeriesColour(series);
      // Runs of non-empty points of one group; an empty point or another
      // group (another entity) leaves a gap.
      std::vector<QPolygonF> runs(1);
      for (int32_t row = 1; row <= chart.RowCount(); ++row) {
        const plotpanel::ChartPoint point = chart.Data(row, series);
        const bool gap = point.Empty || !std::isfinite(point.Value);
        // Opens a run only after a non-empty one, so several gaps in a row count once: 1, 2,
        // empty, empty, 5 gives the runs 1, 2 and 5. The last run can stay empty, which the loop
        // over runs below tolerates.
        if ((gap || layout.StartsGroup(row)) && !runs.back().isEmpty()) runs.emplace_back();
        if (gap) continue;
        runs.back().append(QPointF(layout.CategoryCentre(row), layout.ValueY(point.Value, secondary)));
      }
      // As separate segments: Qt strokes a wide polyline of many points as
      // one self-intersecting outline, some fifty times slower.
      std::vector<QLineF> segments;
      std::vector<QPointF> single;
      for (const QPolygonF& run : runs) {
        if (run.size() == 1) single.push_back(run.front());
        for (qsizetype k = 1; k < run.size(); ++k) segments.emplace_back(run[k - 1], run[k]);
      }
      if (layout.Depth()) {
        painter.setPen(SeriesPen(colour.darker(160), secondary));
        painter.save();
        // The darker copy sits 3 up and to the right and is drawn first, so the line itself lies
        // on top.
        painter.translate(3, -3);
        painter.drawLines(segments.data(), static_cast<int>(segments.size()));
        painter.restore();
      }
      painter.setPen(SeriesPen(colour, secondary));
      painter.drawLines(segments.data(), static_cast<int>(segments.size()));
      // A point alone in its run shows as a dot.
      painter.setBrush(colour);
      for (const QPointF& point : single) painter.drawEllipse(point, 2.5, 2.5);
      painter.setBrush(Qt::NoBrush);
    }
  }
  painter.restore();

  // Axes and their ticks.
  painter.setPen(Qt::black);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  const auto valueAxis = [&](bool secondary) {
    const double x = secondary ? plot.right() : plot.left();
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    const double step = layout.AxisStep(secondary);
    // Each step has its tick mark, even where the layout thinned out the labels.
    for (double value = layout.AxisLow(secondary); value <= layout.AxisHigh(secondary) + step / 2; value += step) {
      const double y = layout.ValueY(value, secondary);
      painter.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
    }
  };
  if (primaryShown) valueAxis(false);
  if (layout.SecondaryShown()) valueAxis(true);
  if (!chart.Axis(plotpanel::axCategory).Hide) {
    // Ticks stand at the left edge of a category, while labels stand at its centre.
    for (int32_t row = 1; row <= chart.RowCount(); row += layout.TickSpacing()) {
      const double x = plot.left() + (row - 1) * layout.CategoryWidth();
      painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    }
    // A mark through both label lines where another group starts, broken
    // where a label stands across it, so that the label reads whole.
    const double reach = 6 + 2 * QFontMetricsF(FontOf(chart.Axis(plotpanel::axCategory).LabelFont)).height();
    for (int32_t row = 2; row <= chart.RowCount(); ++row) {
      if (!layout.StartsGroup(row)) continue;
      const double x = plot.left() + (row - 1) * layout.CategoryWidth();
      // `from` moves down past each label box met. With the plot's bottom at 100, a reach of 40
      // and a label from 108 to 122, the mark runs from 100 to 107 and from 123 to 140. This
      // relies on Texts holding the first label line before the second.
      double from = plot.bottom();
      for (const ChartText& text : layout.Texts()) {
        const QRectF& box = text.Box;
        if (text.Rotated || x < box.left() - 1 || x > box.right() + 1) continue;
        if (box.bottom() <= from || box.top() >= plot.bottom() + reach) continue;
        if (box.top() > from) painter.drawLine(QPointF(x, from), QPointF(x, box.top() - 1));
        from = std::max(from, box.bottom() + 1);
      }
      if (from < plot.bottom() + reach) painter.drawLine(QPointF(x, from), QPointF(x, plot.bottom() + reach));
    }
  }

  painter.setPen(Qt::black);
  for (const ChartText& text : layout.Texts()) {
    painter.setFont(text.Font);
    if (!text.Rotated) {
      painter.drawText(text.Box, static_cast<int>(text.Flags), text.Text);
      continue;
    }
    painter.save();
    painter.translate(text.Box.center());
    painter.rotate(-90);
    // After the quarter turn about the box's centre, width and height change places: a box 15 wide
    // and 120 high is written into a rectangle 120 by 15 around the origin.
    painter.drawText(QRectF(-text.Box.height() / 2, -text.Box.width() / 2, text.Box.height(), text.Box.width()),
                     static_cast<int>(text.Flags), text.Text);
    painter.restore();
  }

  // Legend: a swatch and the column labels of each shown series, on the legend's colour.
  const QRectF legend = layout.Legend();
  // The rectangle stays null when the legend is hidden or no series is shown.
  if (!legend.isNull()) {
    painter.fillRect(legend, WindowsColour(chart.Part(plotpanel::cpLegend).Colour));
    painter.setFont(FontOf(chart.Part(plotpanel::cpLegend).Font));
    const double lineHeight = layout.LegendLineHeight();
    double y = legend.top();
    for (const int32_t series : shown) {
      // Ends the list at the first entry that would pass the legend's bottom by more than a
      // margin.
      if (y + lineHeight > legend.bottom() + kMargin) break;
      const QRectF swatch(legend.left() + kMargin, y + (lineHeight - kSwatch) / 2, kSwatch, kSwatch);
      if (layout.Bars()) {
        painter.fillRect(swatch, SeriesColour(series));
      } else {
        painter.setPen(SeriesPen(SeriesColour(series), secondaryOf(series)));
        painter.drawLine(QPointF(swatch.left(), swatch.center().y()), QPointF(swatch.right(), swatch.center().y()));
      }
      painter.setPen(Qt::black);
      const QRectF box(legend.left() + kMargin + kSwatch + 4, y, legend.width() - kSwatch - kMargin - 4, lineHeight);
      painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(LegendText(chart, series), Qt::ElideRight, static_cast<int>(box.width())));
      y += lineHeight;
    }
  }
}

// Lays the chart out afresh on each call, and for bars and lines searches every shown point in the
// worst case. `at` is in the same units as `size`, from the top left corner.
std::optional<ChartHit> HitTest(const ChartSurface& chart, QSizeF size, QPointF at) {
  constexpr double kReach = 6;  // pixels around a line's point, or a thin bar
  const ChartLayout layout(chart, size);
  const std::vector<int32_t>& shown = layout.ShownSeries();
  const auto secondaryOf = [&](int32_t series) { return chart.Series(series).SecondaryAxis && layout.SecondaryShown(); };
  // A position inside the plot is settled here, hit or not; the legend is tried only outside it.
  if (layout.Plot().contains(at)) {
    std::optional<ChartHit> nearest;
    // Starting at the reach rules out points further away.
    double nearestDistance = kReach;
    for (int32_t row = 1; row <= chart.RowCount(); ++row) {
      for (const int32_t series : shown) {
        const plotpanel::ChartPoint point = chart.Data(row, series);
        if (point.Empty || !std::isfinite(point.Value)) continue;
        const bool secondary = secondaryOf(series);
        const double value = layout.ValueY(point.Value, secondary);
        if (layout.Bars()) {
          const double zero =
              layout.ValueY(std::clamp(0.0, layout.AxisLow(secondary), layout.AxisHigh(secondary)), secondary);
          const double x = layout.BarCentre(row, series) - layout.BarWidth() / 2;
          // Grown by 3 above and below, so that even a bar of value zero offers 6 pixels to hit.
          const QRectF bar(QPointF(x, std::min(zero, value) - kReach / 2),
                           QPointF(x + layout.BarWidth(), std::max(zero, value) + kReach / 2));
          if (bar.contains(at)) return ChartHit{series, row};
          continue;
        }
        const double distance = QLineF(at, QPointF(layout.CategoryCentre(row), value)).length();
        // On equal distance the later point wins, which within a row is the series painted on top.
        if (distance <= nearestDistance) {
          nearestDistance = distance;
          nearest = ChartHit{series, row};
        }
      }
    }
    return nearest;
  }
  const QRectF legend = layout.Legend();
  if (legend.isNull() || !legend.contains(at)) return std::nullopt;
  const double lineHeight = layout.LegendLineHeight();
  // Rows start at the legend's top without padding, as in Paint: 45 down with rows 20 high is
  // entry 2, the third shown series.
  const auto entry = static_cast<size_t>((at.y() - legend.top()) / lineHeight);
  if (entry >= shown.size()) return std::nullopt;
  // Gives the series' own number, which differs from the entry's position once an earlier series
  // is hidden.
  return ChartHit{shown[entry], 0};
}

bool RenderImage(const ChartSurface& chart, QImage& image) {
  if (!chart.Repaint() || image.isNull()) return false;
  QPainter painter(&image);
  Paint(chart, painter, QSizeF(image.width(), image.height()));
  return true;
}

std::string RenderPng(const ChartSurface& chart, int32_t width, int32_t height) {
  // Repaint is tested here as well as in RenderImage, whose result is ignored below; otherwise an
  // unpainted image would be encoded.
  if (!chart.Repaint() || width <= 0 || height <= 0) return {};
  // A new QImage holds undefined pixels; Paint's first fill covers them all with an opaque colour.
  QImage image(width, height, QImage::Format_RGB32);
  RenderImage(chart, image);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string RenderSvg(const ChartSurface& chart, int32_t width, int32_t height) {
  if (!chart.Repaint() || width <= 0 || height <= 0) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  // Size and view box carry the same numbers, so one painter unit is one unit of the SVG.
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  // The generator writes the title element as given, unescaped.
  generator.setTitle(Text(chart.TitleText()).toHtmlEscaped());
  {
    // The painter must be destroyed before the bytes are read, since the generator completes the
    // document when painting ends; hence the inner block.
    QPainter painter(&generator);
    Paint(chart, painter, QSizeF(width, height));
  }
  return bytes.toStdString();
}

}  // namespace plotpanel_qt
