// A task type for the engine's tests: registered by the tests (never by the
// library) under the task types' ProgIDs, it records every Run and Cancel
// and behaves as the test arranges for its key: it takes virtual time
// (running the thread's loop meanwhile, as a real task waiting for the server
// or Excel would), raises an error, or returns false; on request every run
// writes its status to the server as the real task types do.
//
//   webfetchwork::testing::RegisterFixtureTaskTypes();
//   FixtureRecord().behaviour["42"] = {.runFor = std::chrono::seconds{10}};
//   ... the engine runs task 42 ...
//   EXPECT_EQ(FixtureRecord().runs, std::vector<std::string>{"42"});
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "webfetchwork/itask_type.hpp"

namespace webfetchwork::testing {

struct FixtureBehaviour {
  std::chrono::milliseconds runFor{0};
  // After runFor, the run writes "Excel report saved: run N" (N: the runs so
  // far) as the report macros write theirs: to the server, past the engine.
  bool macroStatus = false;
  std::optional<runtime::ComError> raise;
  bool result = true;
};

struct FixtureRecordData {
  std::vector<std::string> runs;     // keys, in the order Run was called
  std::vector<std::string> cancels;  // keys, in the order Cancel was called
  std::map<std::string, FixtureBehaviour> behaviour;  // by key; default: returns true at once
  // Every run also writes the task's status as a real task type does:
  // "Download queued" first, "Done" and the job's completion (SetJobDone)
  // in its cleanup, which a run that returns False does not reach.
  bool writesStatus = false;
};

// The calling thread's record.
FixtureRecordData& FixtureRecord();

class FixtureTaskType : public ITaskType {
public:
  explicit FixtureTaskType(std::string className) : className_(std::move(className)) {}

  std::string ClassName() const override { return className_; }
  bool Run() override;
  void Cancel() override;

private:
  std::string className_;
};

// Registers the fixture under "FETCHWORK.CTraffic", "FETCHWORK.CUdr",
// "FETCHWORK.CConfig" and "FETCHWORK.CQUD" (class name "CQud"), each also with
// "WEB" in front; `className` given replaces every class name (a class the
// factory refuses).
void RegisterFixtureTaskTypes(std::optional<std::string> className = std::nullopt);
void UnregisterFixtureTaskTypes();

}  // namespace webfetchwork::testing
