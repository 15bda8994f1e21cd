// Arbitrary text to HexToTemplate: bad pairs are reported, a state the
// loader refuses raises its own error and leaves the chart as it was.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plotpanel/chart_surface.hpp"
#include "plotpanel/chart_template.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"

NERIMO_FUZZ_TARGET(chart_template)(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  plotpanel::ChartSurface chart;
  chart.SetSize(1, 1, 2, 2);
  chart.TitleText("before");
  const std::string before = chart.SaveState();
  try {
    plotpanel::HexToTemplate(chart, text);
  } catch (const runtime::ComError& error) {
    if (error.Number() != plotpanel::ChartSurface::errBadChartState) throw;
    if (chart.SaveState() != before) throw std::logic_error("a refused template changed the chart");
  }
  return 0;
}
