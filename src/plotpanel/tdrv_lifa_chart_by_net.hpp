// The chart of chart mode ctObject: one row per time value, one column per
// entity of the reference time value, the points of the measure NetTimeVar.
#pragma once

#include <memory>

#include "plotpanel/tdrv_lifa_chart_cross.hpp"

namespace plotpanel {

class TDrvLifaChartByNet : public TDrvLifaChartCross {
public:
  explicit TDrvLifaChartByNet(std::shared_ptr<ChartSurface> chart) : TDrvLifaChartCross(std::move(chart), false) {}

  // A 5 by 5 grid of lines with depth, titled "NerinoWeb chart".
  void InitChart() override {
    Chart().RowCount(5);
    Chart().ColumnCount(5);
    Chart().chartType(chLine3D);
    Chart().TitleText("NerinoWeb chart");
  }
};

}  // namespace plotpanel
