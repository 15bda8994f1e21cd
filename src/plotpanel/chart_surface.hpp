// The chart the panel draws into: a data grid (row and column labels at one or
// more levels, one value per row and column with an empty flag), its title,
// the look of its parts, three axes and one series per column, as the chart
// drivers and the panel use them. Headless: a renderer (plotpanel_qt) paints
// it; a window reports the user's clicks through the Fire* members.
//
//   ChartSurface chart;
//   chart.SetSize(2, 1, 3, 2);        // label levels, rows, columns
//   chart.RowLabel(1, 1, "10:00");
//   chart.ColumnLabel(1, 1, "Traffic");
//   chart.SetData(1, 1, 4.5, false);
//   chart.Series(2).Hide = true;
//   std::string state = chart.SaveState();   // the whole chart as bytes
//
// The properties the panel and the data views reach by dispatch identifier
// (ChartDispId) are also readable and writable by name and by number; Data,
// RowLabel and ColumnLabel work at the cursor set by Row, Column,
// RowLabelIndex and ColumnLabelIndex.
//
// Chart types: 0 bars with depth, 1 flat bars, 2 lines with depth, 3 flat
// lines; any other raises 380. Positions are 1-based; a row, column, level,
// series or axis that does not exist raises 380, as does a count beyond the
// limits below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.hpp"

namespace plotpanel {

enum ChartDispId : int32_t {
  dispChartType = 3,
  dispColumn = 4,
  dispColumnCount = 5,
  dispColumnLabel = 6,
  dispColumnLabelCount = 7,
  dispColumnLabelIndex = 8,
  dispData = 9,
  dispRepaint = 11,
  dispRow = 12,
  dispRowCount = 13,
  dispRowLabel = 14,
  dispRowLabelCount = 15,
  dispRowLabelIndex = 16,
  dispSeriesColumn = 17,
  dispStacking = 29,
};

enum ChartType : int32_t {
  chBar3D = 0,
  chBar2D = 1,
  chLine3D = 2,
  chLine2D = 3,
};

enum ChartAxisId : int32_t {
  axCategory = 0,
  axValue = 1,
  axSecondValue = 2,
};

// The parts whose look the chart keeps.
enum ChartPart : int32_t {
  cpChart = 0,   // the backdrop
  cpTitle = 1,
  cpLegend = 2,
  cpPlot = 3,
};
constexpr int32_t kChartPartCount = 4;
// Parts 0 to 7 can be selected by a click.
constexpr int32_t kSelectablePartCount = 8;

// Limits on what a chart holds; a state asking for more is refused.
constexpr int32_t kMaxChartRows = 1 << 20;
constexpr int32_t kMaxChartColumns = 1 << 14;
constexpr int64_t kMaxChartPoints = int64_t{1} << 22;
constexpr int32_t kMaxLabelLevels = 16;
constexpr int32_t kMaxChartText = 1 << 16;  // bytes of one label, title or font name

struct ChartFont {
  std::string Name = "Arial";
  double Size = 8;
  int32_t Style = 0;  // 1 bold, 2 italic, 4 underline

  bool operator==(const ChartFont&) const = default;
};

struct ChartPartLook {
  ChartFont Font;
  uint32_t Colour = 0xFFFFFF;  // a Windows colour value: 0x00BBGGRR
  bool Shown = true;

  bool operator==(const ChartPartLook&) const = default;
};

struct ChartAxis {
  bool Hide = false;
  bool Auto = true;  // category axis: spacing chosen to fit; else the two below
  int32_t LabelSpacing = 1;
  int32_t TickSpacing = 1;
  ChartFont LabelFont;
  bool LabelFlag = false;

  bool operator==(const ChartAxis&) const = default;
};

struct ChartSeriesLook {
  bool Hide = false;
  bool SecondaryAxis = false;

  bool operator==(const ChartSeriesLook&) const = default;
};

struct ChartPoint {
  double Value = 0;
  bool Empty = false;

  bool operator==(const ChartPoint&) const = default;
};

// What the designer edits.
struct ChartSettings {
  int32_t ChartType = chLine2D;
  std::string Title;

  bool operator==(const ChartSettings&) const = default;
};

// A request to print the chart or to set the printer up.
struct ChartPrintRequest {
  enum class Kind { Print, Setup };
  Kind What = Kind::Print;
  std::string Title;
  int32_t Rows = 0;
  int32_t Columns = 0;

  bool operator==(const ChartPrintRequest&) const = default;
};

class ChartSurface;

// Paints a chart into a picture, for the copy; plotpanel_qt gives one.
class ChartPictureRenderer {
public:
  virtual ~ChartPictureRenderer() = default;
  // PNG bytes of the chart drawn at the size; empty when nothing is drawn.
  virtual std::string RenderPng(const ChartSurface& chart, int32_t width, int32_t height) const = 0;
};

// What the window system does for the chart: the printer. The default keeps
// the requests, for tests and headless use.
class ChartHost {
public:
  virtual ~ChartHost() = default;
  virtual void Print(const ChartPrintRequest& request) = 0;
  // The wizard's question: a chart type, or nothing when the user cancels.
  // By default through the presenter.
  virtual std::optional<int32_t> AskChartType(int32_t current);
  // The designer: the settings as the user left them, or nothing when the
  // user cancels. By default the presenter shows them for OK or Cancel.
  virtual std::optional<ChartSettings> EditSettings(const ChartSettings& settings);
};

class RecordingChartHost : public ChartHost {
public:
  void Print(const ChartPrintRequest& request) override { Requests.push_back(request); }

  std::vector<ChartPrintRequest> Requests;
};

class ChartSurface {
public:
  // The chart's saved state is refused: the description says why.
  static constexpr int32_t errBadChartState = static_cast<int32_t>(0x80040000u | 4201u);

  using MouseUpEvent = std::function<void(int32_t button, int32_t shift, int32_t x, int32_t y)>;
  using SeriesSelectedEvent = std::function<void(int32_t series, int32_t mouseFlags)>;
  using PointSelectedEvent = std::function<void(int32_t series, int32_t point, int32_t mouseFlags)>;
  using AxisSelectedEvent = std::function<void(int32_t axisId, int32_t mouseFlags)>;
  using NotifyEvent = std::function<void()>;

  ChartSurface();
  ~ChartSurface();
  ChartSurface(const ChartSurface&) = delete;
  ChartSurface& operator=(const ChartSurface&) = delete;

  // ----- type, stacking, repaint, title
  int32_t chartType() const noexcept { return state_.type; }
  void chartType(int32_t type);
  bool Stacking() const noexcept { return state_.stacking; }
  void Stacking(bool stacking) noexcept { state_.stacking = stacking; }
  // While false nothing is drawn.
  bool Repaint() const noexcept { return repaint_; }
  void Repaint(bool repaint) noexcept { repaint_ = repaint; }
  const std::string& TitleText() const noexcept { return state_.title; }
  void TitleText(std::string_view text);

  // ----- the data grid
  void SetSize(int32_t rowLabelCount, int32_t columnLabelCount, int32_t rows, int32_t columns);
  int32_t RowCount() const noexcept { return state_.rows; }
  void RowCount(int32_t rows);
  int32_t ColumnCount() const noexcept { return state_.columns; }
  void ColumnCount(int32_t columns);
  int32_t RowLabelCount() const noexcept { return state_.rowLabelCount; }
  void RowLabelCount(int32_t levels);
  int32_t ColumnLabelCount() const noexcept { return state_.columnLabelCount; }
  void ColumnLabelCount(int32_t levels);
  const std::string& RowLabel(int32_t row, int32_t level) const;
  void RowLabel(int32_t row, int32_t level, std::string_view text);
  const std::string& ColumnLabel(int32_t column, int32_t level) const;
  void ColumnLabel(int32_t column, int32_t level, std::string_view text);
  ChartPoint Data(int32_t row, int32_t column) const;
  void SetData(int32_t row, int32_t column, double value, bool empty);

  // ----- parts, axes, series
  ChartPartLook& Part(int32_t part);
  const ChartPartLook& Part(int32_t part) const;
  ChartAxis& Axis(int32_t axisId);
  const ChartAxis& Axis(int32_t axisId) const;
  // What an axis shows (the driver names it from the variables on it); not
  // part of the saved state: the driver names the axes again when it fills.
  const std::string& AxisTitle(int32_t axisId) const;
  void AxisTitle(int32_t axisId, std::string_view title);
  // One per column.
  ChartSeriesLook& Series(int32_t index);
  const ChartSeriesLook& Series(int32_t index) const;
  int32_t PartSelection(int32_t part) const;
  void SelectPart(int32_t part, int32_t value);

  // ----- properties by dispatch identifier and by name
  runtime::Variant GetProperty(int32_t dispId) const;
  void SetProperty(int32_t dispId, const runtime::Variant& value);
  runtime::Variant GetProperty(std::string_view name) const;
  void SetProperty(std::string_view name, const runtime::Variant& value);
  // The identifier of a property name in any letter case; -1 when unknown.
  static int32_t DispIdOf(std::string_view name);

  // ----- events, in the order handlers were added
  void OnMouseUp(MouseUpEvent handler) { mouseUp_.push_back(std::move(handler)); }
  void OnSeriesSelected(SeriesSelectedEvent handler) { seriesSelected_.push_back(std::move(handler)); }
  void OnPointSelected(PointSelectedEvent handler) { pointSelected_.push_back(std::move(handler)); }
  void OnAxisSelected(AxisSelectedEvent handler) { axisSelected_.push_back(std::move(handler)); }
  void OnApplyChanges(NotifyEvent handler) { applyChanges_.push_back(std::move(handler)); }
  void OnChartUpdated(NotifyEvent handler) { chartUpdated_.push_back(std::move(handler)); }
  void FireMouseUp(int32_t button, int32_t shift, int32_t x, int32_t y);
  void FireSeriesSelected(int32_t series, int32_t mouseFlags);
  void FirePointSelected(int32_t series, int32_t point, int32_t mouseFlags);
  void FireAxisSelected(int32_t axisId, int32_t mouseFlags);

  // ----- the operations the panel's commands use
  // The grid as text: a header line of the column labels (levels joined by
  // a blank) after one empty cell per row-label level, then one line per row
  // of its labels and values (empty points as empty cells); tabs between
  // cells, CR LF after each line.
  std::string GridText() const;
  // The text and, with a renderer, the picture go to the window system's
  // clipboard.
  void EditCopy();
  void PrintChart();
  void PrintSetup();
  // Asks the host for a chart type and takes it; false when the user
  // cancels.
  bool Wizard();
  ChartSettings Settings() const;
  void ApplySettings(const ChartSettings& settings);
  // Hands `settings` (what a designer window edited, or the chart's own) to
  // the host's designer and applies what it gives back; Cancel keeps the chart.
  bool Designer(const ChartSettings& settings);
  bool Designer() { return Designer(Settings()); }

  void Renderer(std::shared_ptr<const ChartPictureRenderer> renderer) { renderer_ = std::move(renderer); }
  const std::shared_ptr<const ChartPictureRenderer>& Renderer() const noexcept { return renderer_; }
  // A host of the caller's, or the recording default.
  void Host(std::shared_ptr<ChartHost> host);
  ChartHost& Host() const { return *host_; }

  // ----- the whole state (type, looks, axes, series, grid) as bytes; the
  // format is in doc/chart-state.md. LoadState refuses anything it cannot
  // read whole with errBadChartState and then keeps the chart as it was.
  std::string SaveState() const;
  void LoadState(std::string_view block);

private:
  std::array<std::string, 3> axisTitles_;
  struct State {
    int32_t type = chLine2D;
    bool stacking = false;
    std::string title;
    std::array<ChartPartLook, kChartPartCount> parts;
    std::array<ChartAxis, 3> axes;
    std::vector<ChartSeriesLook> series;
    int32_t rowLabelCount = 1;
    int32_t columnLabelCount = 1;
    int32_t rows = 0;
    int32_t columns = 0;
    std::vector<std::string> rowLabels;     // [row * rowLabelCount + level]
    std::vector<std::string> columnLabels;  // [column * columnLabelCount + level]
    std::vector<ChartPoint> points;         // [row * columns + column]
  };

  static State ParseState(std::string_view block);
  void ChartUpdated();
  size_t PointIndex(int32_t row, int32_t column, const char* member) const;

  State state_;
  bool repaint_ = true;
  int32_t row_ = 1;
  int32_t column_ = 1;
  int32_t rowLabelIndex_ = 1;
  int32_t columnLabelIndex_ = 1;
  int32_t seriesColumn_ = 1;
  std::array<int32_t, kSelectablePartCount> selection_{};
  std::shared_ptr<const ChartPictureRenderer> renderer_;
  std::shared_ptr<ChartHost> host_;
  std::vector<MouseUpEvent> mouseUp_;
  std::vector<SeriesSelectedEvent> seriesSelected_;
  std::vector<PointSelectedEvent> pointSelected_;
  std::vector<AxisSelectedEvent> axisSelected_;
  std::vector<NotifyEvent> applyChanges_;
  std::vector<NotifyEvent> chartUpdated_;
};

}  // namespace plotpanel
