/*
 * Plays the part of real task types in tests, steered by a record that belongs to the calling
 * thread. A test registers the factories and fills the record; Run looks up its own key there,
 * acts on what it finds and, like Cancel, logs the key back. Filling, running and reading must
 * therefore happen on one thread.
 */
#include "webfetchwork/testing/fixture_task_type.hpp"

#include <memory>
#include <utility>

#include "askwire/cxml_procedure.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/event_loop.hpp"
#include "webfetchwork/task_status.hpp"

namespace webfetchwork::testing {

namespace {

const std::pair<const char*, const char*> kTaskTypes[] = {
    {"CTraffic", "CTraffic"}, {"CUdr", "CUdr"}, {"CConfig", "CConfig"}, {"CQUD", "CQud"}};

}  // namespace

FixtureRecordData& FixtureRecord() {
  thread_local FixtureRecordData record;
  return record;
}

bool FixtureTaskType::Run() {
  FixtureRecordData& record = FixtureRecord();
  record.runs.push_back(Key());
  const auto found = record.behaviour.find(Key());
  // A copy, so that work done by the loop below can change the map without altering this run; a
  // key with no entry gets the defaults.
  const FixtureBehaviour behaviour = found == record.behaviour.end() ? FixtureBehaviour{} : found->second;
  if (record.writesStatus) StatusMsg(JobId(), Key(), OrigStatusWord(), "Download queued", Connection(), false);
  if (behaviour.runFor.count() > 0) {
    // The condition never holds, so the loop runs for the whole of runFor.
    runtime::EventLoop::Current().run_until([] { return false; }, behaviour.runFor);
  }
  if (behaviour.macroStatus) {
    askwire::CXML_Procedure procedure;
    procedure.Name("status.update_status");
    procedure.AddArgument(JobId(), "int", "job_id", false);
    procedure.AddArgument(Key(), "int", "task_id", false);
    procedure.AddArgument("<NULL>", "int", "status_code", true);
    // Counts runs of all keys, read after the wait: with 42 and 43 recorded, either writes "run
    // 2".
    procedure.AddArgument("Excel report saved: run " + std::to_string(record.runs.size()), "string", "message", false);
    procedure.Execute();
  }
  // Thrown before the cleanup, so "Done" is not written.
  if (behaviour.raise) throw *behaviour.raise;
  // A run that fails stops before its cleanup, as a real task type's does.
  if (record.writesStatus && behaviour.result) {
    StatusMsg(JobId(), Key(), OrigStatusWord(), "Done", Connection(), false);
    SetJobDone(JobId(), Connection());
  }
  return behaviour.result;
}

void FixtureTaskType::Cancel() { FixtureRecord().cancels.push_back(Key()); }

void RegisterFixtureTaskTypes(std::optional<std::string> className) {
  for (const auto& [progName, name] : kTaskTypes) {
    const std::string shown = className.value_or(name);
    // Captured by value, as the factory outlives this iteration.
    const runtime::ClassFactory factory = [shown] { return std::make_shared<FixtureTaskType>(shown); };
    runtime::RegisterClass(std::string("FETCHWORK.") + progName, factory);
    runtime::RegisterClass(std::string("WEBFETCHWORK.") + progName, factory);
  }
}

void UnregisterFixtureTaskTypes() {
  for (const auto& [progName, name] : kTaskTypes) {
    runtime::UnregisterClass(std::string("FETCHWORK.") + progName);
    runtime::UnregisterClass(std::string("WEBFETCHWORK.") + progName);
  }
}

}  // namespace webfetchwork::testing
