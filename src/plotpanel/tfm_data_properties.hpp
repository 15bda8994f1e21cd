// The chart panel's settings dialog ("Display settings") as a model: the list
// of its two pages, the field properties frame with its two tree lists, the
// view settings frame with its buttons, groups and check boxes, and OK,
// Cancel and Apply. The panel makes one on first use and keeps it; a window
// (plotpanel_qt) mirrors it and calls the event members.
//
//   TfmDataProperties& dialog = panel.PropertiesForm();   // made by "Properties"
//   dialog.frDataProsessingAttach.tlAnalyzeColumns.EditCell(0, kAnalyzeNetFunc, "Max");
//   dialog.buApplyClick();                                 // into the panel
//
// The two empty frames of the original (pre-processing and filter) are not
// built: nothing could reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/com_error.hpp"

namespace plotpanel {

class TVQChart;

// "<text> is not accepted, please use drop down list for allowed values"
constexpr int32_t errNotAccepted = runtime::ComNumber(4303);

struct FormControl {
  std::string Caption;
  bool Enabled = true;
  bool Visible = true;
};

struct FormCheckBox : FormControl {
  bool Checked = false;
};

struct TreeListColumn {
  std::string Name;
  std::string Caption;
  bool ReadOnly = false;
  bool Visible = true;
  std::vector<std::string> PickItems;  // a pick column's items; empty otherwise
  bool Validated = false;              // edits must be one of PickItems
};

struct TreeListNode {
  std::vector<std::string> Values;  // one per column
  std::vector<TreeListNode> Children;
};

class TreeList {
public:
  std::vector<TreeListColumn> Columns;
  std::vector<TreeListNode> Nodes;

  int32_t ColumnIndex(std::string_view name) const;
  // The text of a top node's cell ("" outside the list).
  std::string Cell(size_t node, size_t column) const;
  // What the user's edit of a top node's cell does: a validated column takes
  // only one of its items, else errNotAccepted and the cell keeps its value;
  // a read-only column is not edited.
  void EditCell(size_t node, size_t column, std::string_view text);
};

// Columns of the analyze fields tree.
enum AnalyzeColumn : size_t {
  kAnalyzeFieldName = 0,
  kAnalyzeLabel = 1,
  kAnalyzeTimeFunc = 2,
  kAnalyzeNetFunc = 3,
  kAnalyzeFormat = 4,
  kAnalyzeVisible = 5,
  kAnalyzeAxis = 6,
};

class TfrFrameDataProcessing {
public:
  TfrFrameDataProcessing();
  bool Visible = false;
  TreeList tlGroupColumns;    // "Net" and "Time" with the dimensions below
  TreeList tlAnalyzeColumns;  // one node per measure
};

class TfrFrameViewMode {
public:
  TfrFrameViewMode();
  bool Visible = false;
  // One group: exactly one is down.
  FormCheckBox buByVariable;
  FormCheckBox buByNet;
  FormCheckBox buByTime;
  FormControl rgSortOrder;
  int32_t SortOrderIndex = 0;  // 0 "Time - Net", 1 "Net - Time"
  int32_t udX = 0;             // 0 to 1000
  int32_t udY = 0;
  FormControl gbGrouping;
  FormCheckBox rbNoGrouping;
  FormCheckBox rbParentGrouping;
  FormControl cbStatVariable;
  std::vector<std::string> StatVariableItems;
  std::string StatVariableText;
  FormCheckBox cbGridFilter;
  FormCheckBox cbGridGrouping;
  FormCheckBox cbGridSummary;
  FormCheckBox cbGridGroupFooter;
  FormCheckBox cbGridSummaryFooter;
  FormCheckBox cbGridAutoWidth;

  void buByVariableClick();
  void buByNetClick();
  void buByTimeClick();
  // Runs the handler of the view button that is down.
  void GotFocus();
  void cbGridSummaryClick();
  void cbGridGroupingClick();  // also cbGridAutoWidth's

  // Presses a view button (the group releases the others) and runs its handler.
  void PressViewButton(FormCheckBox& button);
};

class TfmDataProperties {
public:
  explicit TfmDataProperties(TVQChart& panel);
  ~TfmDataProperties() {
    if (OnDestroy) OnDestroy();
  }
  TfmDataProperties(const TfmDataProperties&) = delete;
  TfmDataProperties& operator=(const TfmDataProperties&) = delete;
  // A window showing the form goes with it.
  std::function<void()> OnDestroy;

  static constexpr int32_t kClientWidth = 610;
  static constexpr int32_t kClientHeight = 413;
  const std::string Caption = "Display settings";
  const std::vector<std::string> ListItems = {"Field properties", "View settings"};
  int32_t SelectedItem = -1;
  std::string lblSelectedAction;
  bool Visible = false;
  bool Minimized = false;

  TfrFrameDataProcessing frDataProsessingAttach;
  TfrFrameViewMode frViewModeAttach;

  // Shows it non-modally, restored to the normal window state.
  void Show();
  // Loads the panel's settings.
  void FormShow();
  // Shows the frame of the item's caption and hides the others.
  void ListView1SelectItem(int32_t item);
  // Writes the dialog into the panel inside one update bracket.
  void buApplyClick();
  void buOKClick();
  void buCancelClick() { FormClose(); }
  // The close box too: hidden, not freed; edits not applied are lost at the
  // next show, which loads the panel again.
  void FormClose() { Visible = false; }

private:
  void LoadGroupFields();
  void LoadAnalyzeFields();
  void LoadViewSettings();
  void ApplyMeasures();

  TVQChart& panel_;
};

}  // namespace plotpanel
