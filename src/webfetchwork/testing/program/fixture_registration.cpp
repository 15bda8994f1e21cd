// Linked into webfetchwork_testprogram only: the program's task types are the
// fixture's, registered before main; with NERIMO_FIXTURE_WRITES_STATUS set,
// every run writes its status to the server as a real task type does; the
// task NERIMO_FIXTURE_FAILS names returns False; NERIMO_FIXTURE_RUNS_FOR
// ("key=ms") makes that task's run take so long, running the loop meanwhile
// without waiting on the server (as a macro's run in the spreadsheet does).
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
