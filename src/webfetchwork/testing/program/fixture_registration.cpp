// Linked into webfetchwork_testprogram only: the program's task types are the
// fixture's, registered before main; with NERIMO_FIXTURE_WRITES_STATUS set,
// every run writes its status to the server as a real task type does; the
// task NERIMO_FIXTURE_FAILS names returns False; every run of the task
// NERIMO_FIXTURE_HOLDS names ("TASK:MILLISECONDS") takes that long, as a
// report macro would, and then writes the macro's status;
// NERIMO_FIXTURE_RUNS_FOR ("key=ms") makes that task's run take so long,
// running the loop meanwhile without waiting on the server.
#include <chrono>
#include <cstdlib>
#include <string>

#include "webfetchwork/testing/fixture_task_type.hpp"

namespace {

const bool kRegistered = [] {
  webfetchwork::testing::RegisterFixtureTaskTypes();
  webfetchwork::testing::FixtureRecord().writesStatus = std::getenv("NERIMO_FIXTURE_WRITES_STATUS") != nullptr;
  if (const char* failing = std::getenv("NERIMO_FIXTURE_FAILS")) {
    webfetchwork::testing::FixtureRecord().behaviour[failing].result = false;
  }
  if (const char* held = std::getenv("NERIMO_FIXTURE_HOLDS")) {
    const std::string hold(held);
    const size_t colon = hold.find(':');
    auto& behaviour = webfetchwork::testing::FixtureRecord().behaviour[hold.substr(0, colon)];
    behaviour.runFor = std::chrono::milliseconds(colon == std::string::npos ? 0 : std::atol(hold.c_str() + colon + 1));
    behaviour.macroStatus = true;
  }
  if (const char* runsFor = std::getenv("NERIMO_FIXTURE_RUNS_FOR")) {
    const std::string setting(runsFor);
    const size_t equals = setting.find('=');
    if (equals != std::string::npos) {
      webfetchwork::testing::FixtureRecord().behaviour[setting.substr(0, equals)].runFor =
          std::chrono::milliseconds(std::stoll(setting.substr(equals + 1)));
    }
  }
  return true;
}();

}  // namespace
