/*
 * Holds the chart as a model: a grid of points with levels of row and column labels, plus the look
 * of its parts, axes and series. Callers reach it through typed methods or through numbered and
 * named properties, which work on a current row, column and label level. Both ways end in the same
 * range checks, which raise a platform error naming the member. What is saved and loaded as a
 * block sits in state_; cursors, selections and axis titles are kept beside it. Printing and the
 * two settings dialogs go through a replaceable host, and listeners hear of changes through
 * handler lists.
 */
#include "plotpanel/chart_surface.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

constexpr const char* kSource = "plotpanel.ChartSurface";

// Never returns, so the code after a failed check may index without a second test. The error's
// source is the class name with the member, such as plotpanel.ChartSurface.Row.
[[noreturn]] void Invalid(const char* member) {
  runtime::RaisePlatformError(runtime::errInvalidPropertyValue, std::string(kSource) + "." + member);
}

// Both ends are included. The 64-bit parameters let sizes and products be compared before they are
// narrowed. With a count of 0 as the upper end, index 1 is already refused, so an empty chart has
// no valid row or column.
void CheckIn(int64_t value, int64_t low, int64_t high, const char* member) {
  if (value < low || value > high) Invalid(member);
}

struct PropertyName {
  std::string_view name;
  int32_t dispId;
};

// The table is searched from start to end, so its order is free; a property also needs its case in
// GetProperty and SetProperty.
constexpr PropertyName kProperties[] = {
    {"chartType", dispChartType},
    {"Column", dispColumn},
    {"ColumnCount", dispColumnCount},
    {"ColumnLabel", dispColumnLabel},
    {"ColumnLabelCount", dispColumnLabelCount},
    {"ColumnLabelIndex", dispColumnLabelIndex},
    {"Data", dispData},
    {"Repaint", dispRepaint},
    {"Row", dispRow},
    {"RowCount", dispRowCount},
    {"RowLabel", dispRowLabel},
    {"RowLabelCount", dispRowLabelCount},
    {"RowLabelIndex", dispRowLabelIndex},
    {"SeriesColumn", dispSeriesColumn},
    {"Stacking", dispStacking},
};

// Copies the overlap of a grid of `oldCount` items per line into one of
// `newCount` per line.
template <class T>
std::vector<T> Regrid(const std::vector<T>& items, int32_t oldLines, int32_t oldPerLine, int32_t newLines,
                      int32_t newPerLine) {
  // Starts with default items, so whatever lies outside the overlap comes out blank. Items keep
  // their line and position while their index moves: going from 3 to 2 per line, the first item of
  // the second line moves from index 3 to index 2.
  std::vector<T> result(static_cast<size_t>(newLines) * static_cast<size_t>(newPerLine));
  const int32_t lines = std::min(oldLines, newLines);
  const int32_t perLine = std::min(oldPerLine, newPerLine);
  for (int32_t line = 0; line < lines; ++line) {
    for (int32_t k = 0; k < perLine; ++k) {
      result[static_cast<size_t>(line) * static_cast<size_t>(newPerLine) + static_cast<size_t>(k)] =
          items[static_cast<size_t>(line) * static_cast<size_t>(oldPerLine) + static_cast<size_t>(k)];
    }
  }
  return result;
}

}  // namespace

// A host is present from the start, and Host() never stores an empty one, so the methods below use
// host_ without a check.
ChartSurface::ChartSurface() : host_(std::make_shared<RecordingChartHost>()) {}

ChartSurface::~ChartSurface() = default;

void ChartSurface::chartType(int32_t type) {
  // The check takes the type numbers as one unbroken range from chBar3D to chLine2D.
  CheckIn(type, chBar3D, chLine2D, "chartType");
  state_.type = type;
}

void ChartSurface::TitleText(std::string_view text) {
  CheckIn(static_cast<int64_t>(text.size()), 0, kMaxChartText, "TitleText");
  state_.title = std::string(text);
}

// The single place where the grid changes size. All limits are checked before anything is touched,
// so a refused size leaves the chart as it was. Labels and points that fit the new size keep their
// place, the rest is dropped. References to labels or series looks taken earlier must not be used
// afterwards.
void ChartSurface::SetSize(int32_t rowLabelCount, int32_t columnLabelCount, int32_t rows, int32_t columns) {
  CheckIn(rowLabelCount, 0, kMaxLabelLevels, "SetSize");
  CheckIn(columnLabelCount, 0, kMaxLabelLevels, "SetSize");
  CheckIn(rows, 0, kMaxChartRows, "SetSize");
  CheckIn(columns, 0, kMaxChartColumns, "SetSize");
  // The product is formed in 64 bits; rows and columns may each be within their limits and still
  // exceed the limit on points together.
  CheckIn(int64_t{rows} * columns, 0, kMaxChartPoints, "SetSize");
  State& s = state_;
  // Regrid needs the old counts to find the items, so the counts in the state are replaced only
  // after all three grids have been rebuilt.
  s.rowLabels = Regrid(s.rowLabels, s.rows, s.rowLabelCount, rows, rowLabelCount);
  s.columnLabels = Regrid(s.columnLabels, s.columns, s.columnLabelCount, columns, columnLabelCount);
  s.points = Regrid(s.points, s.rows, s.columns, rows, columns);
  s.series.resize(static_cast<size_t>(columns));
  s.rowLabelCount = rowLabelCount;
  s.columnLabelCount = columnLabelCount;
  s.rows = rows;
  s.columns = columns;
}

// Each of these four setters changes one count and passes the others on as they are, so the common
// limits and the keeping of contents apply to them too.
void ChartSurface::RowCount(int32_t rows) { SetSize(state_.rowLabelCount, state_.columnLabelCount, rows, state_.columns); }
void ChartSurface::ColumnCount(int32_t columns) {
  SetSize(state_.rowLabelCount, state_.columnLabelCount, state_.rows, columns);
}
void ChartSurface::RowLabelCount(int32_t levels) {
  SetSize(levels, state_.columnLabelCount, state_.rows, state_.columns);
}
void ChartSurface::ColumnLabelCount(int32_t levels) {
  SetSize(state_.rowLabelCount, levels, state_.rows, state_.columns);
}

// Rows and levels count from 1, and the labels of a row lie next to each other: with 2 levels, row
// 2 level 1 is at index 1 * 2 + 0 = 2.
const std::string& ChartSurface::RowLabel(int32_t row, int32_t level) const {
  CheckIn(row, 1, state_.rows, "RowLabel");
  CheckIn(level, 1, state_.rowLabelCount, "RowLabel");
  return state_.rowLabels[static_cast<size_t>(row - 1) * static_cast<size_t>(state_.rowLabelCount) +
                          static_cast<size_t>(level - 1)];
}

void ChartSurface::RowLabel(int32_t row, int32_t level, std::string_view text) {
  CheckIn(static_cast<int64_t>(text.size()), 0, kMaxChartText, "RowLabel");
  // Uses the reading overload for its index checks and takes the const off again, which is allowed
  // because this method runs on a non-const chart. Part, Axis and Series do the same.
  const_cast<std::string&>(std::as_const(*this).RowLabel(row, level)) = std::string(text);
}

const std::string& ChartSurface::ColumnLabel(int32_t column, int32_t level) const {
  CheckIn(column, 1, state_.columns, "ColumnLabel");
  CheckIn(level, 1, state_.columnLabelCount, "ColumnLabel");
  return state_.columnLabels[static_cast<size_t>(column - 1) * static_cast<size_t>(state_.columnLabelCount) +
                             static_cast<size_t>(level - 1)];
}

void ChartSurface::ColumnLabel(int32_t column, int32_t level, std::string_view text) {
  CheckIn(static_cast<int64_t>(text.size()), 0, kMaxChartText, "ColumnLabel");
  const_cast<std::string&>(std::as_const(*this).ColumnLabel(column, level)) = std::string(text);
}

// Points lie row by row: in a chart of 4 columns, row 2 column 3 is at index 1 * 4 + 2 = 6. The
// member name only serves the error's source.
size_t ChartSurface::PointIndex(int32_t row, int32_t column, const char* member) const {
  CheckIn(row, 1, state_.rows, member);
  CheckIn(column, 1, state_.columns, member);
  return static_cast<size_t>(row - 1) * static_cast<size_t>(state_.columns) + static_cast<size_t>(column - 1);
}

ChartPoint ChartSurface::Data(int32_t row, int32_t column) const { return state_.points[PointIndex(row, column, "Data")]; }

void ChartSurface::SetData(int32_t row, int32_t column, double value, bool empty) {
  // The empty flag decides whether a point counts as missing, so a stored 0 that is not empty
  // remains a real value.
  state_.points[PointIndex(row, column, "Data")] = ChartPoint{value, empty};
}

// Hands out the stored look itself, so a caller's changes take effect without a setter and without
// a ChartUpdated call.
ChartPartLook& ChartSurface::Part(int32_t part) {
  return const_cast<ChartPartLook&>(std::as_const(*this).Part(part));
}

const ChartPartLook& ChartSurface::Part(int32_t part) const {
  // Parts count from 0, unlike rows, columns and series.
  CheckIn(part, 0, kChartPartCount - 1, "Part");
  return state_.parts[static_cast<size_t>(part)];
}

ChartAxis& ChartSurface::Axis(int32_t axisId) { return const_cast<ChartAxis&>(std::as_const(*this).Axis(axisId)); }

const ChartAxis& ChartSurface::Axis(int32_t axisId) const {
  CheckIn(axisId, axCategory, axSecondValue, "Axis");
  // The axis number is used directly as the index, so the axis constants have to match the order
  // of the array.
  return state_.axes[static_cast<size_t>(axisId)];
}

const std::string& ChartSurface::AxisTitle(int32_t axisId) const {
  CheckIn(axisId, axCategory, axSecondValue, "AxisTitle");
  // Axis titles are not part of state_, so loading a state leaves them alone.
  return axisTitles_[static_cast<size_t>(axisId)];
}

void ChartSurface::AxisTitle(int32_t axisId, std::string_view title) {
  CheckIn(axisId, axCategory, axSecondValue, "AxisTitle");
  axisTitles_[static_cast<size_t>(axisId)] = std::string(title);
}

ChartSeriesLook& ChartSurface::Series(int32_t index) {
  return const_cast<ChartSeriesLook&>(std::as_const(*this).Series(index));
}

const ChartSeriesLook& ChartSurface::Series(int32_t index) const {
  CheckIn(index, 1, state_.columns, "Series");
  return state_.series[static_cast<size_t>(index - 1)];
}

int32_t ChartSurface::PartSelection(int32_t part) const {
  CheckIn(part, 0, kSelectablePartCount - 1, "PartSelection");
  return selection_[static_cast<size_t>(part)];
}

void ChartSurface::SelectPart(int32_t part, int32_t value) {
  CheckIn(part, 0, kSelectablePartCount - 1, "SelectPart");
  // The part is checked, the value is stored as given. Like the axis titles, selections lie
  // outside the loaded state.
  selection_[static_cast<size_t>(part)] = value;
}

// Labels and data are read at the current row, column and label level. These cursors are checked
// here, on use, so a cursor left outside the grid raises the error of the label or data access.
runtime::Variant ChartSurface::GetProperty(int32_t dispId) const {
  switch (dispId) {
    case dispChartType: return state_.type;
    case dispColumn: return column_;
    case dispColumnCount: return state_.columns;
    case dispColumnLabel: return ColumnLabel(column_, columnLabelIndex_);
    case dispColumnLabelCount: return state_.columnLabelCount;
    case dispColumnLabelIndex: return columnLabelIndex_;
    case dispData: {
      const ChartPoint point = Data(row_, column_);
      // A missing point is returned as an empty Variant, which keeps it apart from a point with
      // the value 0.
      return point.Empty ? runtime::Variant() : runtime::Variant(point.Value);
    }
    case dispRepaint: return repaint_;
    case dispRow: return row_;
    case dispRowCount: return state_.rows;
    case dispRowLabel: return RowLabel(row_, rowLabelIndex_);
    case dispRowLabelCount: return state_.rowLabelCount;
    case dispRowLabelIndex: return rowLabelIndex_;
    case dispSeriesColumn: return seriesColumn_;
    case dispStacking: return state_.stacking;
    default: runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + ".GetProperty");
  }
}

// Size, type, label and data values pass through the typed setters and their checks. The cursors
// are stored unchecked: row 5 is accepted in a chart of 3 rows, and the next Data access raises
// the error. No ChartUpdated call is made.
void ChartSurface::SetProperty(int32_t dispId, const runtime::Variant& value) {
  switch (dispId) {
    case dispChartType: chartType(runtime::CLng(value)); return;
    case dispColumn: column_ = runtime::CLng(value); return;
    case dispColumnCount: ColumnCount(runtime::CLng(value)); return;
    case dispColumnLabel: ColumnLabel(column_, columnLabelIndex_, runtime::CStr(value)); return;
    case dispColumnLabelCount: ColumnLabelCount(runtime::CLng(value)); return;
    case dispColumnLabelIndex: columnLabelIndex_ = runtime::CLng(value); return;
    case dispData: {
      // Empty, Null and an empty string all mark the point as missing and skip the number
      // conversion; any other text has to convert.
      const bool empty = value.IsEmpty() || value.IsNull() || (value.Type() == runtime::vbString && runtime::CStr(value).empty());
      SetData(row_, column_, empty ? 0.0 : runtime::CDbl(value), empty);
      return;
    }
    case dispRepaint: repaint_ = runtime::CBool(value); return;
    case dispRow: row_ = runtime::CLng(value); return;
    case dispRowCount: RowCount(runtime::CLng(value)); return;
    case dispRowLabel: RowLabel(row_, rowLabelIndex_, runtime::CStr(value)); return;
    case dispRowLabelCount: RowLabelCount(runtime::CLng(value)); return;
    case dispRowLabelIndex: rowLabelIndex_ = runtime::CLng(value); return;
    case dispSeriesColumn: seriesColumn_ = runtime::CLng(value); return;
    case dispStacking: state_.stacking = runtime::CBool(value); return;
    // Names that DispIdOf does not know arrive here as -1 and end in this error.
    default: runtime::RaisePlatformError(runtime::errMemberNotSupported, std::string(kSource) + ".SetProperty");
  }
}

// Letter case is ignored, so "rowcount" finds RowCount. An unknown name gives -1, which matches no
// property.
int32_t ChartSurface::DispIdOf(std::string_view name) {
  for (const PropertyName& property : kProperties) {
    if (runtime::EqualsIgnoreCase(property.name, name)) return property.dispId;
  }
  return -1;
}

runtime::Variant ChartSurface::GetProperty(std::string_view name) const { return GetProperty(DispIdOf(name)); }

void ChartSurface::SetProperty(std::string_view name, const runtime::Variant& value) {
  SetProperty(DispIdOf(name), value);
}

void ChartSurface::FireMouseUp(int32_t button, int32_t shift, int32_t x, int32_t y) {
  // Handlers run one after the other inside this call; if one throws, the rest are not called and
  // the error reaches whoever fired the event. The other events work the same way.
  for (const auto& handler : mouseUp_) handler(button, shift, x, y);
}

void ChartSurface::FireSeriesSelected(int32_t series, int32_t mouseFlags) {
  for (const auto& handler : seriesSelected_) handler(series, mouseFlags);
}

void ChartSurface::FirePointSelected(int32_t series, int32_t point, int32_t mouseFlags) {
  for (const auto& handler : pointSelected_) handler(series, point, mouseFlags);
}

void ChartSurface::FireAxisSelected(int32_t axisId, int32_t mouseFlags) {
  for (const auto& handler : axisSelected_) handler(axisId, mouseFlags);
}

void ChartSurface::ChartUpdated() {
  for (const auto& handler : chartUpdated_) handler();
}

// Builds tab-separated lines with a header on top. One label level, columns A and B and a row x
// holding 1 and a missing point give a header of tab, A, tab, B and a line of x, tab, 1, tab.
std::string ChartSurface::GridText() const {
  const State& s = state_;
  std::string text;
  // One tab per row label level moves the column headings over their data.
  for (int32_t level = 0; level < s.rowLabelCount; ++level) text += "\t";
  for (int32_t column = 1; column <= s.columns; ++column) {
    if (column > 1) text += "\t";
    for (int32_t level = 1; level <= s.columnLabelCount; ++level) {
      if (level > 1) text += " ";
      text += ColumnLabel(column, level);
    }
  }
  text += "\r\n";
  for (int32_t row = 1; row <= s.rows; ++row) {
    for (int32_t level = 1; level <= s.rowLabelCount; ++level) text += RowLabel(row, level) + "\t";
    for (int32_t column = 1; column <= s.columns; ++column) {
      if (column > 1) text += "\t";
      const ChartPoint point = Data(row, column);
      // A missing point adds no text but keeps its tab, so later columns stay in place.
      if (!point.Empty) text += runtime::GeneralNumber(point.Value);
    }
    text += "\r\n";
  }
  return text;
}

void ChartSurface::EditCopy() {
  std::string picture;
  // Without a renderer the picture stays empty, and the grid text still goes to the clipboard.
  if (renderer_) picture = renderer_->RenderPng(*this, 640, 480);
  runtime::ui::CurrentWindowSystem().GetClipboard().SetContents(GridText(), picture);
}

void ChartSurface::PrintChart() {
  host_->Print({ChartPrintRequest::Kind::Print, state_.title, state_.rows, state_.columns});
}

void ChartSurface::PrintSetup() {
  host_->Print({ChartPrintRequest::Kind::Setup, state_.title, state_.rows, state_.columns});
}

std::optional<int32_t> ChartHost::AskChartType(int32_t current) {
  // The offset keeps the type answers apart from the dialog's own codes such as vbCancel; answer
  // 101 stands for type 1.
  constexpr int32_t kFirstType = 100;
  runtime::ui::Dialog dialog;
  dialog.Title = "Chart wizard";
  dialog.Text = "Chart type";
  dialog.Buttons = {{"3D bar", kFirstType + chBar3D},
                    {"2D bar", kFirstType + chBar2D},
                    {"3D line", kFirstType + chLine3D},
                    {"2D line", kFirstType + chLine2D},
                    {"Cancel", runtime::ui::vbCancel}};
  // The type number serves as a button index here, so the buttons must stay in the order of the
  // type numbers, with Cancel last at index 4.
  dialog.DefaultButton = current;
  dialog.CancelButton = 4;
  const int32_t answer = runtime::ui::CurrentPresenter().Show(dialog);
  // Any answer outside the four type buttons counts as cancelled.
  if (answer < kFirstType + chBar3D || answer > kFirstType + chLine2D) return std::nullopt;
  return answer - kFirstType;
}

// The box only displays the settings: OK returns them unchanged, any other answer returns nothing.
std::optional<ChartSettings> ChartHost::EditSettings(const ChartSettings& settings) {
  runtime::ui::Dialog dialog =
      runtime::ui::MessageBoxDialog("Chart type: " + std::to_string(settings.ChartType) + "\r\nTitle: " + settings.Title,
                                    runtime::ui::vbOKCancel, "Chart designer");
  if (runtime::ui::CurrentPresenter().Show(dialog) != runtime::ui::vbOK) return std::nullopt;
  return settings;
}

bool ChartSurface::Wizard() {
  const std::optional<int32_t> type = host_->AskChartType(state_.type);
  // The host can be replaced, so its answer is checked again; a type out of range is treated like
  // a cancel and raises no error.
  if (!type || *type < chBar3D || *type > chLine2D) return false;
  state_.type = *type;
  ChartUpdated();
  return true;
}

ChartSettings ChartSurface::Settings() const { return {state_.type, state_.title}; }

void ChartSurface::ApplySettings(const ChartSettings& settings) {
  chartType(settings.ChartType);
  TitleText(settings.Title);
}

// Starts from the settings the caller passes, not from the chart's own. The result is applied
// first, then the apply handlers run and ChartUpdated comes last, so both groups of listeners find
// the new values. A cancel changes nothing and calls nobody.
bool ChartSurface::Designer(const ChartSettings& settings) {
  const std::optional<ChartSettings> edited = host_->EditSettings(settings);
  if (!edited) return false;
  ApplySettings(*edited);
  for (const auto& handler : applyChanges_) handler();
  ChartUpdated();
  return true;
}

void ChartSurface::Host(std::shared_ptr<ChartHost> host) {
  // An empty pointer brings back a recording host, so host_ can always be called.
  host_ = host ? std::move(host) : std::make_shared<RecordingChartHost>();
}

void ChartSurface::LoadState(std::string_view block) {
  // The block is parsed into a separate state first. If that raises, the chart keeps its old state
  // and no listener is called.
  State loaded = ParseState(block);
  state_ = std::move(loaded);
  ChartUpdated();
}

}  // namespace plotpanel
