// Construction, tool bar, menus, layout and settings of the chart panel. The
// table view is in tvq_chart_grid.cpp, navigation and user actions in
// tvq_chart_actions.cpp, the data members in tvq_chart_data.cpp, saved
// reports in tvq_chart_report.cpp.
#include "plotpanel/tvq_chart.hpp"

#include <algorithm>
#include <utility>

#include "plotpanel/lifa_str.hpp"
#include "plotpanel/tdrv_lifa_chart_by_net.hpp"
#include "plotpanel/tdrv_lifa_chart_by_time.hpp"
#include "plotpanel/tdrv_lifa_chart_variable.hpp"
#include "runtime/registry.hpp"

namespace plotpanel {

namespace {

constexpr int32_t kToolBarHeight = 26;
constexpr int32_t kStatusBarHeight = 19;
constexpr int32_t kSeparatorWidth = 10;

struct SlotInfo {
  const char* Hint;
  ToolButtonStyle Style;
  const char* Image;
};

// Indexed by slot number, so the entries must stay in the order of the ts constants; BuildToolBar
// copies entry n to button n. Separators have neither hint nor image.
constexpr std::array<SlotInfo, kToolSlotCount> kSlots = {{
    {"View Chart", ToolButtonStyle::Button, "CHART"},
    {"View Tabular", ToolButtonStyle::Button, "TABULAR"},
    {"", ToolButtonStyle::Separator, ""},
    {"Print", ToolButtonStyle::Button, "PRINT"},
    {"Print setup", ToolButtonStyle::Button, "PRINTSETUP"},
    {"Print preview", ToolButtonStyle::Button, "PREVIEW"},
    {"", ToolButtonStyle::Separator, ""},
    {"Properties", ToolButtonStyle::Button, "PROPERTIES"},
    {"", ToolButtonStyle::Separator, ""},
    {"Chart wizard", ToolButtonStyle::Button, "CHARTWIZARD"},
    {"Designer", ToolButtonStyle::Button, "CHARTSETTINGS"},
    {"", ToolButtonStyle::Separator, ""},
    {"Navigate up to next entity level", ToolButtonStyle::Button, "UP"},
    {"Navigate down to a lower entity level", ToolButtonStyle::Button, "DOWN"},
    {"Navigate down to a lower time level", ToolButtonStyle::Button, "LEFT"},
    {"Navigate up to next time level", ToolButtonStyle::Button, "RIGHT"},
    {"", ToolButtonStyle::Separator, ""},
    {"Auto width", ToolButtonStyle::Check, "AUTOWIDTH"},
    {"Collapse all groups", ToolButtonStyle::Button, "COLLAPSE"},
    {"Expand all groups", ToolButtonStyle::Button, "EXPAND"},
    {"Grouping", ToolButtonStyle::Check, "GROUP"},
    {"Filter", ToolButtonStyle::Check, "FILTER"},
    {"Summary", ToolButtonStyle::Check, "AUTOSUM"},
    {"", ToolButtonStyle::Separator, ""},
    {"StatusBar", ToolButtonStyle::Check, "STATUSBAR"},
    {"Help", ToolButtonStyle::Button, "HELP"},
}};

// Each button is placed left of those made before it.
constexpr std::array<int32_t, kToolSlotCount> kCreationOrder = {
    tsHelp,       tsStatusBar,    tsSep23,    tsSummary,     tsFilter,     tsGrouping, tsCollapse,
    tsExpand,     tsAutoWidth,    tsSep11,    tsChartWizard, tsDesigner,   tsSep16,    tsUpEntity,
    tsDownEntity, tsRightTime,    tsLeftTime, tsSep8,        tsProperties, tsSep6,     tsPrint,
    tsPrintSetup, tsPrintPreview, tsSep2,     tsViewTabular, tsViewChart};

// The icons in the image list after the four arrow bitmaps.
constexpr std::array<const char*, 20> kIconOrder = {
    "RIGHT",   "LEFT",       "UP",          "DOWN",          "CHART",      "TABULAR",   "PRINT",
    "PREVIEW", "PROPERTIES", "CHARTWIZARD", "CHARTSETTINGS", "PRINTSETUP", "AUTOWIDTH", "COLLAPSE",
    "EXPAND",  "GROUP",      "FILTER",      "AUTOSUM",       "STATUSBAR",  "HELP"};
// Shifts an icon's place in kIconOrder to its image index: "RIGHT", the first, is 4 and "HELP",
// the twentieth, is 23.
constexpr int32_t kArrowBitmaps = 4;

// Names compare exactly; one not in the list, such as the empty name of a separator, gives -1,
// which is also ToolButton's initial index.
int32_t ImageIndexOf(std::string_view name) {
  for (size_t k = 0; k < kIconOrder.size(); ++k) {
    if (name == kIconOrder[k]) return kArrowBitmaps + static_cast<int32_t>(k);
  }
  return -1;
}

// Runs one teardown step and swallows an exception it lets out, so the steps after it still run.
template <class F>
void Guarded(F&& step) noexcept {
  try {
    step();
  } catch (...) {  // teardown always completes
  }
}

}  // namespace

// Only creates the parts; CreateWnd connects them. The driver stays null until ChartMode makes
// one, which is why the setters test it.
TVQChart::TVQChart()
    : yVars_(std::make_shared<TVqYVarObj>()),
      xVars_(std::make_shared<TVqXVarObj>()),
      chart_(std::make_shared<ChartSurface>()),
      grid_(std::make_shared<DataGrid>()),
      rowTable_(std::make_shared<TRxMemoryDataVQ>()),
      navComp_(std::make_shared<TVqChartNavComp>()),
      horzBar_(std::make_shared<TVqScrollBar>()),
      vertBar_(std::make_shared<TVqScrollBar>()) {
  for (auto& button : buttons_) button = std::make_shared<ToolButton>();
}

TVQChart::~TVQChart() {
  // Must come first: the chart and grid handlers lock a weak pointer to this, so from here on an
  // event from either is ignored instead of reaching a half-destroyed panel.
  alive_.reset();
  Guarded([&] { propertiesForm_.reset(); });
  Guarded([&] {
    if (rowTable_) rowTable_->DisableControls();
  });
  // Released before the variables and the row table that CreateWnd gave it.
  Guarded([&] { navComp_.reset(); });
  Guarded([&] {
    xVars_.reset();
    yVars_.reset();
  });
  Guarded([&] { rowTable_.reset(); });
  Guarded([&] { driver_.reset(); });
  Guarded([&] {
    // toolBar_ shares the buttons, so both lists must let go of them.
    for (auto& button : buttons_) button.reset();
    toolBar_.clear();
    columnOrder_.clear();
  });
  Guarded([&] {
    while (!sortVars_.empty()) sortVars_.pop_back();
    while (!groupVars_.empty()) groupVars_.pop_back();
  });
}

// Builds the panel once: layout, chart and grid events, tool bar, menus, navigation, then the
// driver and the first view. Later stages use what earlier ones made, so the order matters. A
// second call does nothing.
void TVQChart::CreateWnd() {
  if (windowCreated_) return;
  creating_ = true;
  // While this is set, ConnectDriver leaves the driver locked. EndCreation clears both flags on
  // every way out, so an exception does not leave the panel stuck in creation.
  inUpdate_ = true;
  struct EndCreation {
    TVQChart& panel;
    ~EndCreation() {
      panel.inUpdate_ = false;
      panel.creating_ = false;
    }
  } endCreation{*this};

  // Heights are 0 here; the call of View below works out the real bounds.
  chartArea_ = ControlLayout{0, 0, width_, 0, ControlAlign::Top};
  statusPanels_ = {StatusPanel{250, ""}, StatusPanel{450, "No dimession selected !"}, StatusPanel{0, ""}};
  chartLayout_ = ControlLayout{0, 0, 0, 0, ControlAlign::Top};
  // The chart and the grid may be held by a view that outlives the panel.
  std::weak_ptr<const bool> alive = alive_;
  chart_->OnMouseUp([this, alive](int32_t button, int32_t shift, int32_t x, int32_t y) {
    if (alive.lock()) ChartMouseUp(button, shift, x, y);
  });
  chart_->OnPointSelected([this, alive](int32_t series, int32_t point, int32_t mouseFlags) {
    if (alive.lock()) ShowSelectedData(series, point, mouseFlags);
  });
  chart_->OnSeriesSelected([this, alive](int32_t series, int32_t mouseFlags) {
    // A series click has no single point, so 0 is passed in its place.
    if (alive.lock()) ShowSelectedData(series, 0, mouseFlags);
  });
  chart_->Stacking(false);
  horzLayout_ = ControlLayout{0, 0, 0, kScrollBarThickness, ControlAlign::Bottom};
  vertLayout_ = ControlLayout{0, 0, kScrollBarThickness, 0, ControlAlign::Right};
  splitter_ = ControlLayout{0, 0, width_, 3, ControlAlign::Top};
  gridLayout_ = ControlLayout{0, 0, width_, 0, ControlAlign::Bottom};
  grid_->OnGroupListReloaded([this, alive] {
    if (alive.lock()) RecordGridGroups();
  });
  grid_->SummaryGroups().push_back(SummaryGroup{"Default", {}});
  grid_->DefaultSummaryGroupName("Default");

  DataColumnsClear();
  grid_->DataSet(nullptr);

  BuildToolBar();
  BuildMenus();
  visibleObservation_ = 24;
  visibleObjects_ = 12;
  // Needs the menus, because it sets the visibility of their first two entries, and BuildMenus
  // creates every entry visible.
  Swappable(true);

  navComp_->SourceData(rowTable_);
  navComp_->XVars(xVars_);
  navComp_->YVars(yVars_);
  navComp_->OnCellChanged([this](int32_t, const TVqChartNavComp::Cell& cell) { ShowCell(cell); });
  navComp_->OnNavigationStarted([this] { navigating_ = true; });
  navComp_->OnNavigationEnded([this] { navigating_ = false; });
  navComp_->AttachUpEntityButton(buttons_[tsUpEntity]);
  navComp_->AttachDownEntityButton(buttons_[tsDownEntity]);
  // Right goes up and left goes down in time, matching the button hints.
  navComp_->AttachUpTimeButton(buttons_[tsRightTime]);
  navComp_->AttachDownTimeButton(buttons_[tsLeftTime]);

  // Creates the driver and connects it to the scroll bars, variables and navigation, so it comes
  // after their setup and before the calls on driver_.
  ChartMode(ctVariable);
  if (driver_) driver_->InitChart();
  VariableGraphSort(false);

  horzBar_->OnVisibleChange([this](TVqScrollBar&) { ArrangeScrollBars(); });
  vertBar_->OnVisibleChange([this](TVqScrollBar&) { ArrangeScrollBars(); });
  // The handlers are in place first, so a visibility change caused by these ranges is laid out at
  // once.
  horzBar_->SetRange(1, 1);
  vertBar_->SetRange(1, 1);

  View(gwGraph);
  StatusBar(buttons_[tsStatusBar]->Down());
  chartTypeLowered_ = false;
  columnsChanged_ = false;
  BeginColumnUpdate();
  EndColumnUpdate();
  // Set last: if a step above throws, the panel still counts as not created and CreateWnd can run
  // again.
  windowCreated_ = true;
}

void TVQChart::BuildToolBar() {
  for (int32_t slot = 0; slot < kToolSlotCount; ++slot) {
    ToolButton& button = *buttons_[static_cast<size_t>(slot)];
    const SlotInfo& info = kSlots[static_cast<size_t>(slot)];
    button.Hint(info.Hint);
    button.Style(info.Style);
    button.ImageName(info.Image);
    button.ImageIndex(ImageIndexOf(info.Image));
    if (info.Style == ToolButtonStyle::Separator) button.Width(kSeparatorWidth);
  }
  buttons_[tsHelp]->Visible(false);
  toolBar_.clear();
  // Inserting at the front reverses kCreationOrder: tsHelp, made first, ends up rightmost and
  // tsViewChart leftmost.
  for (const int32_t slot : kCreationOrder) toolBar_.insert(toolBar_.begin(), buttons_[static_cast<size_t>(slot)]);

  buttons_[tsViewChart]->OnClick([this](ToolButton&) { View(gwGraph); });
  buttons_[tsViewTabular]->OnClick([this](ToolButton&) { View(gwTable); });
  // The handler captures its slot by value, so one action serves the three buttons and can tell
  // them apart.
  for (const int32_t slot : {tsPrint, tsPrintSetup, tsPrintPreview}) {
    buttons_[static_cast<size_t>(slot)]->OnClick([this, slot](ToolButton&) { PrintAction(slot); });
  }
  buttons_[tsProperties]->OnClick([this](ToolButton&) { PropertiesAction(); });
  buttons_[tsChartWizard]->OnClick([this](ToolButton&) { WizardAction(); });
  // The view is tested at the click, not here, so one button opens the designer of the chart or of
  // the grid, whichever is shown. In the other views it does nothing.
  buttons_[tsDesigner]->OnClick([this](ToolButton&) {
    if (view_ == gwGraph) DesignerAction();
    if (view_ == gwTable) grid_->ShowDesigner(true);
  });
  // Click flips a check button before calling its handler, so b.Down() is the state the user has
  // just asked for.
  buttons_[tsAutoWidth]->OnClick([this](ToolButton& b) { GridAutoWidth(b.Down()); });
  buttons_[tsGrouping]->OnClick([this](ToolButton& b) { GridGrouping(b.Down()); });
  buttons_[tsFilter]->OnClick([this](ToolButton& b) { GridFilter(b.Down()); });
  buttons_[tsSummary]->OnClick([this](ToolButton& b) { GridSummary(b.Down()); });
  buttons_[tsStatusBar]->OnClick([this](ToolButton& b) { StatusBar(b.Down()); });
  buttons_[tsCollapse]->OnClick([this](ToolButton&) { grid_->FullCollapse(); });
  buttons_[tsExpand]->OnClick([this](ToolButton&) { grid_->FullExpand(); });
  buttons_[tsHelp]->OnClick([this](ToolButton&) { HelpAction(); });
}

// The first two entries of each menu must remain the switch to the other view and its separator:
// Swappable and RunMode show and hide entries 0 and 1 by position.
void TVQChart::BuildMenus() {
  auto item = [](std::string caption, std::string image, std::function<void()> click) {
    return PanelMenuItem{std::move(caption), std::move(image), true, std::move(click)};
  };
  auto separator = [] { return PanelMenuItem{"-", "", true, {}}; };
  auto chartPrint = [this] { chart_->PrintChart(); };
  auto chartSetup = [this] { chart_->PrintSetup(); };
  auto properties = [this] { PropertiesAction(); };
  chartMenu_ = {item("Tabular view", "TABULAR", [this] { View(gwTable); }),
                separator(),
                item("Chart designer", "CHARTSETTINGS", [this] { DesignerAction(); }),
                item("Chart wizard", "CHARTWIZARD", [this] { WizardAction(); }),
                separator(),
                item("Print", "PRINT", chartPrint),
                item("Print setup", "PRINTSETUP", chartSetup),
                separator(),
                item("Properties", "PROPERTIES", properties),
                separator(),
                item("About", "", [this] { AboutAction(); })};
  tableMenu_ = {item("Graph view", "CHART", [this] { View(gwGraph); }),
                separator(),
                item("Print", "PRINT", [this] { grid_->Print(GridPrintRequest::PrintWithDialog); }),
                item("Print preview", "PREVIEW", [this] { grid_->Print(GridPrintRequest::Preview); }),
                item("Print setup", "PRINTSETUP", [this] { grid_->Print(GridPrintRequest::PageSetup); }),
                separator(),
                item("Properties", "PROPERTIES", properties),
                separator(),
                item("About", "", [this] { AboutAction(); })};
}

// ----- layout

void TVQChart::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // Before creation the size is only stored, for CreateWnd to use. During creation creating_ lets
  // the layout through, as windowCreated_ is not yet set.
  if (!windowCreated_ && !creating_) return;
  // The layout is redone by choosing the same view again, so a resize also refills the chart in
  // gwGraph and rebuilds the grid columns in gwTable.
  View(view_);
}

// Puts a requested size through the handlers: OnCanResize may refuse it, which changes nothing and
// returns false, and OnConstrainedResize may limit it. OnResize runs last, when the new bounds are
// in place.
bool TVQChart::ChangeBounds(int32_t width, int32_t height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(width, height, resize);
  if (!resize) return false;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
  if (OnConstrainedResize) OnConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
  // A maximum of 0 means no limit. The minimum is applied after the maximum and wins a conflict: a
  // request of 500 with maximum 300 and minimum 400 gives 400.
  if (maxWidth > 0) width = std::min(width, maxWidth);
  if (maxHeight > 0) height = std::min(height, maxHeight);
  width = std::max({width, minWidth, 0});
  height = std::max({height, minHeight, 0});
  SetBounds(width, height);
  if (OnResize) OnResize();
  return true;
}

void TVQChart::Click() {
  if (OnClick) OnClick();
}

void TVQChart::DblClick() {
  if (OnDblClick) OnDblClick();
}

// Divides the chart area between the chart and the visible scroll bars. Positions are relative to
// that area, so View sets its size before calling this, and the bars call it whenever their
// visibility changes.
void TVQChart::ArrangeScrollBars() {
  const int32_t areaWidth = chartArea_.Width;
  const int32_t areaHeight = chartArea_.Height;
  const bool h = horzBar_->Visible();
  const bool v = vertBar_->Visible();
  const int32_t hh = kScrollBarThickness;
  const int32_t vw = kScrollBarThickness;
  // Set apart from the rest because the layout of a hidden bar is not rewritten below; only this
  // flag changes.
  horzLayout_.Visible = h;
  vertLayout_.Visible = v;
  if (!h && !v) {
    chartLayout_ = ControlLayout{0, 0, areaWidth, areaHeight, ControlAlign::Client};
    return;
  }
  if (h && !v) {
    horzLayout_ = ControlLayout{0, areaHeight - hh, areaWidth, hh, ControlAlign::Bottom, akLeft | akTop, true};
    chartLayout_ = ControlLayout{0, 0, areaWidth, areaHeight - hh, ControlAlign::Client};
    return;
  }
  if (!h && v) {
    vertLayout_ = ControlLayout{areaWidth - vw, 0, vw, areaHeight, ControlAlign::Right, akLeft | akTop, true};
    chartLayout_ = ControlLayout{0, 0, areaWidth - vw, areaHeight, ControlAlign::Client};
    return;
  }
  // With both bars shown, each stops short of the shared corner. Were the bars 16 thick in an area
  // of 500 by 300, the horizontal one would be 480 wide at y 280, the vertical one 280 high at x
  // 480, and the chart 484 by 284.
  horzLayout_ = ControlLayout{0, areaHeight - hh - 4, areaWidth - vw - 4, hh, ControlAlign::None,
                              akLeft | akRight | akBottom, true};
  vertLayout_ = ControlLayout{areaWidth - vw - 4, 0, vw, areaHeight - hh - 4, ControlAlign::None,
                              akTop | akRight | akBottom, true};
  chartLayout_ = ControlLayout{0, 0, areaWidth - vw, areaHeight - hh, ControlAlign::None,
                               akLeft | akTop | akRight | akBottom};
}

// ----- settings

void TVQChart::View(int32_t view) {
  // Checked on the plain integer, before the cast, so a rejected value leaves view_ and the layout
  // as they were.
  if (view < gwGraph || view > gwTableGroup) runtime::RaisePlatformError(380, "TVQChart.View");
  view_ = static_cast<TxRVqView>(view);
  grid_->Enabled(view_ != gwGraph);
  // What is left under the tool bar: a height of 600 gives 555 with the status bar and 574
  // without.
  const int32_t clientHeight = height_ - kToolBarHeight - (statusBarVisible_ ? kStatusBarHeight : 0);
  switch (view_) {
    case gwGraph:
      chart_->Repaint(true);
      gridLayout_.Align = ControlAlign::None;
      gridLayout_.Visible = false;
      splitter_.Align = ControlAlign::None;
      splitter_.Visible = false;
      chartArea_ = ControlLayout{0, kToolBarHeight, width_, clientHeight, ControlAlign::Client};
      if (driver_) driver_->FillChart();
      break;
    case gwTable:
      chart_->Repaint(false);
      chartArea_.Align = ControlAlign::None;
      chartArea_.Visible = false;
      splitter_.Align = ControlAlign::None;
      splitter_.Visible = false;
      gridLayout_ = ControlLayout{0, kToolBarHeight, width_, clientHeight, ControlAlign::Client};
      RebuildGridColumns();
      break;
    case gwBoth: {
      chart_->Repaint(true);
      // Half of the whole height, tool bar included, and the grid takes the rest. At height 600
      // with a status bar the chart starts at 26, the splitter at 326 and the grid at 329 with 555
      // - 300 - 3 = 252 left. In a very low panel that rest would be negative, so it is held at 0.
      const int32_t chartHeight = height_ / 2;
      chartArea_ = ControlLayout{0, kToolBarHeight, width_, chartHeight, ControlAlign::Top};
      splitter_ = ControlLayout{0, kToolBarHeight + chartHeight, width_, 3, ControlAlign::Top};
      gridLayout_ = ControlLayout{0, kToolBarHeight + chartHeight + 3, width_,
                                  std::max(0, clientHeight - chartHeight - 3), ControlAlign::Client};
      BindGridToRowTable();
      break;
    }
    // Keeps the layout of the view before it; only the grid's state, the buttons and the scroll
    // bars are refreshed.
    case gwTableGroup:
      break;
  }
  // Has to follow the switch, which settles gridLayout_.Visible as well as the chart area that
  // ArrangeScrollBars divides.
  grid_->Visible(gridLayout_.Visible);
  SetButtonsOfView();
  ArrangeScrollBars();
}

// Each of these buttons is enabled in exactly one view, so in gwBoth and gwTableGroup they are all
// disabled.
void TVQChart::SetButtonsOfView() {
  buttons_[tsViewChart]->Enabled(view_ == gwTable);
  for (const int32_t slot : {tsViewTabular, tsChartWizard, tsDesigner}) {
    buttons_[static_cast<size_t>(slot)]->Enabled(view_ == gwGraph);
  }
  for (const int32_t slot : {tsPrintPreview, tsAutoWidth, tsExpand, tsCollapse, tsGrouping, tsFilter, tsSummary}) {
    buttons_[static_cast<size_t>(slot)]->Enabled(view_ == gwTable);
  }
}

// The panel lets go of the old driver before its successor gets the same chart. ctTopN has no
// driver: driver_ stays null, and the checks in the callers skip it.
void TVQChart::NewDriver() {
  driver_.reset();
  switch (chartMode_) {
    case ctVariable: driver_ = std::make_unique<TDrvLifaChartVariable>(chart_); break;
    case ctObject: driver_ = std::make_unique<TDrvLifaChartByNet>(chart_); break;
    case ctTime: driver_ = std::make_unique<TDrvLifaChartByTime>(chart_); break;
    case ctTopN: break;
  }
}

// Hands a new driver the whole state of the panel, since it knows nothing of the settings made on
// its predecessor. The lock is held while the settings go in one by one.
void TVQChart::ConnectDriver() {
  if (!driver_) return;
  driver_->SetLocked(true);
  driver_->SetObservationBar(horzBar_);
  driver_->SetObjectBar(vertBar_);
  driver_->SetVariableGraphSort(variableGraphSort_ ? 1 : 0);
  driver_->SetVisibleObservation(visibleObservation_);
  driver_->SetVisibleObjects(visibleObjects_);
  // Without active navigation there is no cell to hand over, so the driver is told that its data
  // is not ready.
  if (navComp_->Active()) {
    driver_->SetNavCell(navComp_->CurrentCell());
  } else {
    driver_->SetDataReady(false);
  }
  driver_->SetXVariables(xVars_);
  driver_->SetYVariables(yVars_);
  driver_->SetGrouping(grouping_);
  // During an update the driver is left locked here.
  if (!inUpdate_) driver_->SetLocked(false);
}

// The driver is built anew on each call, even for the mode already set.
void TVQChart::ChartMode(int32_t mode) {
  if (mode < ctVariable || mode > ctTopN) runtime::RaisePlatformError(380, "TVQChart.ChartMode");
  chartMode_ = static_cast<TxRVqChartMode>(mode);
  NewDriver();
  ConnectDriver();
}

void TVQChart::Grouping(bool grouping) {
  grouping_ = grouping;
  if (driver_) driver_->SetGrouping(grouping_);
}

// The text is kept as given and the list is rebuilt from its trimmed form: "A;B" gives two
// variables, A then B, with only ColumnName filled in. The driver gets just the grouping flag
// again, not the names.
void TVQChart::GroupBy(std::string_view groupBy) {
  groupBy_ = std::string(groupBy);
  groupVars_.clear();
  std::vector<std::string> names;
  StrSplit(StrTrim(groupBy), names, ";");
  for (const std::string& name : names) {
    auto variable = std::make_shared<TLifaGraphGroupVar>();
    variable->ColumnName = name;
    groupVars_.push_back(std::move(variable));
  }
  if (driver_) driver_->SetGrouping(grouping_);
}

void TVQChart::SortBy(std::string_view sortBy) {
  sortBy_ = std::string(sortBy);
  sortVars_.clear();
  // Off while the list is rebuilt, and on again at the end only if at least one name was found.
  sorting_ = false;
  std::vector<std::string> names;
  StrSplit(StrTrim(sortBy), names, ";");
  for (const std::string& name : names) {
    auto variable = std::make_shared<TLifaGraphSortVar>();
    variable->ColumnName = name;
    sortVars_.push_back(std::move(variable));
  }
  sorting_ = !sortVars_.empty();
}

void TVQChart::VisibleObservation(int16_t count) {
  // Kept as well as passed on, because ConnectDriver hands it to the next driver when the mode
  // changes.
  visibleObservation_ = count;
  if (driver_) driver_->SetVisibleObservation(count);
}

void TVQChart::VisibleObjects(int16_t count) {
  visibleObjects_ = count;
  if (driver_) driver_->SetVisibleObjects(count);
}

void TVQChart::VariableGraphSort(bool on) {
  variableGraphSort_ = on;
  if (driver_) driver_->SetVariableGraphSort(on ? 1 : 0);
}

void TVQChart::Swappable(bool swappable) {
  swappable_ = swappable;
  for (auto* menu : {&chartMenu_, &tableMenu_}) {
    // RunMode applies the same rule, so the two settings can be made in either order. The size
    // check covers menus that have not been built yet.
    for (size_t k = 0; k < 2 && k < menu->size(); ++k) (*menu)[k].Visible = swappable && runMode_ == ggAny;
  }
}

void TVQChart::RunMode(int32_t runMode) {
  if (runMode < ggAny || runMode > ggTabular) runtime::RaisePlatformError(380, "TVQChart.RunMode");
  // Has to be compared before runMode_ is overwritten.
  const bool changed = runMode != runMode_;
  runMode_ = static_cast<TxRVqRunMode>(runMode);
  const bool tabular = runMode_ == ggAny || runMode_ == ggTabular;
  const bool charting = runMode_ == ggAny || runMode_ == ggChart;
  const bool any = runMode_ == ggAny;
  for (const int32_t slot :
       {tsSummary, tsFilter, tsGrouping, tsCollapse, tsExpand, tsAutoWidth, tsPrintPreview, tsSep23}) {
    buttons_[static_cast<size_t>(slot)]->Visible(tabular);
  }
  for (const int32_t slot : {tsChartWizard, tsDesigner, tsSep11}) {
    buttons_[static_cast<size_t>(slot)]->Visible(charting);
  }
  for (const int32_t slot : {tsViewChart, tsViewTabular, tsSep2}) buttons_[static_cast<size_t>(slot)]->Visible(any);
  for (auto* menu : {&chartMenu_, &tableMenu_}) {
    for (size_t k = 0; k < 2 && k < menu->size(); ++k) (*menu)[k].Visible = any && swappable_;
  }
  // Buttons and menus are refreshed on each call, but the view is switched only on a real change,
  // so setting the same mode again keeps the current view. A change to ggAny keeps it too.
  if (!changed) return;
  if (runMode_ == ggChart) View(gwGraph);
  if (runMode_ == ggTabular) View(gwTable);
}

// A missing key, a missing value and an exception all give the same empty string, so a caller
// cannot tell them apart.
std::string TVQChart::CurrentChartInstallType() {
  try {
    auto store = runtime::RegistryStore::Current();
    const auto key = store->OpenKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\NerimoWeb\\Setup");
    if (!key) return {};
    return store->FindValue(*key, "CurrentChartInstallType").value_or(std::string());
  } catch (...) {  // a missing or unreadable store reads as no install type
    return {};
  }
}

}  // namespace plotpanel
