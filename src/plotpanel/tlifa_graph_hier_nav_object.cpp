/*
 * Computes one cell of a time-by-entity grid from the row table, on demand. CalculatedData folds
 * the rows first over time and then over entities, and GroupNames builds its group table on that
 * result. Both keep what they made until Invalidate drops it. The neighbouring cells, reached
 * through the navigation component, supply the names of the other entity levels, so a detached
 * cell can only return what it already holds.
 */
#include "plotpanel/tlifa_graph_hier_nav_object.hpp"

#include <utility>

#include "plotpanel/information_box.hpp"
#include "plotpanel/tvq_chart_nav_comp.hpp"
#include "plotpanel/tvq_y_var_obj.hpp"
#include "plotpanel/vq_chart_classes.hpp"
#include "runtime/com_error.hpp"

namespace plotpanel {

namespace {

std::string LabelOf(TRxMemoryDataVQ* table, std::string_view field) {
  if (table == nullptr) return {};
  const int32_t index = table->FieldIndex(field);
  return index < 0 ? std::string() : table->Fields(index).DisplayLabel();
}

}  // namespace

// The labels are read through sourceData before it is moved from, because members are initialised
// in declaration order and sourceData_ is declared after both labels.
TLifaGraphHierNavObject::TLifaGraphHierNavObject(TVqChartNavComp& navComp, std::string_view netVar,
                                                 std::string_view timeVar, int32_t netPos, int32_t timePos,
                                                 std::shared_ptr<TRxMemoryDataVQ> sourceData)
    : navComp_(&navComp),
      netVar_(netVar),
      netVarLabel_(LabelOf(sourceData.get(), netVar)),
      timeVar_(timeVar),
      timeVarLabel_(LabelOf(sourceData.get(), timeVar)),
      sourceData_(std::move(sourceData)),
      netPos_(netPos),
      timePos_(timePos) {}

void TLifaGraphHierNavObject::SourceData(std::shared_ptr<TRxMemoryDataVQ> sourceData) {
  sourceData_ = std::move(sourceData);
  Invalidate();
}

void TLifaGraphHierNavObject::Invalidate() {
  calculated_ = false;
  calculatedData_.reset();
  groupNames_.reset();
}

std::shared_ptr<TRxMemoryDataVQ> TLifaGraphHierNavObject::CalculatedData() {
  if (calculated_ || navComp_ == nullptr) return calculatedData_;
  // Set before the work, so a failed aggregation is not tried again on each read: the result stays
  // null until Invalidate.
  calculated_ = true;
  if (timePos_ == 0 && netPos_ == 0) {
    calculatedData_ = sourceData_;
    return calculatedData_;
  }
  if (!sourceData_) return nullptr;
  std::string keys = timeVar_ + ";" + netVar_;
  for (int32_t entity = netPos_ + 1; entity < navComp_->EntityLevels(); ++entity) {
    if (const auto coarser = navComp_->CellAt(timePos_, entity)) keys += ";" + coarser->NetVar();
  }
  std::string columns;
  std::string functions;
  std::shared_ptr<TRxMemoryDataVQ> table;
  if (timePos_ > 0) {
    // Folding over time keeps every entity level, so that the net functions,
    // not the time functions, fold the finer entities away next.
    std::string timeKeys = timeVar_;
    for (int32_t entity = 0; entity < navComp_->EntityLevels(); ++entity) {
      if (const auto level = navComp_->CellAt(timePos_, entity)) timeKeys += ";" + level->NetVar();
    }
    // Flag 1 asks for the time functions and 0, below, for the net functions.
    if (const auto& yVars = navComp_->YVars()) yVars->GetAnalyzeColumns(1, columns, functions);
    table = AggregateTable(*sourceData_, timeKeys, columns, functions);
    if (!table) return nullptr;
  }
  if (netPos_ > 0) {
    columns.clear();
    functions.clear();
    if (const auto& yVars = navComp_->YVars()) yVars->GetAnalyzeColumns(0, columns, functions);
    // Above both base levels this folds the time result again; at time level 0 it starts from the
    // rows. A cell at time 1, entity 0 skips this step and keeps the first table.
    table = AggregateTable(table ? *table : *sourceData_, keys, columns, functions);
  }
  calculatedData_ = std::move(table);
  return calculatedData_;
}

std::string TLifaGraphHierNavObject::GroupFields() const {
  std::string groups;
  if (navComp_ == nullptr) return groups;
  // Counts down so that the coarsest level comes first: with 3 levels and netPos_ 0, the fields of
  // entity 2, then 1.
  for (int32_t entity = navComp_->EntityLevels() - 1; entity > netPos_; --entity) {
    const auto coarser = navComp_->CellAt(timePos_, entity);
    if (!coarser) continue;
    if (!groups.empty()) groups += ";";
    groups += coarser->NetVar();
  }
  return groups;
}

std::string TLifaGraphHierNavObject::GroupSortFields() const {
  const std::string groups = GroupFields();
  const std::string order = netVar_ + ";" + timeVar_;
  return groups.empty() ? order : groups + ";" + order;
}

std::shared_ptr<TRxMemoryDataVQ> TLifaGraphHierNavObject::GroupNames() {
  if (groupNames_ || navComp_ == nullptr) return groupNames_;
  const std::string groups = GroupFields();
  std::shared_ptr<TRxMemoryDataVQ> table;
  try {
    const auto data = CalculatedData();
    // Raised so that a failed aggregation ends in the same message as a failed BuildGroupTable.
    // Nothing is kept then, so the next call tries again.
    if (!data) runtime::RaisePlatformError(runtime::errObjectNotSet, "plotpanel.TLifaGraphHierNavObject.GroupNames");
    BuildGroupTable(*data, table, groups, netVar_ + ";" + timeVar_);
  } catch (const runtime::ComError&) {
    ShowInformation("Failed to create groupnames on dimension Time=" + timeVar_ + " Netvar=" + netVar_);
    return nullptr;
  }
  groupNames_ = std::move(table);
  return groupNames_;
}

}  // namespace plotpanel
