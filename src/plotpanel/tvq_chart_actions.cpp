// The chart panel's navigation handlers and what the user's clicks, keys
// and menus do.
#include "plotpanel/tvq_chart.hpp"

#include <array>
#include <string>
#include <vector>

#include "plotpanel/chart_forms.hpp"
#include "plotpanel/tfm_about.hpp"
#include "plotpanel/tfm_show_graph_data.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

// Shows a navigation cell and answers the user's keys, mouse releases and menu choices, mostly by
// sending them to the chart in view gwGraph or to the grid in view gwTable. ShowCell takes the
// cell's table into shownTable_ first, since the single-row rule counts its rows; the driver, the
// grid columns, the hints and the status texts follow. A right click ends in ShowMenu, which runs
// the chosen item's handler. AggregationChanged hands nothing to the driver itself: it raises a
// flag that EndUpdate reads later.
constexpr int32_t kRightButton = 2;
constexpr int32_t kCtrlMask = 2;
constexpr int32_t kKeyC = 67;

}  // namespace

// ----- navigation

void TVQChart::ShowCell(const TVqChartNavComp::Cell& cell) {
  shownTable_ = cell ? cell->CalculatedData() : nullptr;
  if (view_ == gwGraph && driver_) {
    // The lock spans the cell change, the preparation and a possible change of chart type, so the
    // three steps fall inside one locked stretch.
    driver_->SetLocked(true);
    driver_->SetNavCell(cell);
    driver_->PrepareChart();
    ApplySingleRowRule();
    driver_->SetLocked(false);
  }
  if (view_ == gwTable) RebuildGridColumns();
  RefreshTexts();
}

// One row gives a line nothing to join, so a line chart becomes the bar chart of the same
// dimension, two type numbers lower. chartTypeLowered_ remembers that the panel did it: when more
// rows come, a bar chart is raised back to a line only with the flag set, so a bar type chosen
// otherwise stays. With no rows, neither the type nor the flag changes.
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
  // Without a cell the hints are already renewed, but the status bar keeps its former texts.
  if (!cell) return;
  const auto table = cell->CalculatedData();
  const int32_t rows = table && table->Active() ? table->RecordCount() : 0;
  statusPanels_[0].Text = "Selected data size, rows = " + std::to_string(rows);
  statusPanels_[1].Text = "Selected dimension, Time = " + cell->TimeVar() + ", Entity = " + cell->NetVar();
}

// ----- input and actions

bool TVQChart::IsShortCut(int32_t key, int32_t shift) {
  // Only the Ctrl bit is tested, so Ctrl+Shift+C counts as well. In a view other than gwGraph and
  // gwTable the key is reported as not handled.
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
  // Runs before the button test, so the release of whichever button resets the parts.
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
  // Hidden items are left out of the request, so the presenter's answer counts shown items; this
  // list leads back to the menu. With item 1 of three hidden it holds 0 and 2, and answer 1 means
  // menu item 2.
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
  // Without new rows EndUpdate gives the driver the current cell only when this flag is set.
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
