// One navigation cell: the rows seen at one time level and one entity level.
// Its aggregated table (CalculatedData) and group index table (GroupNames)
// are computed on first read and kept until the cell is told the rows
// changed (Invalidate). Cell [0][0] shows the row table itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "plotpanel/trx_memory_data_vq.hpp"

namespace plotpanel {

class TVqChartNavComp;

class TLifaGraphHierNavObject {
public:
  // Labels are the display labels of the two fields in `sourceData`.
  TLifaGraphHierNavObject(TVqChartNavComp& navComp, std::string_view netVar, std::string_view timeVar,
                          int32_t netPos, int32_t timePos, std::shared_ptr<TRxMemoryDataVQ> sourceData);
  TLifaGraphHierNavObject(const TLifaGraphHierNavObject&) = delete;
  TLifaGraphHierNavObject& operator=(const TLifaGraphHierNavObject&) = delete;

  const std::string& NetVar() const noexcept { return netVar_; }
  void NetVar(std::string_view name) { netVar_ = std::string(name); }
  const std::string& NetVarLabel() const noexcept { return netVarLabel_; }
  void NetVarLabel(std::string_view label) { netVarLabel_ = std::string(label); }
  const std::string& TimeVar() const noexcept { return timeVar_; }
  void TimeVar(std::string_view name) { timeVar_ = std::string(name); }
  const std::string& TimeVarLabel() const noexcept { return timeVarLabel_; }
  void TimeVarLabel(std::string_view label) { timeVarLabel_ = std::string(label); }
  // Kept; drives nothing.
  bool Active() const noexcept { return active_; }
  void Active(bool active) noexcept { active_ = active; }

  const std::shared_ptr<TRxMemoryDataVQ>& SourceData() const noexcept { return sourceData_; }
  // A new row table makes the cell compute again.
  void SourceData(std::shared_ptr<TRxMemoryDataVQ> sourceData);

  int32_t TimePos() const noexcept { return timePos_; }
  int32_t NetPos() const noexcept { return netPos_; }

  // The rows at this cell's levels: the row table at [0][0]; elsewhere the
  // row table aggregated by TimeVar and every entity level with the time
  // functions when above time level 0, then by TimeVar, NetVar and the
  // coarser entity levels with the net functions when above entity level 0.
  // Nothing when an aggregation failed.
  std::shared_ptr<TRxMemoryDataVQ> CalculatedData();
  bool Calculated() const noexcept { return calculated_; }

  // The group index table of CalculatedData over the coarser entity levels
  // (coarsest first), ordered by NetVar and TimeVar. When it cannot be built
  // the box "Failed to create groupnames on dimension Time=<TimeVar>
  // Netvar=<NetVar>" is shown and nothing is kept.
  std::shared_ptr<TRxMemoryDataVQ> GroupNames();
  // The sort list the group table's positions refer to: the coarser entity
  // levels, NetVar, TimeVar.
  std::string GroupSortFields() const;

  // The rows changed: the aggregate and group table are computed anew on
  // next read.
  void Invalidate();

private:
  friend class TVqChartNavComp;
  // The grid was cleared: the cell keeps what it has and computes nothing more.
  void Detach() noexcept { navComp_ = nullptr; }
  // The coarser entity levels' fields, coarsest first, ";"-separated.
  std::string GroupFields() const;

  TVqChartNavComp* navComp_;
  std::string netVar_;
  std::string netVarLabel_;
  std::string timeVar_;
  std::string timeVarLabel_;
  bool active_ = false;
  std::shared_ptr<TRxMemoryDataVQ> sourceData_;
  int32_t netPos_;
  int32_t timePos_;
  bool calculated_ = false;
  std::shared_ptr<TRxMemoryDataVQ> calculatedData_;
  std::shared_ptr<TRxMemoryDataVQ> groupNames_;
};

}  // namespace plotpanel
