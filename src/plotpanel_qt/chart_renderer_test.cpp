/*
 * Draws charts offscreen with RenderPng, RenderSvg and RenderImage and checks the result pixel by
 * pixel. Most tests fill a ChartSurface, render it, then build a ChartLayout from the same chart
 * at the same size and use its coordinates to decide which pixels to look at. The picture and the
 * layout agree only while the chart and size stay the same, so a test that changes the chart
 * midway renders again and builds a new layout. The fixture supplies the Qt application that fonts
 * and painting need, along with helpers to fill charts and to read or count colours.
 */
#include "plotpanel_qt/chart_renderer.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>
#include <QFontMetricsF>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include "plotpanel/chart_template.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel_qt {
namespace {

using plotpanel::ChartSurface;

// One application for the whole test program, offscreen unless told
// otherwise.
class Renderer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QGuiApplication::instance() != nullptr) return;
    // Must come before the application is constructed, because Qt picks its platform plugin there.
    // A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so these are
    // static and not locals that end with this function.
    static int argc = 1;
    static char name[] = "plotpanel_qt_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }

  // Leaves the picture in the build folder for a person to look at.
  static QImage Keep(const std::string& png, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(NERIMO_BINARY_DIR) / "test-images" / "plotpanel_qt";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << png;
    // Tests look at the picture decoded from the PNG bytes, so the encoding is covered too. Bytes
    // that do not decode give a null image.
    return QImage::fromData(QByteArray::fromStdString(png), "PNG");
  }

  // Rows of values for each series; NaN stands for an empty point.
  static void Fill(ChartSurface& chart, int32_t type, const std::vector<std::vector<double>>& series) {
    // The row count comes from the first series, so there must be at least one series and the
    // others must be no shorter than the first, or the indexing below runs past their end.
    const auto rows = static_cast<int32_t>(series.front().size());
    chart.chartType(type);
    chart.TitleText("Traffic by hour");
    // Two levels of row labels (time and cell) and one level of column labels. Each series is a
    // column; rows and columns count from 1, hence the "- 1" when reading the vectors.
    chart.SetSize(2, 1, rows, static_cast<int32_t>(series.size()));
    for (int32_t row = 1; row <= rows; ++row) {
      // Row 1 is labelled "10:00", row 2 "11:00". The second level is "c1" throughout, so the rows
      // form a single group.
      chart.RowLabel(row, 1, std::to_string(9 + row) + ":00");
      chart.RowLabel(row, 2, "c1");
    }
    for (int32_t s = 1; s <= static_cast<int32_t>(series.size()); ++s) {
      chart.ColumnLabel(s, 1, "Series " + std::to_string(s));
      for (int32_t row = 1; row <= rows; ++row) {
        const double value = series[static_cast<size_t>(s - 1)][static_cast<size_t>(row - 1)];
        // The last argument marks the point as empty. The value passed with it is 0, so no NaN is
        // handed to the chart as data.
        chart.SetData(row, s, std::isnan(value) ? 0 : value, std::isnan(value));
      }
    }
  }

  static QColor At(const QImage& image, double x, double y) {
    // Takes the pixel that contains the point: x = 12.9 reads column 12.
    return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

  // The colour at x within a pixel of y (a line two pixels wide).
  static bool Near(const QImage& image, double x, double y, const QColor& colour) {
    // The match is exact, so a pixel blended with its surroundings does not count; one of the
    // three rows has to carry the pure colour.
    for (const double dy : {-1.0, 0.0, 1.0}) {
      if (At(image, x, y + dy) == colour) return true;
    }
    return false;
  }

  static int32_t Count(const QImage& image, const QRectF& area, const std::function<bool(QColor)>& test) {
    int32_t count = 0;
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
      for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
        // Pixels outside the image are skipped, so callers may pass an area that reaches past the
        // picture's edge. The area's right and bottom are exclusive.
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && test(image.pixelColor(x, y))) ++count;
      }
    }
    return count;
  }
};

TEST_F(Renderer, BarsShowEachSeriesAtItsBarCentreAndTheBackgroundElsewhere) {
  ChartSurface chart;
  Fill(chart, plotpanel::chBar2D, {{4, 8, 2}, {6, 3, 9}});
  const QImage image = Keep(RenderPng(chart, 640, 400), "bars.png");
  ASSERT_FALSE(image.isNull());
  const ChartLayout layout(chart, QSizeF(640, 400));
  const QColor background = WindowsColour(chart.Part(plotpanel::cpPlot).Colour);
  for (int32_t row = 1; row <= 3; ++row) {
    for (int32_t series = 1; series <= 2; ++series) {
      const double value = chart.Data(row, series).Value;
      const double x = layout.BarCentre(row, series);
      const double top = layout.ValueY(value, false);
      const double zero = layout.ValueY(0, false);
      // Halfway between the bar's top and the zero line lies well inside the bar, away from its
      // edges. Four pixels above the top must already be background, which pins the bar's height
      // to its value.
      EXPECT_EQ(At(image, x, (top + zero) / 2), SeriesColour(series)) << "row " << row << " series " << series;
      EXPECT_EQ(At(image, x, top - 4), background) << "above row " << row << " series " << series;
    }
    // The gap between two rows' bars.
    const double gap = layout.Plot().left() + (row - 1) * layout.CategoryWidth() + 2;
    EXPECT_EQ(At(image, gap, layout.Plot().center().y()), background) << "gap before row " << row;
  }
}

TEST_F(Renderer, AnEmptyPointLeavesAGapInALine) {
  ChartSurface chart;
  Fill(chart, plotpanel::chLine2D, {{5, 5, NAN, 5, 5}});
  const QImage image = Keep(RenderPng(chart, 640, 400), "line-gap.png");
  const ChartLayout layout(chart, QSizeF(640, 400));
  // All the values are 5, so the line is horizontal and one y serves every midpoint. With row 3
  // empty, both segments that touch it (2 to 3 and 3 to 4) must be missing while 1 to 2 and 4 to 5
  // remain.
  const double y = layout.ValueY(5, false);
  const auto between = [&](int32_t a, int32_t b) { return (layout.CategoryCentre(a) + layout.CategoryCentre(b)) / 2; };
  const QColor line = SeriesColour(1);
  EXPECT_TRUE(Near(image, between(1, 2), y, line));
  EXPECT_FALSE(Near(image, between(2, 3), y, line));
  EXPECT_FALSE(Near(image, between(3, 4), y, line));
  EXPECT_TRUE(Near(image, between(4, 5), y, line));
}

TEST_F(Renderer, AHiddenSeriesIsNotDrawn) {
  ChartSurface chart;
  Fill(chart, plotpanel::chBar2D, {{4, 8, 2}, {6, 3, 9}, {1, 2, 3}});
  chart.Series(1).Hide = true;
  const QImage image = Keep(RenderPng(chart, 640, 400), "hidden-series.png");
  const QRectF all(0, 0, image.width(), image.height());
  // Counted over the whole picture, so the hidden series may not leave its colour in the legend
  // either. The other two keep the colours of their own numbers; they do not move up to fill the
  // place of series 1.
  EXPECT_EQ(Count(image, all, [](QColor c) { return c == SeriesColour(1); }), 0);
  EXPECT_GT(Count(image, all, [](QColor c) { return c == SeriesColour(2); }), 100);
  EXPECT_GT(Count(image, all, [](QColor c) { return c == SeriesColour(3); }), 100);
}

TEST_F(Renderer, TheSecondaryAxisAppearsOnlyWhenShown) {
  ChartSurface chart;
  Fill(chart, plotpanel::chLine2D, {{4, 8, 2}, {600, 300, 900}});
  chart.Series(2).SecondaryAxis = true;
  // Legend text is dark as well and could be counted as axis labels to the right of the plot.
  chart.Part(plotpanel::cpLegend).Shown = false;
  const auto dark = [](QColor c) { return c.lightness() < 100; };

  chart.Axis(plotpanel::axSecondValue).Hide = true;
  const QImage hidden = Keep(RenderPng(chart, 640, 400), "secondary-hidden.png");
  const ChartLayout hiddenLayout(chart, QSizeF(640, 400));
  EXPECT_FALSE(hiddenLayout.SecondaryShown());
  // Without it, both series share the primary axis's scale.
  EXPECT_GE(hiddenLayout.AxisHigh(false), 900);
  // Starts two pixels past the plot to miss its border. The width of 640 overshoots the picture,
  // which Count tolerates.
  const QRectF rightOfPlot(hiddenLayout.Plot().right() + 2, 0, 640, 400);
  EXPECT_EQ(Count(hidden, rightOfPlot, dark), 0);

  chart.Axis(plotpanel::axSecondValue).Hide = false;
  const QImage shown = Keep(RenderPng(chart, 640, 400), "secondary-shown.png");
  // A new layout, because showing the axis changes the scales and may move the plot's right edge.
  const ChartLayout shownLayout(chart, QSizeF(640, 400));
  EXPECT_TRUE(shownLayout.SecondaryShown());
  // With 600, 300 and 900 moved to their own axis, the primary scale has to cover only values up
  // to 8.
  EXPECT_LE(shownLayout.AxisHigh(false), 10);
  EXPECT_GE(shownLayout.AxisHigh(true), 900);
  EXPECT_GT(Count(shown, QRectF(shownLayout.Plot().right() + 2, 0, 640, 400), dark), 20);
  // The secondary series is drawn on its own scale.
  EXPECT_TRUE(Near(shown, shownLayout.CategoryCentre(3), shownLayout.ValueY(900, true), SeriesColour(2)));
}

// Hours of four cells, as the variable chart lays them out: the time above,
// the cell below, a measure on each value axis.
void FillHoursOfCells(ChartSurface& chart, int32_t hours, bool automatic, int32_t spacing) {
  const int32_t cells = 4;
  chart.chartType(plotpanel::chLine2D);
  chart.TitleText("Field by Date time, Cell");
  chart.SetSize(2, 1, hours * cells, 2);
  chart.ColumnLabel(1, 1, "Calls");
  chart.ColumnLabel(2, 1, "Traffic (Erl) y2");
  chart.Series(2).SecondaryAxis = true;
  chart.Axis(plotpanel::axSecondValue).Hide = false;
  chart.Axis(plotpanel::axCategory).Auto = automatic;
  chart.Axis(plotpanel::axCategory).LabelSpacing = spacing;
  chart.Axis(plotpanel::axCategory).TickSpacing = spacing;
  chart.AxisTitle(plotpanel::axCategory, "Date time");
  chart.AxisTitle(plotpanel::axValue, "Calls");
  chart.AxisTitle(plotpanel::axSecondValue, "Traffic (Erl)");
  for (int32_t cell = 0; cell < cells; ++cell) {
    for (int32_t hour = 0; hour < hours; ++hour) {
      // Rows run through all the hours of one cell before the next cell starts. With 12 hours, c1
      // has rows 1 to 12 and c2 starts at row 13.
      const int32_t row = cell * hours + hour + 1;
      char time[32];
      // Hours past 23 roll over to the next day: hour 30 becomes "8-Mar 06:00".
      std::snprintf(time, sizeof time, "%d-Mar %02d:00", 7 + hour / 24, hour % 24);
      chart.RowLabel(row, 1, time);
      chart.RowLabel(row, 2, "c" + std::to_string(cell + 1));
      // The cells' values lie in separate bands, 10 to 16 for c1, 50 to 56 for c2 and so on, so a
      // line wrongly joining two cells would make a clear jump.
      chart.SetData(row, 1, 10 + 40 * cell + hour % 7, false);
      chart.SetData(row, 2, 0.5 + cell + (hour % 5) / 10.0, false);
    }
  }
}

TEST_F(Renderer, LabelsAreThinnedToFitAndNoTextOverlapsAnotherOrLeavesThePicture) {
  struct Case {
    const char* name;
    int32_t width, height, hours;
    bool automatic;
    int32_t spacing;
  };
  const Case cases[] = {
      {"demo", 1000, 330, 12, false, 2},   // the demo page's chart area
      {"narrow", 320, 200, 12, false, 2},  // labels wider than the whole plot's share
      {"automatic", 800, 400, 72, true, 1},
      {"short", 640, 90, 6, false, 1},  // value labels closer than a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartSurface chart;
    FillHoursOfCells(chart, c.hours, c.automatic, c.spacing);
    Keep(RenderPng(chart, c.width, c.height), std::string("labels-") + c.name + ".png");
    const ChartLayout layout(chart, QSizeF(c.width, c.height));
    const std::vector<ChartText>& texts = layout.Texts();
    const QRectF picture(0, 0, c.width, c.height);
    int32_t categoryLabels = 0;
    for (size_t a = 0; a < texts.size(); ++a) {
      EXPECT_TRUE(picture.contains(texts[a].Box)) << texts[a].Text.toStdString();
      // Among the texts this chart is given, only the hour labels contain ":00".
      if (texts[a].Text.contains(":00")) {
        ++categoryLabels;
        // Whole, where the old picture cut "7-Mar 00:00" to "/ar 00:".
        EXPECT_GE(texts[a].Box.width(), QFontMetricsF(texts[a].Font).horizontalAdvance(texts[a].Text));
      }
      // Starting at a + 1 compares each pair once and never a text with itself. Boxes that merely
      // touch do not intersect.
      for (size_t b = a + 1; b < texts.size(); ++b) {
        EXPECT_FALSE(texts[a].Box.intersects(texts[b].Box))
            << texts[a].Text.toStdString() << " and " << texts[b].Text.toStdString();
      }
    }
    // Thinning away every label would also avoid overlaps, so at least one has to remain.
    EXPECT_GE(categoryLabels, 1);
    // With an axis spacing of 2 the layout may widen to 4 or 6, but not to 3, which would put
    // labels on rows the axis skips.
    EXPECT_EQ(layout.LabelSpacing() % std::max(c.spacing, 1), 0) << "labels stay on the rows the axis chose";
  }
}

TEST_F(Renderer, EachEntityHasItsOwnLineOnAWhitePlot) {
  ChartSurface chart;
  FillHoursOfCells(chart, 12, false, 2);
  const QImage image = Keep(RenderPng(chart, 1000, 330), "entities.png");
  const ChartLayout layout(chart, QSizeF(1000, 330));
  EXPECT_EQ(At(image, layout.Plot().left() + 3, layout.Plot().top() + 3), QColor(Qt::white));
  // Twelve hours to a cell, so row 13 is c2's first and row 12 is still c1's last.
  ASSERT_TRUE(layout.StartsGroup(13));
  EXPECT_FALSE(layout.StartsGroup(12));
  // The middle of the straight segment that would join a row to the next one. For row 5 that lies
  // between the values 14 and 15; for row 12 between 14 and 50, where nothing else of the first
  // series should be drawn.
  const auto midway = [&](int32_t row) {
    const double value = chart.Data(row, 1).Value;
    const double next = chart.Data(row + 1, 1).Value;
    return QPointF((layout.CategoryCentre(row) + layout.CategoryCentre(row + 1)) / 2,
                   (layout.ValueY(value, false) + layout.ValueY(next, false)) / 2);
  };
  // Inside a cell's run the points are joined; from c1's last hour to c2's
  // first they are not.
  EXPECT_TRUE(Near(image, midway(5).x(), midway(5).y(), SeriesColour(1)));
  EXPECT_FALSE(Near(image, midway(12).x(), midway(12).y(), SeriesColour(1)));
}

TEST_F(Renderer, EntityDividersLeaveTheCategoryLabelsWhole) {
  struct Case {
    const char* name;
    int32_t width, height, hours, spacing;
  };
  const Case cases[] = {
      {"demo", 1000, 330, 12, 2},  // "7-Mar 00:00" centred on the first hour of each cell
      {"wide", 1600, 400, 12, 1},
      {"narrow", 480, 260, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartSurface cells;
    FillHoursOfCells(cells, c.hours, false, c.spacing);
    // The same chart with one entity throughout: no dividers, the same hour labels.
    ChartSurface oneCell;
    FillHoursOfCells(oneCell, c.hours, false, c.spacing);
    // Overwrites only the cell names. Data, hours and sizes stay equal, so the two pictures can
    // differ around the hour labels only through the dividers.
    for (int32_t row = 1; row <= oneCell.RowCount(); ++row) oneCell.RowLabel(row, 2, "c1");
    const QImage divided = Keep(RenderPng(cells, c.width, c.height), std::string("dividers-") + c.name + ".png");
    const QImage plain = Keep(RenderPng(oneCell, c.width, c.height), std::string("no-dividers-") + c.name + ".png");
    const ChartLayout layout(cells, QSizeF(c.width, c.height));
    int32_t crossed = 0;
    for (const ChartText& text : layout.Texts()) {
      if (!text.Text.contains(":00")) continue;
      for (int32_t row = 2; row <= cells.RowCount(); ++row) {
        // The left edge of the row's band, where its divider would stand. With 12 hours, row 13
        // gives the plot's left edge plus 12 category widths.
        const double x = layout.Plot().left() + (row - 1) * layout.CategoryWidth();
        if (layout.StartsGroup(row) && x > text.Box.left() && x < text.Box.right()) ++crossed;
      }
      // One pixel wider on each side, so a divider drawn right against the text is caught too.
      const QRectF box = text.Box.adjusted(-1, 0, 1, 0);
      EXPECT_TRUE(divided.copy(box.toAlignedRect()) == plain.copy(box.toAlignedRect()))
          << "a divider shows in \"" << text.Text.toStdString() << "\" at x " << box.left();
    }
    // Guards the comparison above: if no label spanned a boundary, the pictures would match
    // without proving anything.
    EXPECT_GE(crossed, 1) << "no label stands across a divider; the case shows nothing";
    // Between the cells' names the divider still marks where one ends.
    for (const ChartText& text : layout.Texts()) {
      if (text.Text != "c2") continue;
      // The boundary between c1 and c2, read at the height of the "c2" label. The divided picture
      // must be dark there; in the plain one that pixel must look like its neighbour three pixels
      // to the left.
      const double x = layout.Plot().left() + c.hours * layout.CategoryWidth();
      EXPECT_LT(At(divided, x, text.Box.center().y()).lightness(), 100);
      EXPECT_EQ(At(plain, x, text.Box.center().y()), At(plain, x - 3, text.Box.center().y()));
    }
  }
}

TEST_F(Renderer, ALineOnTheSecondaryAxisIsDashedInThePlotAndTheLegend) {
  ChartSurface chart;
  // Scaled to its own axis, the second series lies on the first one.
  Fill(chart, plotpanel::chLine2D, {{2, 2, 2, 2, 4}, {200, 200, 200, 200, 400}});
  chart.Series(2).SecondaryAxis = true;
  chart.Axis(plotpanel::axSecondValue).Hide = false;
  const QImage image = Keep(RenderPng(chart, 640, 400), "secondary-dashed.png");
  const ChartLayout layout(chart, QSizeF(640, 400));
  // The dash check depends on the lines coinciding exactly. The second series is 100 times the
  // first, so each value should sit at the same share of its own scale.
  ASSERT_EQ(layout.ValueY(2, false), layout.ValueY(200, true));
  const double y = layout.ValueY(2, false);
  // A strip two pixels high over the first four points, where both lines are flat. The fifth point
  // rises and is left out.
  const QRectF shared(layout.CategoryCentre(1), y - 1, layout.CategoryCentre(4) - layout.CategoryCentre(1), 2);
  const auto colour = [](int32_t series) { return [series](QColor c) { return c == SeriesColour(series); }; };
  const double pixels = shared.width() * shared.height();
  // A solid line on top would hide the other one, so each colour must fill at least a fifth of the
  // strip.
  EXPECT_GT(Count(image, shared, colour(1)), pixels / 5) << "the first series shows between the dashes";
  EXPECT_GT(Count(image, shared, colour(2)), pixels / 5) << "the second series is drawn";

  // The legend's sample: a line, broken for the second series only.
  const QColor legend = WindowsColour(chart.Part(plotpanel::cpLegend).Colour);
  for (int32_t series = 1; series <= 2; ++series) {
    SCOPED_TRACE(series);
    const double top = layout.Legend().top() + (series - 1) * layout.LegendLineHeight();
    // Finds the pixel row holding the most of the series' colour, which is the row running through
    // its sample line. On a tie the uppermost row wins.
    int bestRow = -1;
    int32_t best = 0;
    for (int row = static_cast<int>(top); row < static_cast<int>(top + layout.LegendLineHeight()); ++row) {
      const int32_t count = Count(image, QRectF(layout.Legend().left(), row, layout.Legend().width(), 1), colour(series));
      if (count > best) std::tie(best, bestRow) = std::make_tuple(count, row);
    }
    // Stops here when the colour is not in the legend at all; otherwise the code below would read
    // row -1.
    ASSERT_GE(bestRow, 0);
    int first = -1;
    int last = -1;
    int32_t gaps = 0;
    for (int x = static_cast<int>(layout.Legend().left()); x < static_cast<int>(layout.Legend().right()); ++x) {
      if (image.pixelColor(x, bestRow) != SeriesColour(series)) continue;
      if (first < 0) first = x;
      last = x;
    }
    // Legend background between the first and last coloured pixel means a break in the line.
    // Background outside that span is not counted.
    for (int x = first; x <= last; ++x) gaps += image.pixelColor(x, bestRow) == legend ? 1 : 0;
    EXPECT_EQ(gaps > 0, series == 2) << "sample from " << first << " to " << last;
    // At most two coloured pixels per column on average: a sample 20 pixels wide may hold 40,
    // which a filled square of that width would exceed.
    EXPECT_LE(Count(image, QRectF(first, top, last - first + 1, layout.LegendLineHeight()), colour(series)), 2 * (last - first + 1))
        << "a line, not a filled square";
  }
}

TEST_F(Renderer, ValuesAtTheDoublesLimitsStillDraw) {
  ChartSurface chart;
  // The span between these values, 3.4e308, is larger than a double can hold, so a plain high
  // minus low overflows to infinity. The second series has no values at all to take a range from.
  Fill(chart, plotpanel::chLine3D, {{1.7e308, -1.7e308, 0}, {NAN, NAN, NAN}});
  EXPECT_FALSE(RenderPng(chart, 320, 200).empty());
  chart.SetSize(1, 1, 0, 0);
  EXPECT_FALSE(RenderPng(chart, 320, 200).empty());  // an empty grid draws the frame
}

TEST_F(Renderer, NothingIsDrawnWhileRepaintIsFalse) {
  ChartSurface chart;
  Fill(chart, plotpanel::chBar2D, {{1, 2}});
  chart.Repaint(false);
  EXPECT_EQ(RenderPng(chart, 100, 100), "");
  EXPECT_EQ(RenderSvg(chart, 100, 100), "");
  QImage image(100, 100, QImage::Format_RGB32);
  // A marker colour that shows whether RenderImage touched the image. A refused call must leave it
  // as it was, and a successful one must paint right up to the corner.
  image.fill(Qt::magenta);
  EXPECT_FALSE(RenderImage(chart, image));
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::magenta));
  chart.Repaint(true);
  EXPECT_TRUE(RenderImage(chart, image));
  EXPECT_NE(image.pixelColor(1, 1), QColor(Qt::magenta));
}

TEST_F(Renderer, TheSvgIsWellFormedAndHoldsTheTitle) {
  ChartSurface chart;
  Fill(chart, plotpanel::chBar3D, {{4, 8, 2}, {6, 3, 9}});
  // Replaces the title set by Fill with characters that XML must escape. The reader turns the
  // escapes back, so the search below uses the plain text.
  chart.TitleText("Traffic & <calls>");
  const std::string svg = RenderSvg(chart, 640, 400);
  {
    const std::filesystem::path folder = std::filesystem::path(NERIMO_BINARY_DIR) / "test-images" / "plotpanel_qt";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "chart.svg", std::ios::binary) << svg;
  }
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  bool titleSeen = false;
  // Malformed XML ends this loop as well, which is why hasError is checked afterwards. The title
  // has to arrive within a single run of characters; split over several text elements it would not
  // be found.
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isCharacters() && reader.text().toString().contains("Traffic & <calls>")) titleSeen = true;
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_TRUE(titleSeen);
}

TEST_F(Renderer, AStateLoadedFromItsTemplateRendersTheSame) {
  ChartSurface chart;
  Fill(chart, plotpanel::chBar3D, {{4, 8, 2, 7}, {6, 3, 9, NAN}});
  chart.Series(2).SecondaryAxis = true;
  chart.Axis(plotpanel::axSecondValue).Hide = false;
  chart.Part(plotpanel::cpPlot).Colour = 0xE8BBA4;
  std::string text;
  plotpanel::TemplateToHex(chart, text);
  ChartSurface loaded;
  // The new chart gets nothing but the hex text, so data, labels, the empty point, the axis choice
  // and the plot colour must all travel in it for the pictures to match.
  plotpanel::HexToTemplate(loaded, text);
  const std::string original = RenderPng(chart, 640, 400);
  Keep(original, "template-original.png");
  // Compares decoded pixels rather than PNG bytes.
  EXPECT_EQ(Keep(RenderPng(loaded, 640, 400), "template-loaded.png"),
            QImage::fromData(QByteArray::fromStdString(original), "PNG"));
}

TEST_F(Renderer, TheCopyCarriesAPictureOnceARendererIsInstalled) {
  ChartSurface chart;
  Fill(chart, plotpanel::chLine3D, {{1, 3, 2}});
  // Has to be in place before EditCopy, so that the copy lands in an in-memory clipboard the test
  // can read and not in the desktop's. It lasts until the end of the test.
  const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
  chart.Renderer(std::make_shared<QtChartRenderer>());
  chart.EditCopy();
  const std::string picture = windows->GetClipboard().Picture();
  ASSERT_GT(picture.size(), 8u);
  // The start of the PNG signature. "P" is not a hex digit, so the escape ends after 89.
  EXPECT_EQ(picture.substr(0, 4), "\x89PNG");
  EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(picture), "PNG").size(), QSize(640, 480));
}

}  // namespace
}  // namespace plotpanel_qt
