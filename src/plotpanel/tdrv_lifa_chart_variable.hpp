// The chart of chart mode ctVariable: one chart row per record of the cell
// table, labelled by its time and entity values, one column per measure.
// Without grouping the observation bar pages over all records (ordered by
// entity then time, or by time first when VariableGraphSort is 1); with
// grouping the object bar pages over the cell's groups and the observation
// bar over the records of the current group.
#pragma once

#include <memory>

#include "plotpanel/tdrv_lifa_chart.hpp"

namespace plotpanel {

class TDrvLifaChartVariable : public TDrvLifaChart {
public:
  using TDrvLifaChart::TDrvLifaChart;

  // Nothing happens while locked or before the data is ready.
  void PrepareChart() override;
  void FillChart() override;
  // Type 3 (lines), the product title "NerimoWeb chart" and the fonts.
  void InitChart() override;

private:
  void SetCategorySpacing();
  // With grouping: the cell table in the order its group table counts, and
  // the group table at the object bar's position.
  std::shared_ptr<TRxMemoryDataVQ> CurrentGroups();
};

}  // namespace plotpanel
