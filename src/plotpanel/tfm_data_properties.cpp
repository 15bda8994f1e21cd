/*
 * Holds the settings dialog's state and moves it to and from the chart panel. Showing a hidden
 * dialog copies the panel's dimensions, measures and view settings into the two frames; edits then
 * change only the frames until buApplyClick writes them back inside one update bracket. Measures
 * are matched by position: node k of the analyze tree stands for measure k, both when loading and
 * when applying. Functions and axes travel as texts whose place in a fixed list is the panel's
 * numeric value.
 */
#include "plotpanel/tfm_data_properties.hpp"

#include <algorithm>
#include <array>

#include "plotpanel/tvq_chart.hpp"

namespace plotpanel {

namespace {

// The choices offered for editing. "N/A" is left out, so a cell can show it after loading but a
// user cannot pick it.
const std::vector<std::string> kFunctionItems = {"Sum", "Avg", "Min", "Max"};
// Positions are the numeric function values: FunctionCell turns a value into text and IndexOf
// turns it back in ApplyMeasures. Reordering the list would change what gets stored. The axis list
// below works the same way.
constexpr std::array<const char*, 5> kFunctionTexts = {"N/A", "Sum", "Avg", "Min", "Max"};
constexpr std::array<const char*, 3> kAxisTexts = {"N/A", "Y1", "Y2"};

// A value outside the list shows as an empty cell. IndexOf finds no match for that on apply, so
// the measure keeps its value.
std::string FunctionCell(int32_t function) {
  if (function < 0 || function >= static_cast<int32_t>(kFunctionTexts.size())) return {};
  return kFunctionTexts[static_cast<size_t>(function)];
}

// The index of the text in the list; -1 for any other text.
template <size_t N>
int32_t IndexOf(const std::array<const char*, N>& texts, std::string_view text) {
  for (size_t k = 0; k < N; ++k) {
    if (text == texts[k]) return static_cast<int32_t>(k);
  }
  return -1;
}

TreeListColumn Column(std::string name, std::string caption, bool readOnly = false) {
  TreeListColumn column;
  column.Name = std::move(name);
  column.Caption = std::move(caption);
  column.ReadOnly = readOnly;
  return column;
}

TreeListColumn PickColumn(std::string name, std::string caption, std::vector<std::string> items,
                          bool validated = true) {
  TreeListColumn column = Column(std::move(name), std::move(caption));
  column.PickItems = std::move(items);
  column.Validated = validated;
  return column;
}

}  // namespace

// ----- tree list

int32_t TreeList::ColumnIndex(std::string_view name) const {
  for (size_t k = 0; k < Columns.size(); ++k) {
    if (Columns[k].Name == name) return static_cast<int32_t>(k);
  }
  return -1;
}

// A row may hold fewer values than there are columns; the missing ones read as empty.
std::string TreeList::Cell(size_t node, size_t column) const {
  if (node >= Nodes.size() || column >= Nodes[node].Values.size()) return {};
  return Nodes[node].Values[column];
}

// The range is checked first, so a bad index raises an error even where a read-only cell would be
// ignored silently. Validation compares exact text: "Max" is accepted in a function column, "max"
// is refused.
void TreeList::EditCell(size_t node, size_t column, std::string_view text) {
  if (node >= Nodes.size() || column >= Columns.size()) runtime::RaisePlatformError(9, "TreeList.EditCell");
  const TreeListColumn& def = Columns[column];
  if (def.ReadOnly) return;
  if (def.Validated && std::find(def.PickItems.begin(), def.PickItems.end(), text) == def.PickItems.end()) {
    throw runtime::ComError(errNotAccepted, "TfrFrameDataProcessing.tlcValidate",
                            std::string(text) + " is not accepted, please use drop down list for allowed values");
  }
  std::vector<std::string>& values = Nodes[node].Values;
  // Grows a short row before the write, so that the column index is valid.
  if (values.size() < Columns.size()) values.resize(Columns.size());
  values[column] = std::string(text);
}

// ----- frames

TfrFrameDataProcessing::TfrFrameDataProcessing() {
  tlGroupColumns.Columns = {Column("tlcGroupHierarchy", "hierarchy", true), Column("tlcGroupOrder", "Order", true),
                            Column("tlcGroupFieldName", "FieldName", true), Column("tlcGroupLabel", "Label")};
  // The order must match the AnalyzeColumn constants, since ApplyMeasures fetches cells by those
  // indexes.
  tlAnalyzeColumns.Columns = {Column("dxAnalyzeFieldName", "FieldName", true),
                              Column("tlcAnalyzeLabel", "Label"),
                              PickColumn("tlcAnalyzeTimeFunc", "Time Func.", kFunctionItems),
                              PickColumn("tlcAnalyzeNetFunc", "Net Func.", kFunctionItems),
                              PickColumn("tlcAnalyzeFormat", "Format", {"0%", "0.0%", "0.00%"}, false),
                              PickColumn("tlcAnalyzeVisible", "Visible", {"True", "False"}),
                              PickColumn("tlcAnalyzeAxis", "Axis", {"Y1", "Y2"})};
  // Hidden rather than removed, so that Visible and Axis keep indexes 5 and 6.
  tlAnalyzeColumns.Columns[kAnalyzeFormat].Visible = false;
}

TfrFrameViewMode::TfrFrameViewMode() {
  buByVariable.Caption = "View by fields";
  buByNet.Caption = "View by net entity";
  buByTime.Caption = "View by time";
  rgSortOrder.Caption = " Sort ";
  gbGrouping.Caption = " Grouping ";
  rbNoGrouping.Caption = "No grouping";
  rbParentGrouping.Caption = "Parent grouping";
  cbStatVariable.Caption = "Analyze field for net / time view";
  cbGridFilter.Caption = "Filter";
  cbGridGrouping.Caption = "Grouping";
  cbGridSummary.Caption = "Summary";
  cbGridGroupFooter.Caption = "Group Footer";
  cbGridSummaryFooter.Caption = "Summary Footer";
  cbGridAutoWidth.Caption = "Autowidth";
}

// Grouping and sort order belong to the view by fields, the analyzed field to the other two views,
// so each handler enables one set and disables the other.
void TfrFrameViewMode::buByVariableClick() {
  gbGrouping.Enabled = true;
  rbNoGrouping.Enabled = true;
  rbParentGrouping.Enabled = true;
  rgSortOrder.Enabled = true;
  cbStatVariable.Enabled = false;
}

void TfrFrameViewMode::buByNetClick() {
  gbGrouping.Enabled = false;
  rbNoGrouping.Enabled = false;
  rbParentGrouping.Enabled = false;
  rgSortOrder.Enabled = false;
  cbStatVariable.Enabled = true;
}

void TfrFrameViewMode::buByTimeClick() { buByNetClick(); }

// The handlers change only Enabled, never Checked, so one test cannot affect the next. With no
// button down, the enabled states stay as they were.
void TfrFrameViewMode::GotFocus() {
  if (buByVariable.Checked) buByVariableClick();
  if (buByNet.Checked) buByNetClick();
  if (buByTime.Checked) buByTimeClick();
}

void TfrFrameViewMode::cbGridSummaryClick() {
  cbGridSummaryFooter.Enabled = cbGridSummary.Checked;
  cbGridGroupFooter.Enabled = cbGridSummary.Checked;
  // Has the last word on the group footer, which needs grouping as well. With Summary checked and
  // Grouping unchecked, the summary footer is enabled and the group footer is not.
  cbGridGroupingClick();
}

void TfrFrameViewMode::cbGridGroupingClick() {
  cbGridGroupFooter.Enabled = cbGridSummary.Checked && cbGridGrouping.Checked;
}

void TfrFrameViewMode::PressViewButton(FormCheckBox& button) {
  // Buttons are compared by address, so the argument must be one of this frame's three; a
  // different check box would release them all.
  for (FormCheckBox* each : {&buByVariable, &buByNet, &buByTime}) each->Checked = each == &button;
  GotFocus();
}

// ----- the dialog

TfmDataProperties::TfmDataProperties(TVQChart& panel) : panel_(panel) {}

void TfmDataProperties::Show() {
  const bool wasVisible = Visible;
  Visible = true;
  Minimized = false;
  // Loads only when the dialog was hidden, so calling Show on an open one keeps edits that are not
  // yet applied.
  if (!wasVisible) FormShow();
}

void TfmDataProperties::FormShow() {
  ListView1SelectItem(0);
  LoadGroupFields();
  LoadAnalyzeFields();
  LoadViewSettings();
  // Must follow LoadViewSettings: the button then holds the panel's own value, whereas before
  // loading it could still hold an abandoned edit and change the panel.
  panel_.Grouping(frViewModeAttach.rbParentGrouping.Checked);
}

void TfmDataProperties::ListView1SelectItem(int32_t item) {
  // An index outside the list is ignored and the current page stays.
  if (item < 0 || item >= static_cast<int32_t>(ListItems.size())) return;
  SelectedItem = item;
  lblSelectedAction = ListItems[static_cast<size_t>(item)];
  // Pages are found by caption, so these texts must equal the entries of ListItems.
  frDataProsessingAttach.Visible = lblSelectedAction == "Field properties";
  frViewModeAttach.Visible = lblSelectedAction == "View settings";
  // LoadViewSettings sets the buttons without running their handlers; the enabled states catch up
  // here when the page is opened.
  if (frViewModeAttach.Visible) frViewModeAttach.GotFocus();
}

void TfmDataProperties::LoadGroupFields() {
  TreeList& tree = frDataProsessingAttach.tlGroupColumns;
  // The order matters: Hierarchy is used directly as the node index, 0 for Net and 1 for Time.
  // Dimensions with a higher value are not listed.
  tree.Nodes = {TreeListNode{{"Net", "", "", ""}, {}}, TreeListNode{{"Time", "", "", ""}, {}}};
  const TVqXVarObj& xVars = panel_.XVars();
  for (int32_t k = 0; k < xVars.XVariableCount(); ++k) {
    const auto dimension = xVars.GetXVariable(k);
    if (dimension->Hierarchy > 1) continue;
    tree.Nodes[dimension->Hierarchy].Children.push_back(
        TreeListNode{{"", std::to_string(dimension->Order), dimension->ColumnName, dimension->DisplayLabel}, {}});
  }
}

void TfmDataProperties::LoadAnalyzeFields() {
  TreeList& tree = frDataProsessingAttach.tlAnalyzeColumns;
  tree.Nodes.clear();
  const TVqYVarObj& yVars = panel_.YVars();
  for (int32_t k = 0; k < yVars.YVariableCount(); ++k) {
    const auto measure = yVars.GetYVariable(k);
    // The range test guards the array access; an axis outside it shows as empty and is left alone
    // on apply.
    const std::string axis = measure->Axis >= gaNA && measure->Axis <= gaY2
                                 ? kAxisTexts[static_cast<size_t>(measure->Axis)]
                                 : std::string();
    tree.Nodes.push_back(TreeListNode{{measure->ColumnName, measure->DisplayLabel, FunctionCell(measure->TimeFunc),
                                       FunctionCell(measure->NetFunc), measure->Format,
                                       measure->Visible ? "True" : "False", axis},
                                      {}});
  }
}

void TfmDataProperties::LoadViewSettings() {
  TfrFrameViewMode& view = frViewModeAttach;
  view.buByVariable.Checked = panel_.ChartMode() == ctVariable;
  view.buByNet.Checked = panel_.ChartMode() == ctObject;
  view.buByTime.Checked = panel_.ChartMode() == ctTime;
  view.udX = panel_.VisibleObservation();
  view.udY = panel_.VisibleObjects();
  view.rbNoGrouping.Checked = !panel_.Grouping();
  view.rbParentGrouping.Checked = panel_.Grouping();
  view.StatVariableItems.clear();
  view.StatVariableText.clear();
  const TVqYVarObj& yVars = panel_.YVars();
  for (int32_t k = 0; k < yVars.YVariableCount(); ++k) {
    const auto measure = yVars.GetYVariable(k);
    view.StatVariableItems.push_back(measure->ColumnName);
    // With several measures selected the last one wins; with none the text stays empty.
    if (measure->NetTimeSelected) view.StatVariableText = measure->ColumnName;
  }
  view.cbGridFilter.Checked = panel_.GridFilter();
  view.cbGridGrouping.Checked = panel_.GridGrouping();
  view.cbGridSummary.Checked = panel_.GridSummary();
  view.cbGridAutoWidth.Checked = panel_.GridAutoWidth();
  // The index runs opposite to the flag: a nonzero sort, time first, is item 0. buApplyClick
  // reverses this with its test for index 0.
  view.SortOrderIndex = panel_.VariableGraphSort() ? 0 : 1;
}

void TfmDataProperties::buApplyClick() {
  panel_.BeginUpdate();
  // Ends the update on every way out, including an exception from a setter below. It is created
  // after BeginUpdate, so a failed begin is not ended. The catch is needed because an exception
  // leaving a destructor would terminate the program.
  struct Close {
    TVQChart& panel;
    ~Close() {
      try {
        panel.EndUpdate();
      } catch (...) {  // the bracket closes whatever drawing says
      }
    }
  } close{panel_};
  const TfrFrameViewMode& view = frViewModeAttach;
  panel_.YVars().SetNetTimeVar(view.StatVariableText);
  panel_.VisibleObservation(static_cast<int16_t>(view.udX));
  panel_.VisibleObjects(static_cast<int16_t>(view.udY));
  if (view.buByVariable.Checked) panel_.ChartMode(ctVariable);
  if (view.buByNet.Checked) panel_.ChartMode(ctObject);
  if (view.buByTime.Checked) panel_.ChartMode(ctTime);
  panel_.Grouping(view.rbParentGrouping.Checked);
  panel_.VariableGraphSort(view.SortOrderIndex == 0);
  panel_.GridFilter(view.cbGridFilter.Checked);
  panel_.GridGrouping(view.cbGridGrouping.Checked);
  panel_.GridSummary(view.cbGridSummary.Checked);
  panel_.GridAutoWidth(view.cbGridAutoWidth.Checked);
  ApplyMeasures();
}

void TfmDataProperties::ApplyMeasures() {
  const TreeList& tree = frDataProsessingAttach.tlAnalyzeColumns;
  const TVqYVarObj& yVars = panel_.YVars();
  bool functionsChanged = false;
  // Stops at the shorter of the two lists, so measures without a node are not changed.
  for (int32_t k = 0; k < yVars.YVariableCount() && static_cast<size_t>(k) < tree.Nodes.size(); ++k) {
    TLifaGraphYVariable& measure = *yVars.GetYVariable(k);
    const auto node = static_cast<size_t>(k);
    measure.DisplayLabel = tree.Cell(node, kAnalyzeLabel);
    const auto function = [&](size_t column, TxRVqFunction& target) {
      const int32_t index = IndexOf(kFunctionTexts, tree.Cell(node, column));
      // Unknown text and an unchanged function both leave the flag alone, so aggregation is redone
      // only for a real change. Going from "Sum" to "Max" gives index 4 against 1, which stores 4
      // and sets the flag.
      if (index < 0 || index == target) return;
      target = static_cast<TxRVqFunction>(index);
      functionsChanged = true;
    };
    function(kAnalyzeTimeFunc, measure.TimeFunc);
    function(kAnalyzeNetFunc, measure.NetFunc);
    const std::string visible = tree.Cell(node, kAnalyzeVisible);
    // Any other text, such as an empty cell, leaves the visibility unchanged.
    if (visible == "True") measure.Visible = true;
    if (visible == "False") measure.Visible = false;
    const int32_t axis = IndexOf(kAxisTexts, tree.Cell(node, kAnalyzeAxis));
    if (axis >= 0) measure.Axis = static_cast<TxRVqAxis>(axis);
  }
  // Cells already aggregated would keep the old functions.
  if (functionsChanged) panel_.AggregationChanged();
}

// If applying throws, FormClose is not reached and the dialog stays open with its edits.
void TfmDataProperties::buOKClick() {
  buApplyClick();
  FormClose();
}

}  // namespace plotpanel
