// The chart of chart mode ctTime: one row per entity, one column per time
// value of the reference entity, the points of the measure NetTimeVar.
#pragma once

#include <memory>

#include "plotpanel/tdrv_lifa_chart_cross.hpp"

namespace plotpanel {

class TDrvLifaChartByTime : public TDrvLifaChartCross {
public:
  explicit TDrvLifaChartByTime(std::shared_ptr<ChartSurface> chart) : TDrvLifaChartCross(std::move(chart), true) {}

  // Does nothing.
  void InitChart() override {}
};

}  // namespace plotpanel
