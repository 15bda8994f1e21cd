// The table view of the chart panel as a model: a data grid bound to a memory
// table, with its columns, filter, grouping, summary footers, sorting, the
// selection copy and a report link for printing. A Qt widget mirrors it;
// tests read what a user would see (RowTexts, FooterTexts).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/trx_memory_data_vq.hpp"

namespace plotpanel {

enum class SummaryType { None, Sum, Average, Minimum, Maximum };

struct GridColumn {
  std::string FieldName;
  std::string Caption;
  bool Visible = true;
  bool ReadOnly = false;
  bool EditorEnabled = true;
  // A date-time column's display: short date, a blank and the long time,
  // midnight included.
  bool DateTimeDisplay = false;
  // A number pattern of the platform's Format for the cells' values (a
  // measure's own format); empty: the field's text.
  std::string DisplayFormat;
  SummaryType FooterType = SummaryType::None;
  std::string FooterFormat;  // a number pattern of the platform's Format
  std::string FooterField;   // empty: the column's own field
};

struct SummaryItem {
  SummaryType Type = SummaryType::None;
  std::string Format;
  std::string Field;

  bool operator==(const SummaryItem&) const = default;
};

struct SummaryGroup {
  std::string Name;
  std::vector<SummaryItem> Items;
};

// One row as the grid shows it: a group row (its caption and value in one
// cell) or a data row (the visible columns' texts).
struct GridRow {
  bool Group = false;
  int32_t Level = 0;  // group rows: the grouped column's place in the group list
  bool Expanded = true;
  // Group rows: the group values from the outermost level down to this one.
  std::vector<std::string> Path;
  // Data rows: the index among all shown rows, as SelectCells counts them.
  int32_t Shown = -1;
  std::vector<std::string> Cells;

  bool operator==(const GridRow&) const = default;
};

// What the report link was asked to do.
enum class GridPrintRequest { PrintWithDialog, PageSetup, Preview };

class DataGrid {
public:
  using NotifyEvent = std::function<void()>;

  // ----- the data source
  const std::shared_ptr<TRxMemoryDataVQ>& DataSet() const noexcept { return dataSet_; }
  void DataSet(std::shared_ptr<TRxMemoryDataVQ> table) { dataSet_ = std::move(table); }
  const std::string& KeyField() const noexcept { return keyField_; }
  void KeyField(std::string_view field) { keyField_ = std::string(field); }

  bool Enabled() const noexcept { return enabled_; }
  void Enabled(bool enabled) noexcept { enabled_ = enabled; }
  bool Visible() const noexcept { return visible_; }
  void Visible(bool visible) noexcept { visible_ = visible; }

  // ----- columns
  std::vector<GridColumn>& Columns() noexcept { return columns_; }
  const std::vector<GridColumn>& Columns() const noexcept { return columns_; }
  GridColumn* ColumnByField(std::string_view field);
  void AddColumn(GridColumn column) { columns_.push_back(std::move(column)); }
  void ClearColumns();

  // ----- filter
  bool Filter() const noexcept { return filter_; }
  void Filter(bool on) noexcept { filter_ = on; }
  // Rows whose column text equals the value; only while the filter is on.
  // An empty value takes the field's condition away.
  void FilterValue(std::string_view field, std::string_view value);
  std::string FilterValueOf(std::string_view field) const;
  void ClearFilterValues() { filterValues_.clear(); }

  // ----- grouping
  bool ShowGroupPanel() const noexcept { return showGroupPanel_; }
  void ShowGroupPanel(bool shown) noexcept { showGroupPanel_ = shown; }
  // Fields of the grouped columns in group order.
  const std::vector<std::string>& GroupedColumns() const noexcept { return grouped_; }
  // Groups by the field at `position` (clamped to the list); each change
  // tells the group-list-reloaded listener.
  void GroupBy(std::string_view field, size_t position);
  void Ungroup(std::string_view field);
  void OnGroupListReloaded(NotifyEvent handler) { onGroupListReloaded_ = std::move(handler); }
  bool Expanded() const noexcept { return expanded_; }
  void FullExpand() noexcept {
    expanded_ = true;
    toggled_.clear();
  }
  void FullCollapse() noexcept {
    expanded_ = false;
    toggled_.clear();
  }
  // Expands or collapses one group row, named by its Path.
  void ExpandGroup(const std::vector<std::string>& path, bool expanded);

  // ----- summaries
  std::vector<SummaryGroup>& SummaryGroups() noexcept { return summaryGroups_; }
  // The default group, or nothing.
  SummaryGroup* DefaultSummaryGroup();
  void DefaultSummaryGroupName(std::string_view name) { defaultGroup_ = std::string(name); }
  bool ShowFooter() const noexcept { return showFooter_; }
  void ShowFooter(bool shown) noexcept { showFooter_ = shown; }
  bool ShowRowFooter() const noexcept { return showRowFooter_; }
  void ShowRowFooter(bool shown) noexcept { showRowFooter_ = shown; }

  bool AutoWidth() const noexcept { return autoWidth_; }
  void AutoWidth(bool on) noexcept { autoWidth_ = on; }
  // Sorts on the ";"-separated fields (multi-column sort).
  void SortBy(std::string_view fields);
  const std::string& SortFields() const noexcept { return sortFields_; }
  // A click on a column's heading sorts by that column alone; with `add`
  // (Shift held) the column joins the sort after those already there.
  void SortByHeading(std::string_view field, bool add);

  void BeginUpdate() noexcept { ++updates_; }
  void EndUpdate() noexcept {
    if (updates_ > 0) --updates_;
  }
  bool Updating() const noexcept { return updates_ > 0; }

  // ----- what a user sees
  // Whether the column holds numbers, which read right-aligned.
  bool Numeric(const GridColumn& column) const;
  // The visible columns' texts joined by "|" per shown row, in sort order;
  // when grouped, a group row "<caption>: <value>" before each group's rows
  // (the rows only while expanded).
  std::vector<std::string> RowTexts() const;
  // The same rows with their kind, level and place, for a tree view.
  std::vector<GridRow> Rows() const;
  // The footer of each column with a footer type: its format applied to the
  // sum, average, minimum or maximum of the shown rows; "" while no footer.
  std::vector<std::string> FooterTexts() const;

  // Selects the shown rows and visible columns by 0-based ranges.
  void SelectCells(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn);
  // The selected cells as tab-separated lines, each ended by CR LF.
  std::string SelectedText() const;
  // The selected cells' text goes to the window system's clipboard.
  void CopyToClipboard() const;

  // ----- the report link
  // Records the request, then hands it to the print handler (a window's
  // report link), if any.
  void Print(GridPrintRequest request) {
    printRequests_.push_back(request);
    if (onPrint_) onPrint_(request);
  }
  void OnPrint(std::function<void(GridPrintRequest)> handler) { onPrint_ = std::move(handler); }
  const std::vector<GridPrintRequest>& PrintRequests() const noexcept { return printRequests_; }
  bool ShowDesigner() const noexcept { return showDesigner_; }
  void ShowDesigner(bool show) noexcept { showDesigner_ = show; }

private:
  std::vector<int32_t> ShownPositions() const;
  std::vector<const GridColumn*> VisibleColumns() const;
  std::string CellText(const GridColumn& column, int32_t position) const;
  bool GroupExpanded(const std::vector<std::string>& path) const;
  // Whether every group level above `levels` (0-based count) is expanded.
  bool LevelsExpanded(const std::vector<std::string>& values, size_t levels) const;

  std::shared_ptr<TRxMemoryDataVQ> dataSet_;
  std::string keyField_;
  bool enabled_ = true;
  bool visible_ = true;
  std::vector<GridColumn> columns_;
  bool filter_ = false;
  std::map<std::string, std::string> filterValues_;
  bool showGroupPanel_ = false;
  std::vector<std::string> grouped_;
  NotifyEvent onGroupListReloaded_;
  bool expanded_ = true;
  // Group rows whose state differs from expanded_.
  std::set<std::vector<std::string>> toggled_;
  std::vector<SummaryGroup> summaryGroups_;
  std::string defaultGroup_;
  bool showFooter_ = false;
  bool showRowFooter_ = false;
  bool autoWidth_ = false;
  std::string sortFields_;
  int32_t updates_ = 0;
  int32_t selFirstRow_ = 0;
  int32_t selLastRow_ = -1;
  int32_t selFirstColumn_ = 0;
  int32_t selLastColumn_ = -1;
  std::vector<GridPrintRequest> printRequests_;
  std::function<void(GridPrintRequest)> onPrint_;
  bool showDesigner_ = false;
};

}  // namespace plotpanel
