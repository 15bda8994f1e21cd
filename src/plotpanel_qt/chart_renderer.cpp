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
constexpr double kValueLabelWidth = 56;
constexpr double kSwatch = 10;

QFont FontOf(const plotpanel::ChartFont& font) {
  QFont qfont(QString::fromStdString(font.Name));
  qfont.setPointSizeF(std::clamp(font.Size, 1.0, 200.0));
  qfont.setBold((font.Style & 1) != 0);
  qfont.setItalic((font.Style & 2) != 0);
  qfont.setUnderline((font.Style & 4) != 0);
  return qfont;
}

QString Text(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString LegendText(const ChartSurface& chart, int32_t column) {
  std::string text;
  for (int32_t level = 1; level <= chart.ColumnLabelCount(); ++level) {
    if (level > 1) text += " ";
    text += chart.ColumnLabel(column, level);
  }
  return Text(text);
}

QString NumberText(double value) {
  if (std::abs(value) < 1e-12) value = 0;
  return QString::number(value, 'g', 6);
}

// A round step (1, 2 or 5 times a power of ten) that cuts the range into
// about five parts, and the range widened to whole steps.
void Scale(double low, double high, double& axisLow, double& axisHigh, double& step) {
  low = std::min(low, 0.0);
  high = std::max(high, 0.0);
  if (high - low <= 0) high = low + 1;
  const double rough = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
  axisLow = std::floor(low / step) * step;
  axisHigh = std::ceil(high / step) * step;
  if (axisHigh <= axisLow) axisHigh = axisLow + step;
  if (!std::isfinite(step) || !std::isfinite(axisLow) || !std::isfinite(axisHigh) || step <= 0) {
    // Values near the double's limits have no range to scale to.
    axisLow = -std::numeric_limits<double>::max() / 2;
    axisHigh = std::numeric_limits<double>::max() / 2;
    step = axisHigh / 2;
  }
}

}  // namespace

QColor SeriesColour(int32_t series) {
  static constexpr std::array<QRgb, 12> kPalette = {
      0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
      0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x393b79, 0x637939,
  };
  const auto index = static_cast<size_t>(std::max(series - 1, 0)) % kPalette.size();
  return QColor(kPalette[index]);
}

QColor WindowsColour(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

ChartLayout::ChartLayout(const ChartSurface& chart, QSizeF size) : chart_(chart) {
  const int32_t type = chart.chartType();
  bars_ = type == plotpanel::chBar3D || type == plotpanel::chBar2D;
  depth_ = type == plotpanel::chBar3D || type == plotpanel::chLine3D;
  for (int32_t series = 1; series <= chart.ColumnCount(); ++series) {
    if (!chart.Series(series).Hide) shown_.push_back(series);
  }
  secondaryShown_ = !chart.Axis(plotpanel::axSecondValue).Hide;

  // Value ranges from the shown, non-empty points of each axis.
  std::array<double, 2> low = {0, 0};
  std::array<double, 2> high = {0, 0};
  for (const int32_t series : shown_) {
    const size_t axis = chart.Series(series).SecondaryAxis && secondaryShown_ ? 1 : 0;
    for (int32_t row = 1; row <= chart.RowCount(); ++row) {
      const plotpanel::ChartPoint point = chart.Data(row, series);
      if (point.Empty || !std::isfinite(point.Value)) continue;
      low[axis] = std::min(low[axis], point.Value);
      high[axis] = std::max(high[axis], point.Value);
    }
  }
  Scale(low[0], high[0], low1_, high1_, step1_);
  Scale(low[1], high[1], low2_, high2_, step2_);

  double top = kMargin;
  const plotpanel::ChartPartLook& title = chart.Part(plotpanel::cpTitle);
  if (title.Shown && !chart.TitleText().empty()) {
    const double height = QFontMetricsF(FontOf(title.Font)).height();
    title_ = QRectF(0, top, size.width(), height);
    top += height + kMargin;
  }
  double right = size.width() - kMargin;
  const plotpanel::ChartPartLook& legend = chart.Part(plotpanel::cpLegend);
  if (legend.Shown && !shown_.empty()) {
    const QFontMetricsF metrics(FontOf(legend.Font));
    double width = 0;
    for (const int32_t series : shown_) width = std::max(width, metrics.horizontalAdvance(LegendText(chart, series)));
    width = std::min(width + kSwatch + 3 * kMargin, size.width() * 0.3);
    legend_ = QRectF(size.width() - width, top, width, size.height() - top - kMargin);
    right = legend_.left() - kMargin;
  }
  if (secondaryShown_) right -= kValueLabelWidth;
  const plotpanel::ChartAxis& category = chart.Axis(plotpanel::axCategory);
  const QFontMetricsF labelMetrics(FontOf(category.LabelFont));
  const int32_t labelLines = category.Hide ? 0 : std::min(chart.RowLabelCount(), 2);
  const double bottom = size.height() - kMargin - labelLines * labelMetrics.height() - 6;
  const double left = chart.Axis(plotpanel::axValue).Hide ? kMargin : kValueLabelWidth + kMargin;
  plot_ = QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), std::max(bottom, top + 1)));

  if (category.Auto) {
    double widest = 0;
    if (chart.RowLabelCount() > 0) {
      // A sample is enough to space labels that are mostly alike.
      const int32_t step = std::max(1, chart.RowCount() / 64);
      for (int32_t row = 1; row <= chart.RowCount(); row += step) {
        widest = std::max(widest, labelMetrics.horizontalAdvance(Text(chart.RowLabel(row, 1))));
      }
    }
    const double perLabel = widest + 6;
    labelSpacing_ = std::max(1, static_cast<int32_t>(std::ceil(perLabel / std::max(CategoryWidth(), 1e-9))));
    tickSpacing_ = labelSpacing_;
  } else {
    labelSpacing_ = std::max(1, category.LabelSpacing);
    tickSpacing_ = std::max(1, category.TickSpacing);
  }
}

double ChartLayout::CategoryWidth() const {
  return plot_.width() / std::max(chart_.RowCount(), 1);
}

double ChartLayout::CategoryCentre(int32_t row) const { return plot_.left() + (row - 0.5) * CategoryWidth(); }

double ChartLayout::BarWidth() const {
  return CategoryWidth() * 0.8 / static_cast<double>(std::max<size_t>(shown_.size(), 1));
}

double ChartLayout::BarCentre(int32_t row, int32_t series) const {
  const auto slot = std::find(shown_.begin(), shown_.end(), series);
  if (slot == shown_.end()) return std::numeric_limits<double>::quiet_NaN();
  return plot_.left() + (row - 1) * CategoryWidth() + CategoryWidth() * 0.1 +
         (static_cast<double>(slot - shown_.begin()) + 0.5) * BarWidth();
}

double ChartLayout::ValueY(double value, bool secondary) const {
  const double low = AxisLow(secondary);
  const double high = AxisHigh(secondary);
  return plot_.bottom() - (value - low) / (high - low) * plot_.height();
}

void Paint(const ChartSurface& chart, QPainter& painter, QSizeF size) {
  const ChartLayout layout(chart, size);
  const QRectF plot = layout.Plot();
  painter.fillRect(QRectF(QPointF(0, 0), size), WindowsColour(chart.Part(plotpanel::cpChart).Colour));
  painter.fillRect(plot, WindowsColour(chart.Part(plotpanel::cpPlot).Colour));

  if (!layout.title_.isNull()) {
    painter.setPen(Qt::black);
    painter.setFont(FontOf(chart.Part(plotpanel::cpTitle).Font));
    painter.drawText(layout.title_, Qt::AlignHCenter | Qt::AlignVCenter, Text(chart.TitleText()));
  }

  // Series, clipped to the plot.
  painter.save();
  painter.setClipRect(plot);
  const std::vector<int32_t>& shown = layout.ShownSeries();
  const auto secondaryOf = [&](int32_t series) { return chart.Series(series).SecondaryAxis && layout.SecondaryShown(); };
  if (layout.Bars()) {
    const double width = layout.BarWidth();
    const double depth = layout.Depth() ? std::min(6.0, width * 0.3) : 0;
    for (int32_t row = 1; row <= chart.RowCount(); ++row) {
      for (const int32_t series : shown) {
        const plotpanel::ChartPoint point = chart.Data(row, series);
        if (point.Empty || !std::isfinite(point.Value)) continue;
        const bool secondary = secondaryOf(series);
        const double zero = layout.ValueY(std::clamp(0.0, layout.AxisLow(secondary), layout.AxisHigh(secondary)), secondary);
        const double value = layout.ValueY(point.Value, secondary);
        const double x = layout.BarCentre(row, series) - width / 2;
        const QRectF bar(QPointF(x, std::min(zero, value)), QPointF(x + width, std::max(zero, value)));
        const QColor colour = SeriesColour(series);
        if (depth > 0) {
          // The top and side faces, darker, behind the front face.
          painter.setPen(Qt::NoPen);
          painter.setBrush(colour.darker(140));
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
      // Runs of non-empty points; an empty point leaves a gap.
      std::vector<QPolygonF> runs(1);
      for (int32_t row = 1; row <= chart.RowCount(); ++row) {
        const plotpanel::ChartPoint point = chart.Data(row, series);
        if (point.Empty || !std::isfinite(point.Value)) {
          if (!runs.back().isEmpty()) runs.emplace_back();
          continue;
        }
        runs.back().append(QPointF(layout.CategoryCentre(row), layout.ValueY(point.Value, secondary)));
      }
      // As separate segments: Qt strokes a wide polyline of many points as
      // one self-intersecting outline, some fifty times slower.
      std::vector<QLineF> segments;
      for (const QPolygonF& run : runs) {
        for (qsizetype k = 1; k < run.size(); ++k) segments.emplace_back(run[k - 1], run[k]);
      }
      if (layout.Depth()) {
        painter.setPen(QPen(colour.darker(160), 2));
        painter.save();
        painter.translate(3, -3);
        painter.drawLines(segments.data(), static_cast<int>(segments.size()));
        painter.restore();
      }
      painter.setPen(QPen(colour, 2));
      painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    }
  }
  painter.restore();

  // Axes.
  painter.setPen(Qt::black);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  const auto valueAxis = [&](bool secondary, const plotpanel::ChartAxis& axis) {
    const double x = secondary ? plot.right() : plot.left();
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setFont(FontOf(axis.LabelFont));
    const double step = layout.AxisStep(secondary);
    for (double value = layout.AxisLow(secondary); value <= layout.AxisHigh(secondary) + step / 2; value += step) {
      const double y = layout.ValueY(value, secondary);
      painter.drawLine(QPointF(x - 3, y), QPointF(x + 3, y));
      const QRectF box = secondary ? QRectF(x + 5, y - 10, kValueLabelWidth - 5, 20)
                                   : QRectF(x - kValueLabelWidth, y - 10, kValueLabelWidth - 5, 20);
      painter.drawText(box, (secondary ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, NumberText(value));
    }
  };
  if (!chart.Axis(plotpanel::axValue).Hide) valueAxis(false, chart.Axis(plotpanel::axValue));
  if (layout.SecondaryShown()) valueAxis(true, chart.Axis(plotpanel::axSecondValue));

  const plotpanel::ChartAxis& category = chart.Axis(plotpanel::axCategory);
  if (!category.Hide) {
    const QFont font = FontOf(category.LabelFont);
    const double lineHeight = QFontMetricsF(font).height();
    painter.setFont(font);
    for (int32_t row = 1; row <= chart.RowCount(); row += layout.TickSpacing()) {
      const double x = plot.left() + (row - 1) * layout.CategoryWidth();
      painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
    }
    const double width = layout.CategoryWidth() * layout.LabelSpacing();
    for (int32_t row = 1; row <= chart.RowCount(); row += layout.LabelSpacing()) {
      for (int32_t level = 1; level <= std::min(chart.RowLabelCount(), 2); ++level) {
        const QRectF box(layout.CategoryCentre(row) - width / 2, plot.bottom() + 6 + (level - 1) * lineHeight, width,
                         lineHeight);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, Text(chart.RowLabel(row, level)));
      }
    }
  }

  // Legend: a swatch and the column labels of each shown series.
  const QRectF legend = layout.Legend();
  if (!legend.isNull()) {
    const QFont font = FontOf(chart.Part(plotpanel::cpLegend).Font);
    const double lineHeight = std::max(QFontMetricsF(font).height(), kSwatch) + 4;
    painter.setFont(font);
    double y = legend.top();
    for (const int32_t series : shown) {
      if (y + lineHeight > legend.bottom()) break;
      painter.fillRect(QRectF(legend.left() + kMargin, y + (lineHeight - kSwatch) / 2, kSwatch, kSwatch),
                       SeriesColour(series));
      painter.setPen(Qt::black);
      painter.drawText(QRectF(legend.left() + kMargin + kSwatch + 4, y, legend.width() - kSwatch - kMargin - 4, lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, LegendText(chart, series));
      y += lineHeight;
    }
  }
}

std::optional<ChartHit> HitTest(const ChartSurface& chart, QSizeF size, QPointF at) {
  constexpr double kReach = 6;  // pixels around a line's point, or a thin bar
  const ChartLayout layout(chart, size);
  const std::vector<int32_t>& shown = layout.ShownSeries();
  const auto secondaryOf = [&](int32_t series) { return chart.Series(series).SecondaryAxis && layout.SecondaryShown(); };
  if (layout.Plot().contains(at)) {
    std::optional<ChartHit> nearest;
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
          const QRectF bar(QPointF(x, std::min(zero, value) - kReach / 2),
                           QPointF(x + layout.BarWidth(), std::max(zero, value) + kReach / 2));
          if (bar.contains(at)) return ChartHit{series, row};
          continue;
        }
        const double distance = QLineF(at, QPointF(layout.CategoryCentre(row), value)).length();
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
  const double lineHeight = std::max(QFontMetricsF(FontOf(chart.Part(plotpanel::cpLegend).Font)).height(), kSwatch) + 4;
  const auto entry = static_cast<size_t>((at.y() - legend.top()) / lineHeight);
  if (entry >= shown.size()) return std::nullopt;
  return ChartHit{shown[entry], 0};
}

bool RenderImage(const ChartSurface& chart, QImage& image) {
  if (!chart.Repaint() || image.isNull()) return false;
  QPainter painter(&image);
  Paint(chart, painter, QSizeF(image.width(), image.height()));
  return true;
}

std::string RenderPng(const ChartSurface& chart, int32_t width, int32_t height) {
  if (!chart.Repaint() || width <= 0 || height <= 0) return {};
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
  generator.setSize(QSize(width, height));
  generator.setViewBox(QRect(0, 0, width, height));
  // The generator writes the title element as given, unescaped.
  generator.setTitle(Text(chart.TitleText()).toHtmlEscaped());
  {
    QPainter painter(&generator);
    Paint(chart, painter, QSizeF(width, height));
  }
  return bytes.toStdString();
}

}  // namespace plotpanel_qt
