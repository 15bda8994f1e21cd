// Construction, layout, settings, actions and the navigation handlers of the
// chart panel. The data members are in tvq_chart_data.cpp, saved reports in
// tvq_chart_report.cpp.
#include "plotpanel/tvq_chart.hpp"

#include <algorithm>
#include <utility>

#include "plotpanel/chart_forms.hpp"
#include "plotpanel/lifa_str.hpp"
#include "plotpanel/tdrv_lifa_chart_by_net.hpp"
#include "plotpanel/tdrv_lifa_chart_by_time.hpp"
#include "plotpanel/tdrv_lifa_chart_variable.hpp"
#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "runtime/registry.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

constexpr int32_t kToolBarHeight = 26;
constexpr int32_t kStatusBarHeight = 19;
constexpr int32_t kSeparatorWidth = 10;
constexpr int32_t kRightButton = 2;
constexpr int32_t kCtrlMask = 2;
constexpr int32_t kKeyC = 67;

struct SlotInfo {
  const char* Hint;
  ToolButtonStyle Style;
  const char* Image;
};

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
constexpr int32_t kArrowBitmaps = 4;

int32_t ImageIndexOf(std::string_view name) {
  for (size_t k = 0; k < kIconOrder.size(); ++k) {
    if (name == kIconOrder[k]) return kArrowBitmaps + static_cast<int32_t>(k);
  }
  return -1;
}

template <class F>
void Guarded(F&& step) noexcept {
  try {
    step();
  } catch (...) {  // teardown always completes
  }
}

// A grid column showing a table field as it stands; the row key stays hidden.
GridColumn ReadOnlyColumn(const FieldDef& def) {
  GridColumn column;
  column.FieldName = def.Name;
  column.Caption = def.DisplayLabel.empty() ? def.Name : def.DisplayLabel;
  column.Visible = def.Name != "_RowId_";
  column.ReadOnly = true;
  column.EditorEnabled = false;
  column.DateTimeDisplay = def.DataType == ftDateTime;
  return column;
}

}  // namespace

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
  alive_.reset();
  Guarded([&] { propertiesForm_.reset(); });
  Guarded([&] {
    if (rowTable_) rowTable_->DisableControls();
  });
  Guarded([&] { navComp_.reset(); });
  Guarded([&] {
    xVars_.reset();
    yVars_.reset();
  });
  Guarded([&] { rowTable_.reset(); });
  Guarded([&] { driver_.reset(); });
  Guarded([&] {
    for (auto& button : buttons_) button.reset();
    toolBar_.clear();
    columnOrder_.clear();
  });
  Guarded([&] {
    while (!sortVars_.empty()) sortVars_.pop_back();
    while (!groupVars_.empty()) groupVars_.pop_back();
  });
}

void TVQChart::CreateWnd() {
  if (windowCreated_) return;
  creating_ = true;
  inUpdate_ = true;
  struct EndCreation {
    TVQChart& panel;
    ~EndCreation() {
      panel.inUpdate_ = false;
      panel.creating_ = false;
    }
  } endCreation{*this};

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
  Swappable(true);

  navComp_->SourceData(rowTable_);
  navComp_->XVars(xVars_);
  navComp_->YVars(yVars_);
  navComp_->OnCellChanged([this](int32_t, const TVqChartNavComp::Cell& cell) { ShowCell(cell); });
  navComp_->OnNavigationStarted([this] { navigating_ = true; });
  navComp_->OnNavigationEnded([this] { navigating_ = false; });
  navComp_->AttachUpEntityButton(buttons_[tsUpEntity]);
  navComp_->AttachDownEntityButton(buttons_[tsDownEntity]);
  navComp_->AttachUpTimeButton(buttons_[tsRightTime]);
  navComp_->AttachDownTimeButton(buttons_[tsLeftTime]);

  ChartMode(ctVariable);
  if (driver_) driver_->InitChart();
  VariableGraphSort(false);

  horzBar_->OnVisibleChange([this](TVqScrollBar&) { ArrangeScrollBars(); });
  vertBar_->OnVisibleChange([this](TVqScrollBar&) { ArrangeScrollBars(); });
  horzBar_->SetRange(1, 1);
  vertBar_->SetRange(1, 1);

  View(gwGraph);
  StatusBar(buttons_[tsStatusBar]->Down());
  chartTypeLowered_ = false;
  columnsChanged_ = false;
  BeginColumnUpdate();
  EndColumnUpdate();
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
  for (const int32_t slot : kCreationOrder) toolBar_.insert(toolBar_.begin(), buttons_[static_cast<size_t>(slot)]);

  buttons_[tsViewChart]->OnClick([this](ToolButton&) { View(gwGraph); });
  buttons_[tsViewTabular]->OnClick([this](ToolButton&) { View(gwTable); });
  for (const int32_t slot : {tsPrint, tsPrintSetup, tsPrintPreview}) {
    buttons_[static_cast<size_t>(slot)]->OnClick([this, slot](ToolButton&) { PrintAction(slot); });
  }
  buttons_[tsProperties]->OnClick([this](ToolButton&) { PropertiesAction(); });
  buttons_[tsChartWizard]->OnClick([this](ToolButton&) { WizardAction(); });
  buttons_[tsDesigner]->OnClick([this](ToolButton&) {
    if (view_ == gwGraph) DesignerAction();
    if (view_ == gwTable) grid_->ShowDesigner(true);
  });
  buttons_[tsAutoWidth]->OnClick([this](ToolButton& b) { GridAutoWidth(b.Down()); });
  buttons_[tsGrouping]->OnClick([this](ToolButton& b) { GridGrouping(b.Down()); });
  buttons_[tsFilter]->OnClick([this](ToolButton& b) { GridFilter(b.Down()); });
  buttons_[tsSummary]->OnClick([this](ToolButton& b) { GridSummary(b.Down()); });
  buttons_[tsStatusBar]->OnClick([this](ToolButton& b) { StatusBar(b.Down()); });
  buttons_[tsCollapse]->OnClick([this](ToolButton&) { grid_->FullCollapse(); });
  buttons_[tsExpand]->OnClick([this](ToolButton&) { grid_->FullExpand(); });
  buttons_[tsHelp]->OnClick([this](ToolButton&) { HelpAction(); });
}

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
  if (!windowCreated_ && !creating_) return;
  View(view_);
}

bool TVQChart::ChangeBounds(int32_t width, int32_t height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(width, height, resize);
  if (!resize) return false;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
  if (OnConstrainedResize) OnConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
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

void TVQChart::ArrangeScrollBars() {
  const int32_t areaWidth = chartArea_.Width;
  const int32_t areaHeight = chartArea_.Height;
  const bool h = horzBar_->Visible();
  const bool v = vertBar_->Visible();
  const int32_t hh = kScrollBarThickness;
  const int32_t vw = kScrollBarThickness;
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
  horzLayout_ = ControlLayout{0, areaHeight - hh - 4, areaWidth - vw - 4, hh, ControlAlign::None,
                              akLeft | akRight | akBottom, true};
  vertLayout_ = ControlLayout{areaWidth - vw - 4, 0, vw, areaHeight - hh - 4, ControlAlign::None,
                              akTop | akRight | akBottom, true};
  chartLayout_ = ControlLayout{0, 0, areaWidth - vw, areaHeight - hh, ControlAlign::None,
                               akLeft | akTop | akRight | akBottom};
}

// ----- settings

void TVQChart::View(int32_t view) {
  if (view < gwGraph || view > gwTableGroup) runtime::RaisePlatformError(380, "TVQChart.View");
  view_ = static_cast<TxRVqView>(view);
  grid_->Enabled(view_ != gwGraph);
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
      const int32_t chartHeight = height_ / 2;
      chartArea_ = ControlLayout{0, kToolBarHeight, width_, chartHeight, ControlAlign::Top};
      splitter_ = ControlLayout{0, kToolBarHeight + chartHeight, width_, 3, ControlAlign::Top};
      gridLayout_ = ControlLayout{0, kToolBarHeight + chartHeight + 3, width_,
                                  std::max(0, clientHeight - chartHeight - 3), ControlAlign::Client};
      if (grid_->DataSet() != rowTable_) {
        grid_->ClearColumns();
        grid_->DataSet(rowTable_);
        for (int32_t f = 0; f < rowTable_->FieldCount(); ++f) grid_->AddColumn(ReadOnlyColumn(rowTable_->FieldDefAt(f)));
      }
      break;
    }
    case gwTableGroup:
      break;
  }
  grid_->Visible(gridLayout_.Visible);
  SetButtonsOfView();
  ArrangeScrollBars();
}

void TVQChart::SetButtonsOfView() {
  buttons_[tsViewChart]->Enabled(view_ == gwTable);
  for (const int32_t slot : {tsViewTabular, tsChartWizard, tsDesigner}) {
    buttons_[static_cast<size_t>(slot)]->Enabled(view_ == gwGraph);
  }
  for (const int32_t slot : {tsPrintPreview, tsAutoWidth, tsExpand, tsCollapse, tsGrouping, tsFilter, tsSummary}) {
    buttons_[static_cast<size_t>(slot)]->Enabled(view_ == gwTable);
  }
}

void TVQChart::NewDriver() {
  driver_.reset();
  switch (chartMode_) {
    case ctVariable: driver_ = std::make_unique<TDrvLifaChartVariable>(chart_); break;
    case ctObject: driver_ = std::make_unique<TDrvLifaChartByNet>(chart_); break;
    case ctTime: driver_ = std::make_unique<TDrvLifaChartByTime>(chart_); break;
    case ctTopN: break;
  }
}

void TVQChart::ConnectDriver() {
  if (!driver_) return;
  driver_->SetLocked(true);
  driver_->SetObservationBar(horzBar_);
  driver_->SetObjectBar(vertBar_);
  driver_->SetVariableGraphSort(variableGraphSort_ ? 1 : 0);
  driver_->SetVisibleObservation(visibleObservation_);
  driver_->SetVisibleObjects(visibleObjects_);
  if (navComp_->Active()) {
    driver_->SetNavCell(navComp_->CurrentCell());
  } else {
    driver_->SetDataReady(false);
  }
  driver_->SetXVariables(xVars_);
  driver_->SetYVariables(yVars_);
  driver_->SetGrouping(grouping_);
  if (!inUpdate_) driver_->SetLocked(false);
}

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
    for (size_t k = 0; k < 2 && k < menu->size(); ++k) (*menu)[k].Visible = swappable && runMode_ == ggAny;
  }
}

void TVQChart::RunMode(int32_t runMode) {
  if (runMode < ggAny || runMode > ggTabular) runtime::RaisePlatformError(380, "TVQChart.RunMode");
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
  if (!changed) return;
  if (runMode_ == ggChart) View(gwGraph);
  if (runMode_ == ggTabular) View(gwTable);
}

void TVQChart::GridFilter(bool on) {
  gridFilter_ = on;
  buttons_[tsFilter]->Down(on);
  grid_->Filter(on);
}

void TVQChart::GridGrouping(bool on) {
  gridGrouping_ = on;
  buttons_[tsGrouping]->Down(on);
  grid_->ShowGroupPanel(on);
  if (on) {
    Regroup();
    return;
  }
  groupingByPanel_ = true;
  const std::vector<std::string> grouped = grid_->GroupedColumns();
  for (auto field = grouped.rbegin(); field != grouped.rend(); ++field) grid_->Ungroup(*field);
  groupingByPanel_ = false;
}

void TVQChart::GridSummary(bool on) {
  gridSummary_ = on;
  buttons_[tsSummary]->Down(on);
  grid_->ShowFooter(on);
  grid_->ShowRowFooter(on);
}

void TVQChart::GridAutoWidth(bool on) {
  gridAutoWidth_ = on;
  buttons_[tsAutoWidth]->Down(on);
  grid_->AutoWidth(on);
}

void TVQChart::StatusBar(bool shown) {
  statusBar_ = shown;
  statusBarVisible_ = shown;
  buttons_[tsStatusBar]->Down(shown);
}

void TVQChart::GridLayoutUsed(std::string_view layout) {
  gridLayoutUsed_ = std::string(layout);
  StrSplit(layout, gridGroupColumns_, ";");
}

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

// ----- the grid

void TVQChart::RebuildGridColumns() {
  if (grid_->DataSet() == shownTable_ && shownTable_) return;
  grid_->BeginUpdate();
  groupingByPanel_ = true;
  struct End {
    TVQChart& panel;
    ~End() {
      panel.groupingByPanel_ = false;
      if (panel.shownTable_ && panel.shownTable_->ControlsDisabled()) panel.shownTable_->EnableControls();
      panel.grid_->EndUpdate();
    }
  } end{*this};
  if (gridGrouping_) {
    const std::vector<std::string> grouped = grid_->GroupedColumns();
    for (const std::string& field : grouped) grid_->Ungroup(field);
  }
  grid_->ClearColumns();
  grid_->DataSet(shownTable_);
  if (!shownTable_) return;
  shownTable_->DisableControls();
  grid_->KeyField("_RowId_");
  for (int32_t f = 0; f < shownTable_->FieldCount(); ++f) grid_->AddColumn(ReadOnlyColumn(shownTable_->FieldDefAt(f)));
  for (const std::string& hidden : navComp_->HiddenFieldNames()) {
    if (GridColumn* column = grid_->ColumnByField(hidden)) column->Visible = false;
  }
  if (!grid_->DefaultSummaryGroup()) {
    grid_->SummaryGroups().push_back(SummaryGroup{"Default", {}});
    grid_->DefaultSummaryGroupName("Default");
  }
  grid_->DefaultSummaryGroup()->Items.clear();
  for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) {
    const auto measure = yVars_->GetYVariable(k);
    GridColumn* column = grid_->ColumnByField(measure->ColumnName);
    if (!column || measure->NetFunc == gfNA) continue;
    // The label is written as a literal, so its digits and "#" stay text.
    std::string label;
    for (const char c : measure->DisplayLabel) {
      if (static_cast<unsigned char>(c) < 0x80) label += '\\';
      label += c;
    }
    const std::string pattern = "[" + label + "  ###,###,##0.##]";
    switch (measure->NetFunc) {
      case gfSum: column->FooterType = SummaryType::Sum; break;
      case gfAvg: column->FooterType = SummaryType::Average; break;
      case gfMin: column->FooterType = SummaryType::Minimum; break;
      case gfMax: column->FooterType = SummaryType::Maximum; break;
      default: break;
    }
    column->FooterFormat = pattern;
    column->FooterField = measure->ColumnName;
  }
  if (gridGrouping_) Regroup();
}

void TVQChart::Regroup() {
  groupingByPanel_ = true;
  struct End {
    bool& flag;
    bool was;
    ~End() { flag = was; }
  } end{groupingByPanel_, false};
  if (gridGrouping_ && !gridGroupColumns_.empty()) {
    const std::vector<std::string> grouped = grid_->GroupedColumns();
    for (const std::string& field : grouped) grid_->Ungroup(field);
    size_t position = 0;
    for (const std::string& field : gridGroupColumns_) {
      const GridColumn* column = grid_->ColumnByField(field);
      if (!column || !column->Visible) continue;
      grid_->GroupBy(field, position++);
    }
  }
  grid_->ShowRowFooter(gridSummary_);
  if (!grid_->DefaultSummaryGroup()) {
    grid_->SummaryGroups().push_back(SummaryGroup{"Default", {}});
    grid_->DefaultSummaryGroupName("Default");
  }
  SummaryGroup& group = *grid_->DefaultSummaryGroup();
  group.Items.clear();
  for (const GridColumn& column : grid_->Columns()) {
    if (column.FooterType == SummaryType::None) continue;
    group.Items.push_back(
        SummaryItem{column.FooterType, column.FooterFormat,
                    column.FooterField.empty() ? column.FieldName : column.FooterField});
  }
}

void TVQChart::RecordGridGroups() {
  if (inUpdate_ || navigating_ || groupingByPanel_) return;
  gridGroupColumns_ = grid_->GroupedColumns();
  gridLayoutUsed_.clear();
  for (size_t k = 0; k < gridGroupColumns_.size(); ++k) {
    if (k > 0) gridLayoutUsed_ += ";";
    gridLayoutUsed_ += gridGroupColumns_[k];
  }
}

// ----- navigation

void TVQChart::ShowCell(const TVqChartNavComp::Cell& cell) {
  shownTable_ = cell ? cell->CalculatedData() : nullptr;
  if (view_ == gwGraph && driver_) {
    driver_->SetLocked(true);
    driver_->SetNavCell(cell);
    driver_->PrepareChart();
    ApplySingleRowRule();
    driver_->SetLocked(false);
  }
  if (view_ == gwTable) RebuildGridColumns();
  RefreshTexts();
}

void TVQChart::ApplySingleRowRule() {
  const int32_t rows = shownTable_ && shownTable_->Active() ? shownTable_->RecordCount() : 0;
  const int32_t type = chart_->chartType();
  if (rows == 1 && (type == chLine3D || type == chLine2D)) {
    chart_->chartType(type - 2);
    chartTypeLowered_ = true;
    return;
  }
  if (rows > 1 && chartTypeLowered_ && (type == chBar3D || type == chBar2D)) {
    chart_->chartType(type + 2);
    chartTypeLowered_ = false;
  }
}

void TVQChart::RefreshTexts() {
  const std::array<std::string, 4> hints = navComp_->MoveHints();
  buttons_[tsUpEntity]->Hint(hints[navUpEntity]);
  buttons_[tsDownEntity]->Hint(hints[navDownEntity]);
  buttons_[tsRightTime]->Hint(hints[navUpTime]);
  buttons_[tsLeftTime]->Hint(hints[navDownTime]);
  const auto cell = navComp_->CurrentCell();
  if (!cell) return;
  const auto table = cell->CalculatedData();
  const int32_t rows = table && table->Active() ? table->RecordCount() : 0;
  statusPanels_[0].Text = "Selected data size, rows = " + std::to_string(rows);
  statusPanels_[1].Text = "Selected dimension, Time = " + cell->TimeVar() + ", Entity = " + cell->NetVar();
}

// ----- input and actions

bool TVQChart::IsShortCut(int32_t key, int32_t shift) {
  if (key != kKeyC || (shift & kCtrlMask) == 0) return false;
  if (view_ == gwGraph) {
    chart_->EditCopy();
    return true;
  }
  if (view_ == gwTable) {
    grid_->CopyToClipboard();
    return true;
  }
  return false;
}

void TVQChart::ChartMouseUp(int32_t button, int32_t, int32_t x, int32_t y) {
  for (int32_t part = 0; part < kSelectablePartCount; ++part) chart_->SelectPart(part, 0);
  if (button != kRightButton) return;
  if (x <= 0 || y <= 0 || x >= chartLayout_.Width || y >= chartLayout_.Height) return;
  ShowMenu(chartMenu_);
}

void TVQChart::GridMouseUp(int32_t button, int32_t, int32_t x, int32_t y) {
  if (button != kRightButton) return;
  if (x <= 0 || y <= 0 || x >= gridLayout_.Width || y >= gridLayout_.Height) return;
  ShowMenu(tableMenu_);
}

void TVQChart::ShowMenu(std::vector<PanelMenuItem>& menu) {
  runtime::ui::PopupMenuRequest request;
  std::vector<size_t> shown;
  for (size_t k = 0; k < menu.size(); ++k) {
    if (!menu[k].Visible) continue;
    runtime::ui::PopupMenuItem item;
    item.Caption = menu[k].Caption;
    item.Separator = menu[k].Caption == "-";
    request.Items.push_back(std::move(item));
    shown.push_back(k);
  }
  const auto cursor = runtime::ui::CurrentWindowSystem().Keys().CursorPos();
  request.X = cursor[0];
  request.Y = cursor[1];
  const auto chosen = runtime::ui::CurrentPresenter().PopupMenu(request);
  if (!chosen || *chosen >= shown.size()) return;
  const PanelMenuItem& item = menu[shown[*chosen]];
  if (item.OnClick) item.OnClick();
}

void TVQChart::PrintAction(int32_t slot) {
  if (view_ == gwGraph) {
    if (slot == tsPrint) chart_->PrintChart();
    if (slot == tsPrintSetup) chart_->PrintSetup();
    return;
  }
  if (view_ != gwTable) return;
  if (slot == tsPrint) grid_->Print(GridPrintRequest::PrintWithDialog);
  if (slot == tsPrintSetup) grid_->Print(GridPrintRequest::PageSetup);
  if (slot == tsPrintPreview) grid_->Print(GridPrintRequest::Preview);
}

void TVQChart::DesignerAction() { chart_->Designer(); }

void TVQChart::WizardAction() {
  chart_->Wizard();
  if (driver_) driver_->PrepareChart();
}

void TVQChart::PropertiesAction() {
  if (!propertiesForm_) propertiesForm_ = std::make_unique<TfmDataProperties>(*this);
  propertiesForm_->Show();
  if (ChartForms* forms = CurrentChartForms()) forms->ShowSettings(*propertiesForm_);
  ArrangeScrollBars();
}

void TVQChart::AboutAction() {
  TfmAbout about;
  ShowAboutModal(about);
}

void TVQChart::AggregationChanged() {
  navComp_->DataChanged();
  aggregationChanged_ = true;
}

// A left click with Ctrl held (mouse flags 9) on a point, or on a series
// (point 0), shows the values behind it.
void TVQChart::ShowSelectedData(int32_t series, int32_t point, int32_t mouseFlags) {
  constexpr int32_t kCtrlLeftClick = 9;
  if (mouseFlags != kCtrlLeftClick) return;
  TfmShowGraphData view;
  if (point > 0) {
    view.FillPoint(*chart_, series, point);
  } else {
    view.FillSeries(*chart_, series);
  }
  ShowDataModal(view);
}

void TVQChart::HelpAction() {
  auto& help = runtime::ui::CurrentWindowSystem().Help();
  if (view_ == gwGraph) help.Show("TTFI6.HLP", runtime::ui::helpFinder);
  if (view_ == gwTable) help.Show("EQGrid.hlp", runtime::ui::helpFinder);
}

}  // namespace plotpanel
