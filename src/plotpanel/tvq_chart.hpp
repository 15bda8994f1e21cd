// The chart control's panel as a model: it holds the row table, the X and Y
// variable lists, the navigation grid, the current chart driver, the chart,
// the data grid, the tool bar, the two popup menus and the status bar, and
// carries the data members, settings and saved reports of the control. The
// Qt side shows it; tests drive it directly.
//
//   TVQChart panel;
//   panel.CreateWnd();                        // what the host's show does
//   panel.BeginColumnUpdate();
//   panel.DataColumnAdd("Cell", "Cell", ftString, 20, gfNA, gfNA, "", true, gaNA, 1);
//   panel.DataColumnAdd("Calls", "Calls", ftInteger, 0, gfSum, gfSum, "0", true, gaY1, 0);
//   panel.EndColumnUpdate();
//   panel.DataAddColumnOrder("Cell;Calls", ";");
//   panel.BeginUpdate();
//   panel.DataAddRowData("cell 1;12", ";");
//   panel.EndUpdate();                        // navigation, chart and table
//
// Row text is read with fixed forms ("yyyy-mm-dd", "hh:mm:ss", "." as the
// decimal point) whatever the regional settings say. A row that does not
// convert raises errDatatypeMissmatch and is not stored.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/chart_surface.hpp"
#include "plotpanel/data_grid.hpp"
#include "plotpanel/enumerations.hpp"
#include "plotpanel/panel_properties.hpp"
#include "plotpanel/tdrv_lifa_chart.hpp"
#include "plotpanel/tfm_data_properties.hpp"
#include "plotpanel/tool_button.hpp"
#include "plotpanel/trx_memory_data_vq.hpp"
#include "plotpanel/tvq_chart_nav_comp.hpp"
#include "plotpanel/tvq_scroll_bar.hpp"
#include "plotpanel/tvq_x_var_obj.hpp"
#include "plotpanel/tvq_y_var_obj.hpp"
#include "runtime/com_error.hpp"

namespace plotpanel {

// "Datatype missmatch on column <FIELD>"
constexpr int32_t errDatatypeMissmatch = runtime::ComNumber(4301);
// A saved report holds a value XML cannot carry.
constexpr int32_t errReportValue = runtime::ComNumber(4302);

// The platform's scroll bar thickness, pixels.
constexpr int32_t kScrollBarThickness = 16;

// The command slots of the tool buttons.
enum ToolSlot : int32_t {
  tsViewChart = 0,
  tsViewTabular = 1,
  tsSep2 = 2,
  tsPrint = 3,
  tsPrintSetup = 4,
  tsPrintPreview = 5,
  tsSep6 = 6,
  tsProperties = 7,
  tsSep8 = 8,
  tsChartWizard = 9,
  tsDesigner = 10,
  tsSep11 = 11,
  tsUpEntity = 12,
  tsDownEntity = 13,
  tsLeftTime = 14,   // down a time level
  tsRightTime = 15,  // up a time level
  tsSep16 = 16,
  tsAutoWidth = 17,
  tsCollapse = 18,
  tsExpand = 19,
  tsGrouping = 20,
  tsFilter = 21,
  tsSummary = 22,
  tsSep23 = 23,
  tsStatusBar = 24,
  tsHelp = 25,
};
constexpr int32_t kToolSlotCount = 26;

enum class ControlAlign { None, Top, Bottom, Left, Right, Client };

// Anchors of a control that is not aligned.
enum ControlAnchor : uint8_t {
  akLeft = 1,
  akTop = 2,
  akRight = 4,
  akBottom = 8,
};

// Where a child of the panel or the chart area sits, in pixels.
struct ControlLayout {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  ControlAlign Align = ControlAlign::None;
  uint8_t Anchors = akLeft | akTop;
  bool Visible = true;

  bool operator==(const ControlLayout&) const = default;
};

// One item of a popup menu.
struct PanelMenuItem {
  std::string Caption;  // "-" for a separator
  std::string ImageName;
  bool Visible = true;
  std::function<void()> OnClick;
};

struct StatusPanel {
  int32_t Width = 0;  // 0: the platform's default
  std::string Text;
};

// One entry of the column order of the row texts.
struct rAddDataColumnsOrder {
  std::string Name;
  int32_t Position = 0;  // 1-based place in the row text
  int32_t Field = -1;    // the row table's field number; -1 for none
};

class TVQChart {
public:
  TVQChart();
  ~TVQChart();
  TVQChart(const TVQChart&) = delete;
  TVQChart& operator=(const TVQChart&) = delete;

  // Builds every child; the host calls it when it shows the control.
  void CreateWnd();
  bool WindowCreated() const noexcept { return windowCreated_; }

  // ----- data interface
  bool DataColumnsClear();
  bool BeginColumnUpdate();
  bool DataColumnAdd(std::string_view columnName, std::string_view displayLabel, int32_t fieldType, int32_t length,
                     int32_t netFunction, int32_t timeFunction, std::string_view format, bool visible, int32_t axis,
                     int32_t order);
  bool EndColumnUpdate();
  bool DataAddColumnOrder(std::string_view columns, std::string_view sep);
  // Waits, running the thread's event loop, at most 10 s for the window.
  bool BeginUpdate();
  bool DataAddRow();
  bool DataSetValue(std::string_view columnName, const runtime::Variant& value);
  bool DataPost();
  // One row from text; raises on a value that does not convert (the row is
  // cancelled) and with errNotEditing when the table has no row key.
  bool DataAddRowData(std::string_view dataString, std::string_view sep);
  bool DataClear();
  int32_t DataColumnCount() const;
  bool EndUpdate();
  bool InUpdate() const noexcept { return inUpdate_; }
  bool InColumnUpdate() const noexcept { return inColumnUpdate_; }
  const std::vector<rAddDataColumnsOrder>& ColumnOrder() const noexcept { return columnOrder_; }

  // ----- settings
  TxRVqView View() const noexcept { return view_; }
  void View(int32_t view);
  TxRVqChartMode ChartMode() const noexcept { return chartMode_; }
  void ChartMode(int32_t mode);
  bool Grouping() const noexcept { return grouping_; }
  void Grouping(bool grouping);
  const std::string& GroupBy() const noexcept { return groupBy_; }
  void GroupBy(std::string_view groupBy);
  bool Sorting() const noexcept { return sorting_; }
  void Sorting(bool sorting) noexcept { sorting_ = sorting; }
  const std::string& SortBy() const noexcept { return sortBy_; }
  void SortBy(std::string_view sortBy);
  int16_t VisibleObservation() const noexcept { return visibleObservation_; }
  void VisibleObservation(int16_t count);
  int16_t VisibleObjects() const noexcept { return visibleObjects_; }
  void VisibleObjects(int16_t count);
  bool VariableGraphSort() const noexcept { return variableGraphSort_; }
  void VariableGraphSort(bool on);
  bool Swappable() const noexcept { return swappable_; }
  void Swappable(bool swappable);
  TxRVqRunMode RunMode() const noexcept { return runMode_; }
  void RunMode(int32_t runMode);
  bool GridFilter() const noexcept { return gridFilter_; }
  void GridFilter(bool on);
  bool GridGrouping() const noexcept { return gridGrouping_; }
  void GridGrouping(bool on);
  bool GridSummary() const noexcept { return gridSummary_; }
  void GridSummary(bool on);
  bool GridAutoWidth() const noexcept { return gridAutoWidth_; }
  void GridAutoWidth(bool on);
  bool StatusBar() const noexcept { return statusBar_; }
  void StatusBar(bool shown);
  // The recorded grid group columns, ";"-joined; setting splits it.
  const std::string& GridLayoutUsed() const noexcept { return gridLayoutUsed_; }
  void GridLayoutUsed(std::string_view layout);
  const std::vector<std::string>& GridGroupColumns() const noexcept { return gridGroupColumns_; }

  static std::string FileVersion() { return "0.1.0.28"; }
  static std::string CurrentChartInstallType();

  // ----- saved reports
  bool GetReportXML(bool withData, std::string& reportData);
  bool SetReportXML(std::string_view reportData);

  // ----- the panel's window
  PanelProperties& Properties() noexcept { return properties_; }
  const PanelProperties& Properties() const noexcept { return properties_; }
  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  // What the host's resize does: asks OnCanResize (which may refuse or alter
  // the size), lets OnConstrainedResize set limits (0: none) and applies
  // them, lays the panel out at the size and tells OnResize. False when the
  // size was refused.
  bool ChangeBounds(int32_t width, int32_t height);
  // A click and a double click on the panel.
  void Click();
  void DblClick();
  using CanResizeEvent = std::function<void(int32_t& newWidth, int32_t& newHeight, bool& resize)>;
  using ConstrainedResizeEvent =
      std::function<void(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight)>;
  CanResizeEvent OnCanResize;
  ConstrainedResizeEvent OnConstrainedResize;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnResize;

  // ----- layout and input
  void SetBounds(int32_t width, int32_t height);
  void ArrangeScrollBars();
  // The application's shortcut handler: true when the key was handled.
  bool IsShortCut(int32_t key, int32_t shift);
  void ChartMouseUp(int32_t button, int32_t shift, int32_t x, int32_t y);
  void GridMouseUp(int32_t button, int32_t shift, int32_t x, int32_t y);

  // ----- children, for the view and for tests
  ChartSurface& Chart() const { return *chart_; }
  const std::shared_ptr<ChartSurface>& ChartPtr() const noexcept { return chart_; }
  DataGrid& Grid() const { return *grid_; }
  TRxMemoryDataVQ& RowTable() const { return *rowTable_; }
  const std::shared_ptr<TRxMemoryDataVQ>& ShownTable() const noexcept { return shownTable_; }
  TVqXVarObj& XVars() const { return *xVars_; }
  TVqYVarObj& YVars() const { return *yVars_; }
  TVqChartNavComp& NavComp() const { return *navComp_; }
  TDrvLifaChart* Driver() const noexcept { return driver_.get(); }
  TVqScrollBar& HorzBar() const { return *horzBar_; }
  TVqScrollBar& VertBar() const { return *vertBar_; }
  const std::vector<std::shared_ptr<TLifaGraphGroupVar>>& GroupVars() const noexcept { return groupVars_; }
  const std::vector<std::shared_ptr<TLifaGraphSortVar>>& SortVars() const noexcept { return sortVars_; }
  ToolButton& Button(int32_t slot) const { return *buttons_.at(static_cast<size_t>(slot)); }
  // The tool bar's buttons left to right.
  const std::vector<std::shared_ptr<ToolButton>>& ToolBar() const noexcept { return toolBar_; }
  std::vector<PanelMenuItem>& ChartMenu() noexcept { return chartMenu_; }
  std::vector<PanelMenuItem>& TableMenu() noexcept { return tableMenu_; }
  const std::array<StatusPanel, 3>& StatusPanels() const noexcept { return statusPanels_; }
  const ControlLayout& ChartArea() const noexcept { return chartArea_; }
  const ControlLayout& ChartLayout() const noexcept { return chartLayout_; }
  const ControlLayout& HorzBarLayout() const noexcept { return horzLayout_; }
  const ControlLayout& VertBarLayout() const noexcept { return vertLayout_; }
  const ControlLayout& SplitterLayout() const noexcept { return splitter_; }
  const ControlLayout& GridLayout() const noexcept { return gridLayout_; }
  bool ChartTypeLowered() const noexcept { return chartTypeLowered_; }

  // The settings dialog: made by the first "Properties", then kept (hidden
  // when closed) until the panel goes; nothing before.
  TfmDataProperties* PropertiesForm() const noexcept { return propertiesForm_.get(); }
  // The measures' functions changed: every navigation cell aggregates anew,
  // and the current one is shown again at the next EndUpdate.
  void AggregationChanged();

private:
  void BuildToolBar();
  void BuildMenus();
  void NewDriver();
  void ConnectDriver();
  void ShowCell(const TVqChartNavComp::Cell& cell);
  void RefreshTexts();
  void ApplySingleRowRule();
  void RebuildGridColumns();
  // The table view of view gwBoth: every field of the row table, read-only.
  void BindGridToRowTable();
  // Each measure's column shows its values in the measure's format.
  void ApplyMeasureFormats();
  void Regroup();
  void RecordGridGroups();
  void ShowMenu(std::vector<PanelMenuItem>& menu);
  void SetButtonsOfView();
  void PrintAction(int32_t slot);
  void DesignerAction();
  void WizardAction();
  void PropertiesAction();
  void HelpAction();
  void AboutAction();
  void ShowSelectedData(int32_t series, int32_t point, int32_t mouseFlags);
  void ApplyReport(std::string_view reportData);
  void AddBuiltinColumns();

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  bool windowCreated_ = false;
  std::shared_ptr<TVqYVarObj> yVars_;
  std::shared_ptr<TVqXVarObj> xVars_;
  std::shared_ptr<ChartSurface> chart_;
  std::shared_ptr<DataGrid> grid_;
  std::shared_ptr<TRxMemoryDataVQ> rowTable_;
  std::shared_ptr<TRxMemoryDataVQ> shownTable_;
  std::shared_ptr<TVqChartNavComp> navComp_;
  std::unique_ptr<TDrvLifaChart> driver_;
  std::unique_ptr<TfmDataProperties> propertiesForm_;
  std::shared_ptr<TVqScrollBar> horzBar_;
  std::shared_ptr<TVqScrollBar> vertBar_;
  std::vector<std::shared_ptr<TLifaGraphGroupVar>> groupVars_;
  std::vector<std::shared_ptr<TLifaGraphSortVar>> sortVars_;
  std::array<std::shared_ptr<ToolButton>, kToolSlotCount> buttons_;
  std::vector<std::shared_ptr<ToolButton>> toolBar_;
  std::vector<PanelMenuItem> chartMenu_;
  std::vector<PanelMenuItem> tableMenu_;
  std::array<StatusPanel, 3> statusPanels_;
  PanelProperties properties_;
  bool statusBarVisible_ = false;
  int32_t width_ = 640;
  int32_t height_ = 480;
  ControlLayout chartArea_;
  ControlLayout chartLayout_;
  ControlLayout horzLayout_;
  ControlLayout vertLayout_;
  ControlLayout splitter_;
  ControlLayout gridLayout_;

  TxRVqView view_ = gwGraph;
  TxRVqChartMode chartMode_ = ctVariable;
  bool grouping_ = false;
  std::string groupBy_;
  bool sorting_ = false;
  std::string sortBy_;
  int16_t visibleObservation_ = 24;
  int16_t visibleObjects_ = 12;
  bool variableGraphSort_ = false;
  bool swappable_ = true;
  TxRVqRunMode runMode_ = ggAny;
  bool gridFilter_ = false;
  bool gridGrouping_ = false;
  bool gridSummary_ = false;
  bool gridAutoWidth_ = false;
  bool statusBar_ = false;
  std::string gridLayoutUsed_;
  std::vector<std::string> gridGroupColumns_;

  bool inUpdate_ = false;
  bool inColumnUpdate_ = false;
  bool columnsChanged_ = false;
  bool rowsChanged_ = false;
  bool navigating_ = false;
  bool chartTypeLowered_ = false;
  bool aggregationChanged_ = false;
  bool creating_ = false;
  bool groupingByPanel_ = false;  // the panel's own grouping is not the user's
  std::vector<rAddDataColumnsOrder> columnOrder_;
  struct DayTexts {
    std::string Text;  // the date part of the last date-time read
    double Serial = 0;
    std::string Week;
    std::string Month;
  };
  DayTexts dayTexts_;
  std::array<int32_t, 3> builtinFields_{-1, -1, -1};  // _DAY_, _WEEK_, _MONTH_ in the row table
};

}  // namespace plotpanel
