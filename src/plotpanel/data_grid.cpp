/*
 * Holds a grid's columns, grouping, sorting, filters and selection, and works out from the
 * attached data set what is shown. ShownPositions is the base: it filters and sorts record
 * positions, and Rows, FooterTexts and SelectedText build on its result. Nothing is cached, so a
 * change to the settings or the data shows at the next call. Field names are compared without
 * regard to case.
 */
#include "plotpanel/data_grid.hpp"

#include <algorithm>
#include <cctype>

#include "runtime/format.hpp"
#include "runtime/variant.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {

namespace {

// The sizes are compared first, so std::equal cannot run past the end of b. The casts matter
// because std::tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The pointer leads into columns_, so it must not be kept across ClearColumns. Null means that no
// column has the field.
GridColumn* DataGrid::ColumnByField(std::string_view field) {
  for (GridColumn& column : columns_) {
    if (SameName(column.FieldName, field)) return &column;
  }
  return nullptr;
}

void DataGrid::ClearColumns() {
  columns_.clear();
  // The handler is told only if there was a grouping to lose.
  if (grouped_.empty()) return;
  grouped_.clear();
  if (onGroupListReloaded_) onGroupListReloaded_();
}

void DataGrid::FilterValue(std::string_view field, std::string_view value) {
  for (auto it = filterValues_.begin(); it != filterValues_.end(); ++it) {
    if (SameName(it->first, field)) {
      // The map's keys keep their spelling, so an entry that differs only in case has to go first,
      // or one field would have two filters. An empty value thus just removes the filter.
      filterValues_.erase(it);
      break;
    }
  }
  if (!value.empty()) filterValues_[std::string(field)] = std::string(value);
}

std::string DataGrid::FilterValueOf(std::string_view field) const {
  for (const auto& [name, value] : filterValues_) {
    if (SameName(name, field)) return value;
  }
  return {};
}

void DataGrid::ExpandGroup(const std::vector<std::string>& path, bool expanded) {
  if (GroupExpanded(path) == expanded) return;
  // toggled_ holds the paths whose state differs from the default in expanded_. With a default of
  // true, collapsing a group inserts its path and expanding it again erases it.
  if (!toggled_.erase(path)) toggled_.insert(path);
}

bool DataGrid::GroupExpanded(const std::vector<std::string>& path) const {
  return expanded_ != toggled_.contains(path);
}

bool DataGrid::LevelsExpanded(const std::vector<std::string>& values, size_t levels) const {
  // Checks the path's prefixes from the outermost group inwards, since one collapsed ancestor
  // hides everything below it. Zero levels give true, which is the ungrouped case.
  for (size_t k = 1; k <= levels && k <= values.size(); ++k) {
    if (!GroupExpanded({values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k)})) return false;
  }
  return true;
}

void DataGrid::GroupBy(std::string_view field, size_t position) {
  auto found = std::find_if(grouped_.begin(), grouped_.end(), [&](const std::string& f) { return SameName(f, field); });
  // The field is taken out first, so position counts in the list without it: moving A to 1 in A,
  // B, C gives B, A, C. A position past the end appends.
  if (found != grouped_.end()) grouped_.erase(found);
  grouped_.insert(grouped_.begin() + static_cast<std::ptrdiff_t>(std::min(position, grouped_.size())),
                  std::string(field));
  // A group row's values name other rows once the levels change.
  toggled_.clear();
  if (onGroupListReloaded_) onGroupListReloaded_();
}

void DataGrid::Ungroup(std::string_view field) {
  auto found = std::find_if(grouped_.begin(), grouped_.end(), [&](const std::string& f) { return SameName(f, field); });
  if (found == grouped_.end()) return;
  grouped_.erase(found);
  toggled_.clear();
  if (onGroupListReloaded_) onGroupListReloaded_();
}

SummaryGroup* DataGrid::DefaultSummaryGroup() {
  for (SummaryGroup& group : summaryGroups_) {
    if (group.Name == defaultGroup_) return &group;
  }
  return nullptr;
}

void DataGrid::SortBy(std::string_view fields) { sortFields_ = std::string(fields); }

void DataGrid::SortByHeading(std::string_view field, bool add) {
  if (!add) {
    sortFields_ = std::string(field);
    return;
  }
  std::vector<std::string> fields = SplitFieldList(sortFields_);
  // A field already in the list keeps its place, so adding it again changes nothing.
  if (std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return SameName(f, field); })) return;
  if (!sortFields_.empty()) sortFields_ += ";";
  sortFields_ += std::string(field);
}

std::vector<int32_t> DataGrid::ShownPositions() const {
  std::vector<int32_t> positions;
  if (!dataSet_ || !dataSet_->Active()) return positions;
  const int32_t count = dataSet_->RecordCount();
  std::vector<std::pair<int32_t, std::string>> filters;
  if (filter_) {
    for (const auto& [field, value] : filterValues_) {
      // Indexes are looked up once here instead of for each record. A filter on a field the data
      // set does not have is ignored.
      const int32_t index = dataSet_->FieldIndex(field);
      if (index >= 0) filters.emplace_back(index, value);
    }
  }
  for (int32_t position = 0; position < count; ++position) {
    bool shown = true;
    for (const auto& [index, value] : filters) shown = shown && dataSet_->TextAt(index, position) == value;
    if (shown) positions.push_back(position);
  }
  std::vector<int32_t> keys;
  // Group fields come before the sort fields so that records of one group end up next to each
  // other. Rows relies on this, as it compares each record only with the one before.
  for (const std::string& field : grouped_) keys.push_back(dataSet_->FieldIndex(field));
  for (const std::string& field : SplitFieldList(sortFields_)) keys.push_back(dataSet_->FieldIndex(field));
  std::erase(keys, -1);
  if (keys.empty()) return positions;
  // The sort is stable, so records equal in each key keep the data set's order.
  std::stable_sort(positions.begin(), positions.end(), [&](int32_t a, int32_t b) {
    for (const int32_t key : keys) {
      const bool nullA = dataSet_->IsNullAt(key, a);
      const bool nullB = dataSet_->IsNullAt(key, b);
      // Nulls come first. Two nulls count as equal and leave the decision to the next key.
      if (nullA != nullB) return nullA;
      if (nullA) continue;
      const TxFieldType type = dataSet_->FieldDefAt(key).DataType;
      // Text fields compare as text, so "10" comes before "9"; other types compare as numbers,
      // where 9 comes before 10.
      if (type == ftString) {
        const std::string textA = dataSet_->TextAt(key, a);
        const std::string textB = dataSet_->TextAt(key, b);
        if (textA != textB) return textA < textB;
        continue;
      }
      const double valueA = dataSet_->FloatAt(key, a);
      const double valueB = dataSet_->FloatAt(key, b);
      if (valueA != valueB) return valueA < valueB;
    }
    return false;
  });
  return positions;
}

std::vector<const GridColumn*> DataGrid::VisibleColumns() const {
  std::vector<const GridColumn*> visible;
  for (const GridColumn& column : columns_) {
    if (column.Visible) visible.push_back(&column);
  }
  return visible;
}

bool DataGrid::Numeric(const GridColumn& column) const {
  const int32_t field = dataSet_ ? dataSet_->FieldIndex(column.FieldName) : -1;
  if (field < 0) return false;
  switch (dataSet_->FieldDefAt(field).DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd: return true;
    default: return false;
  }
}

// Needs an attached data set. The callers pass positions from ShownPositions, which gives none
// without one.
std::string DataGrid::CellText(const GridColumn& column, int32_t position) const {
  const int32_t field = dataSet_->FieldIndex(column.FieldName);
  if (field < 0) return {};
  if (column.DateTimeDisplay && !dataSet_->IsNullAt(field, position) &&
      dataSet_->FieldDefAt(field).DataType == ftDateTime) {
    // The table's own text leaves the time out at midnight.
    const runtime::Variant value = dataSet_->ValueAt(field, position);
    return runtime::Format(value, "Short Date") + " " + runtime::Format(value, "Long Time");
  }
  // A null goes through the table's own text and not through Format.
  if (column.DisplayFormat.empty() || dataSet_->IsNullAt(field, position)) return dataSet_->TextAt(field, position);
  return runtime::Format(dataSet_->ValueAt(field, position), column.DisplayFormat);
}

std::vector<GridRow> DataGrid::Rows() const {
  std::vector<GridRow> rows;
  const std::vector<const GridColumn*> visible = VisibleColumns();
  std::vector<std::string> previous;
  int32_t shown = 0;
  for (const int32_t position : ShownPositions()) {
    std::vector<std::string> groupValues;
    for (const std::string& field : grouped_) {
      const int32_t index = dataSet_->FieldIndex(field);
      groupValues.push_back(index < 0 ? std::string() : dataSet_->TextAt(index, position));
    }
    // Finds the outermost level whose value differs from the record before; headings are written
    // from there inwards. After North, May the record North, June gives 1, so only the second
    // level gets a new heading.
    size_t changed = 0;
    while (changed < groupValues.size() && changed < previous.size() && groupValues[changed] == previous[changed]) {
      ++changed;
    }
    if (previous.empty()) changed = 0;
    if (!groupValues.empty() && (previous.empty() || changed < groupValues.size())) {
      for (size_t level = changed; level < groupValues.size(); ++level) {
        // Looks at the levels above this one only, so a collapsed group still shows its own
        // heading while those inside it are left out.
        if (!LevelsExpanded(groupValues, level)) break;
        const GridColumn* column = nullptr;
        // Searches the hidden columns too, so a grouped field keeps its caption when its column is
        // not shown.
        for (const GridColumn& c : columns_) {
          if (SameName(c.FieldName, grouped_[level])) column = &c;
        }
        GridRow row;
        row.Group = true;
        row.Level = static_cast<int32_t>(level);
        row.Path.assign(groupValues.begin(), groupValues.begin() + static_cast<std::ptrdiff_t>(level) + 1);
        row.Expanded = GroupExpanded(row.Path);
        row.Cells.push_back((column ? column->Caption : grouped_[level]) + ": " + groupValues[level]);
        rows.push_back(std::move(row));
      }
    }
    // Set before the collapsed case is skipped, or the next record of a collapsed group would
    // write the heading again.
    previous = groupValues;
    // Counts records inside collapsed groups as well, so Shown stays an index into ShownPositions,
    // the same numbering SelectedText uses.
    const int32_t index = shown++;
    if (!LevelsExpanded(groupValues, groupValues.size())) continue;
    GridRow row;
    row.Level = static_cast<int32_t>(groupValues.size());
    row.Shown = index;
    for (const GridColumn* column : visible) row.Cells.push_back(CellText(*column, position));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> DataGrid::RowTexts() const {
  std::vector<std::string> texts;
  for (const GridRow& row : Rows()) {
    std::string text;
    for (size_t k = 0; k < row.Cells.size(); ++k) text += (k > 0 ? "|" : "") + row.Cells[k];
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<std::string> DataGrid::FooterTexts() const {
  std::vector<std::string> texts;
  if (!showFooter_) return texts;
  const std::vector<int32_t> positions = ShownPositions();
  for (const GridColumn& column : columns_) {
    // The result has one entry for each column with a footer, hidden ones included, and not one
    // for each visible column.
    if (column.FooterType == SummaryType::None) continue;
    const int32_t field = dataSet_ ? dataSet_->FieldIndex(column.FooterField.empty() ? column.FieldName
                                                                                    : column.FooterField)
                                   : -1;
    double sum = 0;
    double minimum = 0;
    double maximum = 0;
    int32_t count = 0;
    for (const int32_t position : positions) {
      // Nulls are left out of the count too: 2, null and 4 average 3, not 2.
      if (field < 0 || dataSet_->IsNullAt(field, position)) continue;
      const double value = dataSet_->FloatAt(field, position);
      // The first value replaces the starting zero; otherwise the minimum of 5 and 7 would come
      // out as 0.
      minimum = count == 0 ? value : std::min(minimum, value);
      maximum = count == 0 ? value : std::max(maximum, value);
      sum += value;
      ++count;
    }
    if (count == 0) {
      texts.emplace_back();
      continue;
    }
    double shown = sum;
    if (column.FooterType == SummaryType::Average) shown = sum / count;
    if (column.FooterType == SummaryType::Minimum) shown = minimum;
    if (column.FooterType == SummaryType::Maximum) shown = maximum;
    texts.push_back(runtime::Format(runtime::Variant(shown), column.FooterFormat));
  }
  return texts;
}

// Bounds are inclusive, start at zero and are stored as given. SelectedText clamps them when it
// reads them, because the rows may change in between.
void DataGrid::SelectCells(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn) {
  selFirstRow_ = firstRow;
  selLastRow_ = lastRow;
  selFirstColumn_ = firstColumn;
  selLastColumn_ = lastColumn;
}

std::string DataGrid::SelectedText() const {
  std::string text;
  const std::vector<const GridColumn*> visible = VisibleColumns();
  const std::vector<int32_t> positions = ShownPositions();
  // With no rows this becomes -1 and the loop does not run. Rows here are records, so group
  // headings are not counted and records in collapsed groups are.
  const int32_t lastRow = std::min<int32_t>(selLastRow_, static_cast<int32_t>(positions.size()) - 1);
  const int32_t lastColumn = std::min<int32_t>(selLastColumn_, static_cast<int32_t>(visible.size()) - 1);
  for (int32_t row = std::max(selFirstRow_, 0); row <= lastRow; ++row) {
    for (int32_t column = std::max(selFirstColumn_, 0); column <= lastColumn; ++column) {
      if (column > std::max(selFirstColumn_, 0)) text += '\t';
      text += CellText(*visible[static_cast<size_t>(column)], positions[static_cast<size_t>(row)]);
    }
    text += "\r\n";
  }
  return text;
}

void DataGrid::CopyToClipboard() const {
  runtime::ui::CurrentWindowSystem().GetClipboard().SetContents(SelectedText(), {});
}

}  // namespace plotpanel
