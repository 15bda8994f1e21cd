// Arbitrary lines as a page script: every line answers JSON lines, the
// failures counted are the error lines written, and the control is left
// outside its brackets once the script closes them.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plotpanel/page_script.hpp"
#include "plotpanel/tvq_chart_x.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/fuzz.hpp"
#include "runtime/ui.hpp"

NERIMO_FUZZ_TARGET(page_script)(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  runtime::VirtualClock clock;
  runtime::EventLoop loop(clock);
  auto control = std::make_shared<plotpanel::TVQChartX>();
  control->Panel().CreateWnd();
  int32_t errors = 0;
  plotpanel::PageScript script(control, [&](const std::string& line) {
    const auto answer = nlohmann::json::parse(line, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) throw std::logic_error("an answer that is no JSON object");
    if (answer.contains("error")) ++errors;
  });
  size_t start = 0;
  while (start <= input.size()) {
    const size_t end = std::min(input.find('\n', start), input.size());
    script.RunLine(input.substr(start, end - start));
    start = end + 1;
  }
  if (script.Failures() != errors) throw std::logic_error("failures and error lines differ");
  script.RunLine(R"({"call": "EndColumnUpdate"})");
  script.RunLine(R"({"call": "EndUpdate"})");
  if (control->Panel().InUpdate() || control->Panel().InColumnUpdate()) throw std::logic_error("a bracket stayed open");
  return 0;
}
