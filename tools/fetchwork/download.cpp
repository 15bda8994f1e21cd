// Downloads, waited for task by task, and the log files of tasks and jobs.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "runtime/prefix.hpp"
#include "runtime/server_names.hpp"
#include "toolbase/cemail_options.hpp"

namespace fetchwork {

namespace {

// The published values of the download requests.
const std::map<std::string, int> kOutputs{{"excel", 1}, {"log", 2}, {"map", 3}, {"raw", 4}};
const std::map<std::string, int> kGroupings{{"default", 1}, {"individual", 2}, {"server", 3}, {"report", 4}};
constexpr int kIdIsTask = 1;
constexpr int kIdIsJob = 2;
constexpr std::chrono::milliseconds kPollInterval{250};
// How often a download that waits for its tasks' ends asks the engine how
// they stand (a task the engine let go of without an end, a stopped engine).
constexpr int kPollsPerCheck = 4;
// The engine's reason for a task of the request queued already for another
// output.
constexpr std::string_view kQueuedForAnotherOutput = "it is queued already for another output";
// What Ctrl-C leaves once the tasks are handed on.
constexpr const char* kTasksGoOn = "the tasks go on in the engine";

// The (word, message) pairs this command's run of a task wrote, whichever
// program wrote them (the macros write theirs from the spreadsheet
// application): the task's status history from the run's first status the
// engine told on; the engine's own when the server cannot tell.
std::vector<std::pair<std::string, std::string>> WrittenByTheRun(Engine& engine, const std::string& task) {
  const std::vector<std::pair<std::string, std::string>> own = engine.StatusesOf(task);
  if (own.empty()) return own;
  try {
    std::vector<std::pair<std::string, std::string>> history;
    for (const std::string& row :
         engine.Query("SELECT " + EscapedColumn("c.STATUS_WORD") + ", " + EscapedColumn("s.STATUS_MESSAGE") +
                      " FROM TASK_STATUS s LEFT JOIN STATUS_CODES c ON c.STATUS_CODE = s.STATUS_CODE"
                      " WHERE s.TASK_ID = " + std::to_string(std::atoll(task.c_str())) + " ORDER BY s.ROWID")) {
      const std::vector<std::string> fields = SplitRow(row);
      history.emplace_back(fields.front(), fields.size() > 1 ? fields[1] : "");
    }
    return RunStatuses(history, own);
  } catch (const Failure&) {
    return own;
  }
}

// Whether the task's destination mails its report; false when the server
// cannot tell.
bool DestinationMails(Engine& engine, const std::string& task) {
  try {
    const std::vector<std::string> rows =
        engine.Query("SELECT d.TOEMAIL FROM RG_TASKLIST t JOIN PM_DESTINATION d ON d.ID = t.DESTINATIONID"
                     " WHERE t.ID = " + std::to_string(std::atoll(task.c_str())));
    return !rows.empty() && rows.front() == "Y";
  } catch (const Failure& failure) {
    // A data server gone away cannot tell either; an engine gone is told
    // by the wait's next call.
    if (failure.Code() != kExitFailed && failure.Code() != kExitUnreachable) throw;
    return false;
  }
}

// The job's own last task among those its request handed on or could not
// (the job lists its tasks by id).
std::string JobsLastTask(const std::vector<std::string>& ids, const std::vector<std::string>& notQueued) {
  std::string last = ids.empty() ? std::string() : ids.back();
  for (const std::string& task : notQueued) {
    if (std::atoll(task.c_str()) > std::atoll(last.c_str())) last = task;
  }
  return last;
}

// The lines of a download's task ends: one a task, done with its files or
// failed and why; with `verbose`, its statuses and what it wrote on the way.
class EndLines {
public:
  // `ids`: the tasks handed on, in order; `notQueued`: those the request
  // could not hand on (the job's own last task mails the job's reports);
  // `taskAlone`: a task's request, never mailed.
  EndLines(Engine& engine, const LoginSettings& server, const std::vector<std::string>& ids,
           const std::vector<std::string>& notQueued, bool taskAlone, bool verbose)
      : engine_(engine), server_(server), ids_(ids), jobLast_(JobsLastTask(ids, notQueued)), taskAlone_(taskAlone),
        verbose_(verbose) {}

  void Print(TaskEnd end);
  Engine& TheEngine() { return engine_; }
  // Whether a line said that the data server was lost.
  bool ServerLostTold() const { return serverLostTold_; }

private:
  std::string NotMailed(const TaskEnd& end);

  Engine& engine_;
  const LoginSettings& server_;
  const std::vector<std::string>& ids_;
  std::string jobLast_;
  bool taskAlone_;
  bool verbose_;
  std::optional<bool> lastMails_;
  bool serverLostTold_ = false;
};

// Why a task whose destination mails was not mailed: "" when it was, or
// when its mail is still to come with the job's last task.
std::string EndLines::NotMailed(const TaskEnd& end) {
  if (!end.mail.empty() || !DestinationMails(engine_, end.task)) return "";
  if (taskAlone_) return "a task alone is never mailed, only a job's download mails";
  if (end.task == jobLast_) return "";
  const std::string goes = "a job's mail goes with its last task, and task " + OneLine(jobLast_);
  if (std::find(ids_.begin(), ids_.end(), jobLast_) == ids_.end()) return goes + " was not handed on";
  if (!lastMails_) lastMails_ = DestinationMails(engine_, jobLast_);
  return *lastMails_ ? "" : goes + "'s destination does not mail";
}

void EndLines::Print(TaskEnd end) {
  TaskEndFacts facts;
  if (end.Failed()) {
    // A task that failed because the data server went away: that is why,
    // and its socket errors say nothing more.
    if (const std::string why = DataServerUnreachable(server_.host, server_.port); !why.empty()) {
      facts.serverLost = "the data server " + server_.host + ":" + server_.port + " cannot be reached (" + why + ")";
      facts.statuses = engine_.StatusesOf(end.task);
      serverLostTold_ = true;
    }
  }
  if (facts.serverLost.empty() && end.outcome != "NotQueued") {
    if (end.word.empty()) {
      // A task type that wrote no status of its own: the server's row.
      try {
        const std::vector<std::string> rows = engine_.Query(
            "SELECT TASK_ID, " + EscapedColumn("STATUS_WORD") + ", " + EscapedColumn("STATUS_MESSAGE") +
            " FROM REPORT_STATUS_V WHERE TASK_ID = " + std::to_string(std::atoll(end.task.c_str())));
        if (!rows.empty()) {
          const std::vector<std::string> fields = SplitRow(rows.front());
          end.word = fields.size() > 1 ? fields[1] : "";
          end.message = fields.size() > 2 ? fields[2] : "";
        }
      } catch (const Failure& failure) {
        if (failure.Code() != kExitFailed && failure.Code() != kExitUnreachable) throw;
      }
    }
    if (verbose_) facts.statuses = WrittenByTheRun(engine_, end.task);
  }
  if (facts.serverLost.empty()) facts.notMailed = NotMailed(end);
  if (end.mail.starts_with("Failed")) {
    toolbase::CEMailOptions mail;
    mail.LoadData();
    if (!mail.SMTPServer().empty()) facts.mailServer = mail.SMTPServer() + ":" + mail.SMTPPort();
  }
  const std::string line = TaskEndLine(end, facts, verbose_);
  engine_.TellTaskLines(end.task, line, !facts.serverLost.empty());
  std::printf("%s\n", line.c_str());
  for (const UnansweredStatus& status : end.unanswered) {
    if (const std::string said = UnansweredLine(end, status, verbose_); !said.empty()) {
      std::printf("%s\n", said.c_str());
    }
  }
  std::fflush(stdout);
}

// Where a file the engine showed is kept for the user, as `name` in the
// prefix's fetchwork/`folder`: the engine's copy goes with its temporary
// files when it shuts down.
std::filesystem::path KeptCopy(const std::string& folder, const std::string& name, const std::filesystem::path& shown) {
  const std::filesystem::path kept = runtime::Prefix() / "fetchwork" / folder / name;
  std::filesystem::create_directories(kept.parent_path());
  std::error_code error;
  std::filesystem::copy_file(shown, kept, std::filesystem::copy_options::overwrite_existing, error);
  if (error) throw Failure(kExitFailed, "cannot keep the file " + shown.string() + ": " + error.message());
  return kept;
}

// A task's output that is one of the engine's temporary files (raw data or
// a log it showed) becomes a kept copy: raw data as raw/task-N.txt
// (task-N-2.txt, ... for a task's further files), a log as `log --path`
// keeps it (a request for another output may show the log instead).
void KeepShownFiles(TaskEnd& end, const std::string& output) {
  int kept = 0;
  for (std::string& file : end.files) {
    if (!file.ends_with(".tmp")) continue;
    // One plain name, whatever the task id holds.
    const std::string name =
        runtime::PlainName("task-" + end.task + (++kept > 1 ? "-" + std::to_string(kept) : ""));
    try {
      file = (output == "raw" ? KeptCopy("raw", name + ".txt", file) : KeptCopy("logs", name + ".log", file)).string();
    } catch (const Failure& failure) {
      std::fprintf(stderr, "fetchwork: %s\n", failure.what());
    }
  }
}

// Waits for the end of every task in `ids` (TaskEnded), printing each as it
// comes; a task that leaves the engine without one ends as failed.
std::vector<TaskEnd> WaitForTasks(EndLines& lines, const std::vector<std::string>& ids, const std::string& output) {
  Engine& engine = lines.TheEngine();
  std::vector<TaskEnd> ends;
  std::set<std::string> open(ids.begin(), ids.end());
  size_t told = 0;
  bool stoppedTold = false;
  const auto interrupted = [&] {
    if (!Interrupted()) return;
    WaitingEnds();
    engine.EndProgressLine();
    throw Failure(InterruptedExitCode(), std::string("interrupted: ") + kTasksGoOn);
  };
  // Whatever ends the wait early (Ctrl-C, the engine gone), the errors held
  // back for a result line that will not come are told.
  struct TellHeld {
    Engine& engine;
    const std::set<std::string>& open;
    ~TellHeld() {
      for (const std::string& id : open) engine.TellTaskLines(id, "");
    }
  } tellHeld{engine, open};
  const auto takeEnds = [&] {
    for (; told < engine.EndedTasks().size(); ++told) {
      TaskEnd end = engine.EndedTasks()[told];
      if (open.erase(end.task) == 0) continue;
      KeepShownFiles(end, output);
      ends.push_back(end);
      lines.Print(end);
    }
  };
  WaitingBegins();
  for (int polls = 0;; ++polls) {
    takeEnds();
    if (open.empty()) break;
    interrupted();
    if (polls % kPollsPerCheck == kPollsPerCheck - 1) {
      // Events come before the reply that follows them: a task neither
      // queued nor running now has ended without telling.
      const Json state = engine.Call("", "EngineState");
      engine.TellQueuedWait(state);
      std::set<std::string> present;
      const bool running = state["running"].is_string();
      if (running) present.insert(state["running"].get<std::string>());
      std::string queued;
      for (const Json& key : state["queued"]) {
        if (!key.is_string()) continue;
        present.insert(key.get<std::string>());
        if (open.count(key.get<std::string>()) && queued.empty()) queued = key.get<std::string>();
      }
      // A queue nobody ticks: the engine was stopped (or never started).
      if (!stoppedTold && !running && !queued.empty() && state.value("timer", true) == false) {
        std::fprintf(stderr,
                     "Task %s is queued, but the engine is stopped: 'fetchwork engine start' runs the queue "
                     "(Ctrl-C stops waiting; the tasks stay queued)\n",
                     queued.c_str());
        std::fflush(stderr);
        stoppedTold = true;
      }
      takeEnds();
      for (auto it = open.begin(); it != open.end();) {
        if (present.count(*it)) {
          ++it;
          continue;
        }
        TaskEnd lost{*it, "", "Failed", "the engine let go of the task without an end", "", "", {}, ""};
        ends.push_back(lost);
        lines.Print(lost);
        it = open.erase(it);
      }
      if (open.empty()) break;
    }
    engine.WaitForEvents(kPollInterval);
    interrupted();
  }
  WaitingEnds();
  return ends;
}

std::filesystem::path KeptLog(const Target& target, const std::filesystem::path& shown) {
  return KeptCopy("logs", (target.task ? "task-" : "job-") + target.Id() + ".log", shown);
}

}  // namespace

void Target::Check() const {
  if (task.has_value() == job.has_value()) Usage("give either --task N or --job N");
}

int Download(const LoginOptions& o, const Target& target, const std::string& output, const std::string& grouping,
             bool noWait) {
  target.Check();
  Command command(o);
  Engine& engine = command.LogIn();
  RequireKnown(engine, target);
  const Json args{target.Id(), engine.ConnectionRef(), kOutputs.at(output), kGroupings.at(grouping)};
  // Why the engine will not download a task or job of the status it has
  // ("Task 401: Only tasks with status of 'Done' can be downloaded."): said
  // once, with the status, if nothing is handed on.
  engine.HoldNotices((target.task ? "Task " : "Job ") + target.Id() + ": Only ");
  // The request's errors wait for the lines of the tasks it could not queue,
  // which may tell them already.
  engine.HoldErrors(true);
  Json handedOn;
  try {
    handedOn = engine.Downloader(target.task ? "DownloadReport" : "DownloadReportGroup", args);
  } catch (...) {
    engine.HoldErrors(false);
    for (const std::string& line : engine.TakeHeldErrors()) std::fprintf(stderr, "%s\n", line.c_str());
    throw;
  }
  engine.HoldErrors(false);
  const std::vector<std::string> errors = engine.TakeHeldErrors();
  engine.HoldNotices("");
  std::vector<std::string> notices = engine.TakeHeldNotices();
  InterruptTells(kTasksGoOn);
  std::vector<std::string> ids;
  if (handedOn.is_array()) {
    for (const Json& id : handedOn) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
  }
  // The tasks the request could not queue, each with why.
  bool failed = false;
  std::vector<std::string> notQueued;
  std::string notQueuedLines;
  for (const TaskEnd& end : engine.EndedTasks()) {
    if (end.outcome != "NotQueued") continue;
    // One queued for another output runs all the same: the engine gives the
    // job's mail to the last task handed on.
    if (!end.reason.starts_with(kQueuedForAnotherOutput)) notQueued.push_back(end.task);
    const std::string line = "Task " + end.task + " was not queued: " + PlainText(end.reason);
    std::fprintf(stderr, "%s\n", line.c_str());
    notQueuedLines += line + "\n";
    failed = true;
  }
  for (const std::string& line : errors) {
    // Said already, in the line of the task it kept from the queue (whose
    // reason may be cut short: its start is enough).
    const size_t words = line.find(": ");
    if (words != std::string::npos && notQueuedLines.find(line.substr(words + 2, 60)) != std::string::npos) continue;
    // A task alone that the engine could not look up: its error is why it
    // was not handed on, one line, and nothing was written for it.
    if (target.task && ids.empty() && words != std::string::npos) {
      std::fprintf(stderr, "Task %s was not queued: the engine could not hand it on (%s); nothing was written for it\n",
                   target.Id().c_str(), line.substr(words + 2).c_str());
      failed = true;
      continue;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Unless the line below says it.
  if (!ids.empty() || !engine.DisplayedFiles().empty() || failed) {
    for (const std::string& notice : notices) std::fprintf(stderr, "%s\n", PlainText(notice).c_str());
    notices.clear();
  }
  std::fflush(stderr);
  if (ids.empty() && !engine.DisplayedFiles().empty()) {
    // The request showed the log instead (asked for, or all the job allows):
    // kept where it outlives the engine's temporary files.
    std::printf("Log of %s: %s\n", target.Name().c_str(), KeptLog(target, engine.DisplayedFiles().back()).c_str());
    return command.Outcome(failed);
  }
  // Nothing handed on, each task told why: that is all there is to say.
  if (ids.empty() && failed) return command.Outcome(failed);
  if (ids.empty()) {
    const std::vector<std::string> rows =
        engine.Query("SELECT " + EscapedColumn("STATUS_WORD") + " FROM " +
                     (target.task ? "REPORT_STATUS_V WHERE TASK_ID = " : "REPORT_GROUP_STATUS_V WHERE JOB_ID = ") +
                     target.Id());
    const std::string status = rows.empty() ? "" : SplitRow(rows.front()).front();
    std::string why = status.empty() ? "" : "its status is " + PlainText(status);
    if (target.job) {
      why += std::string(why.empty() ? "" : "; ") + "'fetchwork tasks --job " + target.Id() + "' shows its tasks";
    }
    if (!notices.empty()) {
      // The engine's reason, once, and the status it was given for.
      std::string told = PlainText(notices.front());
      if (told.ends_with('.')) told.pop_back();
      throw Failure(kExitFailed, told + (why.empty() ? "" : "; " + why));
    }
    throw Failure(kExitFailed, "nothing was handed on: " + target.Name() + " cannot be downloaded now" +
                                   (why.empty() ? "" : " (" + why + ")"));
  }
  for (const std::string& id : ids) std::printf("%s\n", id.c_str());
  std::fflush(stdout);
  if (noWait) return command.Outcome(failed);
  engine.FollowProgress(ids, ::isatty(STDERR_FILENO) == 1);
  EndLines lines(engine, command.Settings(), ids, notQueued, target.task.has_value(), o.verbose);
  for (const TaskEnd& end : WaitForTasks(lines, ids, output)) failed = failed || end.Failed();
  // A task that failed because the data server went away: that is the
  // server's, not the request's.
  if (lines.ServerLostTold()) return kExitUnreachable;
  // Every task done: what waits for the server was said, and the engine
  // writes it; a failure may be the server's.
  if (command.Outcome(failed) != kExitOk) CheckDataServer(command.Settings().host, command.Settings().port);
  return command.Outcome(failed);
}

int Log(const LoginOptions& o, const Target& target, bool pathOnly) {
  target.Check();
  Command command(o);
  Engine& engine = command.LogIn();
  RequireKnown(engine, target);
  const int kind = target.task ? kIdIsTask : kIdIsJob;
  // The engine's error says what went wrong inside it: after the plain
  // line, and only with --verbose.
  const auto details = [&] {
    engine.HoldErrors(false);
    std::string text;
    for (const std::string& line : engine.TakeHeldErrors()) text += "\n" + line;
    return o.verbose ? text : std::string();
  };
  engine.HoldErrors(true);
  Json shown;
  try {
    shown = engine.Downloader("DownloadLogFile", Json{target.Id(), kind, engine.ConnectionRef()});
  } catch (const Failure& failure) {
    throw Failure(failure.Code(), failure.what() + details());
  }
  if (shown != true || engine.DisplayedFiles().empty()) {
    std::string advice;
    if (target.task) {
      const std::vector<std::string> jobs =
          engine.Query("SELECT JOB_ID FROM REPORT_STATUS_V WHERE TASK_ID = " + target.Id());
      advice = "; 'fetchwork log --job " + (jobs.empty() ? std::string("N") : EscapeValue(jobs.front())) +
               "' shows its job's log";
    }
    throw Failure(kExitFailed, target.Name() + " has no log file" + advice + details());
  }
  engine.HoldErrors(false);
  for (const std::string& line : engine.TakeHeldErrors()) std::fprintf(stderr, "%s\n", line.c_str());
  const std::filesystem::path path = engine.DisplayedFiles().back();
  if (pathOnly) {
    std::printf("%s\n", KeptLog(target, path).c_str());
    return command.Outcome();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(kExitFailed, "cannot read " + path.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::fwrite(text.data(), 1, text.size(), stdout);
  return command.Outcome();
}

}  // namespace fetchwork
