// Operations on the server's tasks and jobs, and the engine's queue timer;
// each says what it did on standard error.
#include <cctype>
#include <cstdio>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"

namespace fetchwork {

namespace {

// (task, job) pairs as the engine takes them, `items` flat: first index fastest.
Json PairArray(const Json& items) {
  return Json{{"array", {{"lbound", {1, 1}}, {"ubound", {2, items.size() / 2}}, {"items", items}}}};
}

Json Pairs(const std::vector<int32_t>& tasks, const std::vector<int32_t>& jobs) {
  if (tasks.size() != jobs.size()) Usage("every --task needs its --job, in the same order");
  if (tasks.empty()) Usage("give at least one --task T --job J pair");
  Json items = Json::array();
  for (size_t i = 0; i < tasks.size(); ++i) {
    items.push_back(tasks[i]);
    items.push_back(jobs[i]);
  }
  return PairArray(items);
}

// "task 202 of job 2, task 301 of job 3"
std::string PairNames(const std::vector<int32_t>& tasks, const std::vector<int32_t>& jobs) {
  std::string names;
  for (size_t i = 0; i < tasks.size(); ++i) {
    names += (i == 0 ? "" : ", ") + std::string("task ") + std::to_string(tasks[i]) + " of job " +
             std::to_string(jobs[i]);
  }
  return names;
}

// The engine puts the time into its SQL as it stands: only the two forms.
void CheckWhen(const std::string& when) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  if (upper(when) == "SYSDATE") return;
  const bool dateCall = upper(when).rfind("TO_DATE(", 0) == 0 && when.back() == ')';
  if (!dateCall || when.find(';') != std::string::npos || when.find("--") != std::string::npos) {
    Usage("--when takes SYSDATE or TO_DATE(...)");
  }
}

// Said only when the command's requests raised no error.
void Said(const Command& command, const std::string& what) {
  if (command.Outcome() == kExitOk) std::fprintf(stderr, "%s\n", what.c_str());
}

}  // namespace

int StopOrDelete(const LoginOptions& o, bool stop, const std::vector<int32_t>& tasks,
                 const std::vector<int32_t>& jobs) {
  const Json pairs = Pairs(tasks, jobs);
  Command command(o);
  Engine& engine = command.LogIn();
  // The engine takes pairs it does not know without a word.
  for (size_t i = 0; i < tasks.size(); ++i) {
    const std::vector<std::string> rows =
        engine.Query("SELECT TASK_ID FROM REPORT_STATUS_V WHERE TASK_ID = " + std::to_string(tasks[i]) +
                     " AND JOB_ID = " + std::to_string(jobs[i]));
    if (rows.empty()) {
      throw Failure(kExitFailed, "Task " + std::to_string(tasks[i]) + " of job " + std::to_string(jobs[i]) +
                                     " was not found; nothing was " + (stop ? "stopped" : "deleted") +
                                     " ('fetchwork tasks' lists the tasks with their jobs)");
    }
  }
  if (stop) {
    engine.Downloader("StopTasks", Json{engine.ConnectionRef(), pairs});
  } else {
    engine.Downloader("DeleteTasks", Json{pairs, engine.ConnectionRef()});
  }
  Said(command, std::string(stop ? "Stopped " : "Deleted ") + PairNames(tasks, jobs) + ".");
  return command.Outcome();
}

int Purge(const LoginOptions& o, int32_t job, double offset, std::string status) {
  Command command(o);
  Engine& engine = command.LogIn();
  const std::vector<std::string> rows = engine.Query("SELECT JOB_ID, " + EscapedColumn("STATUS_WORD") +
                                                     " FROM REPORT_GROUP_STATUS_V WHERE JOB_ID = " +
                                                     std::to_string(job));
  if (rows.empty()) NotKnown(Target{std::nullopt, job});
  if (status.empty()) {
    // The job keeps its status word unless another is given.
    const std::vector<std::string> fields = SplitRow(rows.front());
    status = fields.size() > 1 ? fields[1] : "";
  }
  engine.Downloader("PurgeJob", Json{job, offset, status, engine.ConnectionRef()});
  // The engine's call tells nothing back: the job's row says whether the
  // server took the mark, and then its time.
  const std::vector<std::string> shows =
      engine.Query("SELECT ID, PURGE_TIME FROM RG_JOBLIST WHERE ID = " + std::to_string(job) +
                   " AND STATUS_MESSAGE LIKE 'Job Group marked%'");
  if (shows.empty()) {
    throw Failure(kExitFailed, "Job " + std::to_string(job) +
                                   " was not marked for deletion: the data server did not take the mark; run the "
                                   "command again");
  }
  const std::vector<std::string> fields = SplitRow(shows.front());
  if (fields.size() < 2 || fields[1].empty()) {
    throw Failure(kExitFailed, "Job " + std::to_string(job) +
                                   " is marked for deletion, but the data server did not take its time; run the "
                                   "command again");
  }
  char days[32];
  // "%g" keeps six digits: 2000000 days would read "2e+06".
  std::snprintf(days, sizeof days, "%.15g", offset);
  Said(command, "Job " + std::to_string(job) + " is marked for deletion in " + days + " day(s), status \"" +
                    EscapeValue(status) + "\".");
  return command.Outcome();
}

int Rerun(const LoginOptions& o, int32_t job, const std::vector<int32_t>& tasks) {
  Command command(o);
  Engine& engine = command.LogIn();
  Json items = Json::array();
  std::string named;
  if (tasks.empty()) {
    items = Json{"NULL", std::to_string(job)};
  } else {
    for (const int32_t task : tasks) {
      items.push_back(std::to_string(task));
      items.push_back(std::to_string(job));
      named += (named.empty() ? "" : ", ") + std::to_string(task);
    }
  }
  const Json done = engine.Downloader("ReRunTaskOrJob", Json{engine.ConnectionRef(), PairArray(items)});
  if (done == true) {
    Said(command, "The server will re-run " + (named.empty() ? "job " + std::to_string(job)
                                                              : "task(s) " + named + " of job " + std::to_string(job)) +
                      ".");
  }
  return command.Outcome(done != true);
}

int Schedule(const LoginOptions& o, const ScheduleOptions& s) {
  CheckWhen(s.when);
  Command command(o);
  Engine& engine = command.LogIn();
  engine.Downloader("JTKill", Json{std::to_string(s.id), std::to_string(s.type), engine.ConnectionRef(),
                                   s.adminTask ? std::to_string(*s.adminTask) : "NULL", s.when, s.suspend});
  Said(command, "Scheduled job type " + std::to_string(s.type) + " for id " + std::to_string(s.id) + " at " +
                    s.when + (s.suspend == "Y" ? ", suspended" : "") + ".");
  return command.Outcome();
}

int EngineSwitch(const LoginOptions& o, const std::string& what) {
  Command command(o);
  // Its own line says the deadline in force.
  Engine& engine = command.LogIn(false);
  engine.Downloader(what == "stop" ? "StopDownloader" : "StartDownloader");
  Said(command, what == "stop" ? "The engine is stopped: queued tasks wait until 'fetchwork engine start'."
                               : "The engine is started: queued tasks run.");
  // The engine's own, which a setting here changes only for an engine started later.
  if (const std::optional<std::optional<std::string>> setting = engine.MacroDeadlineSetting()) {
    Said(command, EngineDeadlineLine(*setting));
  }
  return command.Outcome();
}

}  // namespace fetchwork
