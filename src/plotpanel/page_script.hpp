// The page script of the chart control's host program: JSON lines that stand
// in for the browser page's calls, run one at a time against a control. Each
// line is one of
//   {"call": "DataAddRowData", "args": ["2004-03-07 00:00:00;c1;12", ";"]}
//   {"get": "View"}
//   {"let": "View", "value": 1}
//   {"answer": "OnCanResize", "Resize": false, "NewWidth": 640}   the next resize question
//   {"resize": [800, 600]}                                          the host resizes the control
// and writes one JSON line per result:
//   {"member": "View", "value": 1}
//   {"member": "DataAddRowData", "hresult": "0x80004005", "description": "Datatype missmatch ..."}
// and one per event the control fires: {"event": "OnResize"}. A member's
// failure result is output like any result. A line that is not JSON, names
// no member, or carries arguments of the wrong kind answers
//   {"error": "<what is wrong>", "line": <number>}
// and counts as a script failure; the script goes on. Arguments follow the
// member's kinds: long and short take JSON integers, Boolean true or false,
// string a JSON string, any value a JSON scalar; objects cannot be passed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plotpanel {

class TVQChartX;

class PageScript {
public:
  using Output = std::function<void(const std::string& line)>;

  // Connects itself as the control's event sink.
  PageScript(std::shared_ptr<TVQChartX> control, Output output);
  ~PageScript();
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;

  // Runs one line; blank lines are skipped. Never throws.
  void RunLine(std::string_view line);
  // The lines that were not understood so far.
  int32_t Failures() const noexcept { return failures_; }

private:
  class Sink;

  void Run(std::string_view line);
  void Fail(const std::string& what);

  std::shared_ptr<TVQChartX> control_;
  Output output_;
  std::shared_ptr<Sink> sink_;
  int32_t failures_ = 0;
  int32_t lineNumber_ = 0;
};

}  // namespace plotpanel
