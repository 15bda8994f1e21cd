// Arbitrary text as a saved report: the panel reads what it can, shows its
// boxes, and always ends outside every bracket; writing the report again
// either works or fails with the panel's own error.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plotpanel/tvq_chart.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"

NERIMO_FUZZ_TARGET(chart_report)(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  plotpanel::TVQChart panel;
  panel.CreateWnd();
  panel.SetReportXML(input);
  if (panel.InUpdate() || panel.InColumnUpdate()) throw std::logic_error("a bracket stayed open");
  std::string report;
  try {
    panel.GetReportXML(false, report);
  } catch (const runtime::ComError& error) {
    if (error.Number() != plotpanel::errReportValue) throw;
    return 0;
  }
  plotpanel::TVQChart fresh;
  fresh.CreateWnd();
  fresh.SetReportXML(report);
  if (fresh.DataColumnCount() != panel.DataColumnCount()) throw std::logic_error("columns lost on the way back");
  return 0;
}
