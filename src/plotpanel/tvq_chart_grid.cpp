// The chart panel's table view: the grid's settings, its columns over the
// shown table with their footers, and its grouping.
#include "plotpanel/tvq_chart.hpp"

#include <string>
#include <vector>

#include "plotpanel/lifa_str.hpp"

namespace plotpanel {

namespace {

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

// Points the grid at the row table with one column per field, without the hidden fields, footers
// and groups that RebuildGridColumns adds. A grid already on that table is left alone, so its
// columns survive repeated calls.
void TVQChart::BindGridToRowTable() {
  if (grid_->DataSet() == rowTable_) return;
  grid_->ClearColumns();
  grid_->DataSet(rowTable_);
  for (int32_t f = 0; f < rowTable_->FieldCount(); ++f) grid_->AddColumn(ReadOnlyColumn(rowTable_->FieldDefAt(f)));
  ApplyMeasureFormats();
}

void TVQChart::ApplyMeasureFormats() {
  for (int32_t k = 0; k < yVars_->YVariableCount(); ++k) {
    const auto measure = yVars_->GetYVariable(k);
    // A measure whose column is not in the grid is passed over; the other columns keep the format
    // they have.
    if (GridColumn* column = grid_->ColumnByField(measure->ColumnName)) column->DisplayFormat = measure->Format;
  }
}

void TVQChart::GridFilter(bool on) {
  gridFilter_ = on;
  buttons_[tsFilter]->Down(on);
  grid_->Filter(on);
}

// Switching on puts the remembered columns back through Regroup. Switching off ungroups the grid
// but leaves gridGroupColumns_ as it is, so the same groups return next time.
void TVQChart::GridGrouping(bool on) {
  gridGrouping_ = on;
  buttons_[tsGrouping]->Down(on);
  grid_->ShowGroupPanel(on);
  if (on) {
    Regroup();
    return;
  }
  // While this flag is up RecordGridGroups returns at once; otherwise ungrouping here could
  // overwrite the remembered layout with an empty one.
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

// Keeps the layout both as text and as a list: "A;B" becomes the columns A and B, outermost first.
// The grid itself changes only at the next Regroup.
void TVQChart::GridLayoutUsed(std::string_view layout) {
  gridLayoutUsed_ = std::string(layout);
  StrSplit(layout, gridGroupColumns_, ";");
}

// ----- the grid

void TVQChart::RebuildGridColumns() {
  // A null table does not leave here, so the grid still loses its old columns below.
  if (grid_->DataSet() == shownTable_ && shownTable_) return;
  grid_->BeginUpdate();
  groupingByPanel_ = true;
  // Undoes the update state on every way out, including the early return for a null table and an
  // exception. Controls are enabled again only if they were disabled, as an exit may come before
  // that step, and EndUpdate runs last.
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
  ApplyMeasureFormats();
  // Hides the fields the current navigation cell aggregates away. This has to precede Regroup,
  // which leaves hidden columns out of the groups.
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
    // Without a column or with gfNA a measure gets no footer, and Regroup then makes no summary
    // item for it.
    if (!column || measure->NetFunc == gfNA) continue;
    // The label is written as a literal, so its digits and "#" stay text.
    std::string label;
    // Each ASCII character gets a backslash, so "Q1" becomes "\Q\1". Bytes from 0x80 up get none,
    // which keeps multi-byte characters in one piece.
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
  // The group rows' summary items are built from the footers set above, so this call has to follow
  // them.
  if (gridGrouping_) Regroup();
}

// Applies the remembered group columns, then derives the group summaries from the column footers.
// With grouping off or no remembered columns the present groups stay, but the summaries are still
// rebuilt.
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
      // The position advances only for columns really grouped, so levels have no gaps: with A, B,
      // C remembered and B hidden, A gets 0 and C gets 1.
      grid_->GroupBy(field, position++);
    }
  }
  grid_->ShowRowFooter(gridSummary_);
  if (!grid_->DefaultSummaryGroup()) {
    grid_->SummaryGroups().push_back(SummaryGroup{"Default", {}});
    grid_->DefaultSummaryGroupName("Default");
  }
  SummaryGroup& group = *grid_->DefaultSummaryGroup();
  // Emptied first, since the items are appended below and would otherwise double with each call.
  group.Items.clear();
  for (const GridColumn& column : grid_->Columns()) {
    if (column.FooterType == SummaryType::None) continue;
    group.Items.push_back(
        SummaryItem{column.FooterType, column.FooterFormat,
                    column.FooterField.empty() ? column.FieldName : column.FooterField});
  }
}

void TVQChart::RecordGridGroups() {
  // Only changes made in the grid itself count as a new layout, not those that come from an
  // update, a navigation or the panel's own regrouping.
  if (inUpdate_ || navigating_ || groupingByPanel_) return;
  gridGroupColumns_ = grid_->GroupedColumns();
  gridLayoutUsed_.clear();
  // Joins the names in the form GridLayoutUsed takes apart: A and B give "A;B", no groups give an
  // empty string.
  for (size_t k = 0; k < gridGroupColumns_.size(); ++k) {
    if (k > 0) gridLayoutUsed_ += ";";
    gridLayoutUsed_ += gridGroupColumns_[k];
  }
}

}  // namespace plotpanel
