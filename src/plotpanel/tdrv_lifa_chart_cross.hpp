// What the charts of chart modes ctTime and ctObject share: one measure
// (NetTimeVar) over one dimension as rows and the other as columns. The
// columns are the values the other dimension takes at the row value under
// the observation bar when the chart was prepared; scrolling the
// observation bar changes the rows only.
#pragma once

#include <memory>

#include "plotpanel/tdrv_lifa_chart.hpp"

namespace plotpanel {

class TDrvLifaChartCross : public TDrvLifaChart {
public:
  void PrepareChart() override;
  void FillChart() override;

protected:
  // `entityRows`: entities are the rows and time values the columns
  // (ctTime); otherwise the other way round (ctObject).
  TDrvLifaChartCross(std::shared_ptr<ChartSurface> chart, bool entityRows)
      : TDrvLifaChart(std::move(chart)), entityRows_(entityRows) {}

private:
  const std::string& RowVar() const;
  const std::string& ColumnVar() const;
  TRxMemoryDataVQ& RowLabels() const { return entityRows_ ? KeyTable() : TimeTable(); }

  bool entityRows_;
};

}  // namespace plotpanel
