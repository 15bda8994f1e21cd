// Linked into webfetchwork_testprogram only: the program's task types are the
// fixture's, registered before main; with NERIMO_FIXTURE_WRITES_STATUS set,
// every run writes its status to the server as a real task type does; the
// task NERIMO_FIXTURE_FAILS names returns False.
#include <cstdlib>

#include "webfetchwork/testing/fixture_task_type.hpp"

namespace {

const bool kRegistered = [] {
  webfetchwork::testing::RegisterFixtureTaskTypes();
  webfetchwork::testing::FixtureRecord().writesStatus = std::getenv("NERIMO_FIXTURE_WRITES_STATUS") != nullptr;
  if (const char* failing = std::getenv("NERIMO_FIXTURE_FAILS")) {
    webfetchwork::testing::FixtureRecord().behaviour[failing].result = false;
  }
  return true;
}();

}  // namespace
