#include "fetchwork/command_line.hpp"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"

namespace fetchwork {

namespace {

// An id: decimal digits, within a 32-bit number.
const CLI::Validator kId(
    [](std::string& text) -> std::string {
      const bool digits = !text.empty() && text.size() <= 10 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
      if (!digits || std::stoll(text) > INT32_MAX) return "an id is a whole number, not \"" + text + "\"";
      return "";
    },
    "ID");

CLI::Option* IdOption(CLI::App* app, const std::string& name, std::optional<int32_t>& value, const std::string& what) {
  return app->add_option(name, value, what)->check(kId);
}

// What reads as a command's or an option's name (lower-case letters and
// "-"): anything else may be a password typed on the command line.
bool NameLike(const std::string& text, size_t from) {
  return text.size() > from && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", from) == std::string::npos;
}

// Arguments nobody expected may be a password typed on the command line:
// only what reads as an option's name is repeated.
std::string UnexpectedArguments(const std::vector<std::string>& extras) {
  std::string names;
  size_t hidden = 0;
  for (const std::string& extra : extras) {
    const std::string name = extra.substr(0, extra.find('='));
    if (name.starts_with("--") && NameLike(name, 2)) {
      names += (names.empty() ? "" : " ") + name;
    } else {
      ++hidden;
    }
  }
  std::string text = "unexpected arguments";
  if (!names.empty()) text += ": " + names;
  if (hidden > 0) {
    text += (names.empty() ? ": " : " and ") + std::to_string(hidden) + " value(s), not repeated here";
  }
  return text + " (a password is read from FETCHWORK_PASSWORD or standard input only)";
}

// The first word that stands where the command goes, when it names none of
// `app`'s commands: the unknown command, told with the nearest name.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with("-")) {
      // A global option that takes a value, given apart from it.
      const CLI::Option* option = word.find('=') == std::string::npos ? app.get_option_no_throw(word) : nullptr;
      if (option != nullptr && option->get_type_size_min() > 0) ++i;
      continue;
    }
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    if (std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
    if (!NameLike(word, 0)) return "unknown command (not repeated here); 'fetchwork --help' lists the commands";
    std::string text = "unknown command '" + word + "'";
    if (const std::optional<std::string> near = NearestName(word, names)) return text + "; did you mean '" + *near + "'?";
    return text + "; 'fetchwork --help' lists the commands";
  }
  return std::nullopt;
}

CLI::App* WithExample(CLI::App* app, const std::string& example) {
  app->footer("Example:\n  " + example);
  return app;
}

int Dispatch(int argc, char** argv, LoginOptions& login) {
  CLI::App app{"The command-line front end of the WebFetchwork program.", "fetchwork"};
  WithExample(&app, "fetchwork download --job 1");
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Print the version (and the running engine's) and exit");
  app.add_option("--profile", login.profile, "Connection profile to log in with (default: the current one)");
  app.add_option("--host", login.host, "Data server host (with --port and --user, instead of a profile)");
  app.add_option("--port", login.port, "Data server port (default 6444)")->check(CLI::Range(1, 65535));
  app.add_option("--user", login.user, "User name on the data server");
  app.add_option("--machine", login.machine, "Machine name given at login (default: the host name)");
  app.add_flag("--tsv", login.tsv, "Rows as tab-separated values");
  app.add_flag("--verbose", login.verbose, "Errors with their numbers and where they were raised");

  std::function<int()> action;
  const auto command = [&](const std::string& name, const std::string& what, const std::string& example) {
    CLI::App* sub = app.add_subcommand(name, what);
    sub->fallthrough();
    return WithExample(sub, example);
  };

  // profile add|list|remove
  CLI::App* profile = command("profile", "Connection profiles in the registry",
                              "fetchwork profile add demo --host 127.0.0.1 --port 6444 --user demo --current");
  profile->require_subcommand(1);
  ProfileOptions profileOptions;
  CLI::App* add = WithExample(profile->add_subcommand("add", "Save a profile (password from stdin or FETCHWORK_PASSWORD)"),
                              "fetchwork profile add demo --host 127.0.0.1 --port 6444 --user demo --current");
  add->fallthrough();
  add->add_option("NAME", profileOptions.name, "Profile name")->required();
  add->add_option("--host", profileOptions.host, "Data server host")->required();
  add->add_option("--port", profileOptions.port, "Data server port")->required()->check(CLI::Range(1, 65535));
  add->add_option("--user", profileOptions.user, "User name")->required();
  add->add_flag("--current", profileOptions.current, "Make it the current profile");
  add->callback([&] { action = [&] { return ProfileAdd(profileOptions); }; });
  CLI::App* list = WithExample(profile->add_subcommand("list", "List the profiles"), "fetchwork profile list");
  list->fallthrough();
  list->callback([&] { action = [&] { return ProfileList(login.tsv); }; });
  std::string removeName;
  CLI::App* remove = WithExample(profile->add_subcommand("remove", "Remove a profile"), "fetchwork profile remove demo");
  remove->fallthrough();
  remove->add_option("NAME", removeName, "Profile name")->required();
  remove->callback([&] { action = [&] { return ProfileRemove(removeName); }; });

  SetupOptions setupOptions;
  CLI::App* setup = command("setup", "Write the machine settings an installer would and install the macro folder",
                            "fetchwork setup --smtp-host mail.example.org --smtp-port 25 --sender reports@example.org");
  setup->add_option("--smtp-host", setupOptions.smtpHost, "SMTP server of the mailed reports");
  setup->add_option("--smtp-port", setupOptions.smtpPort, "Its port")->check(CLI::Range(1, 65535));
  setup->add_option("--sender", setupOptions.sender, "Reply address of the mailed reports");
  setup->callback([&] { action = [&] { return Setup(setupOptions); }; });

  command("login", "Log in and say where", "fetchwork --profile demo login")->callback([&] {
    action = [&] { return LogInOnly(login); };
  });

  std::string status;
  CLI::App* jobs = command("jobs", "Rows of the job status view", "fetchwork jobs --status failed");
  jobs->add_option("--status", status, "Only jobs with this status word");
  jobs->callback([&] { action = [&] { return Jobs(login, status); }; });

  Target target;
  CLI::App* tasks = command("tasks", "Rows of the task status view", "fetchwork tasks --job 1");
  IdOption(tasks, "--job", target.job, "Only the tasks of this job");
  tasks->add_option("--status", status, "Only tasks with this status word");
  tasks->callback([&] { action = [&] { return Tasks(login, target.job, status); }; });

  std::string output = "excel";
  std::string grouping = "default";
  bool noWait = false;
  CLI::App* download = command("download", "Hand a task or a job to the engine and wait for its tasks",
                               "fetchwork download --job 1");
  IdOption(download, "--task", target.task, "Task id");
  IdOption(download, "--job", target.job, "Job id");
  download->add_option("--output", output, "excel, log, map or raw")
      ->check(CLI::IsMember({"excel", "log", "map", "raw"}));
  download->add_option("--grouping", grouping, "default, individual, server or report")
      ->check(CLI::IsMember({"default", "individual", "server", "report"}));
  download->add_flag("--no-wait", noWait, "Return once the tasks are handed on");
  download->callback([&] { action = [&] { return Download(login, target, output, grouping, noWait); }; });

  bool pathOnly = false;
  CLI::App* log = command("log", "Show the log file of a task or a job", "fetchwork log --job 1 --path");
  IdOption(log, "--task", target.task, "Task id");
  IdOption(log, "--job", target.job, "Job id");
  log->add_flag("--path", pathOnly, "Keep a copy of the file and print only its path");
  log->callback([&] { action = [&] { return Log(login, target, pathOnly); }; });

  std::vector<int32_t> pairTasks;
  std::vector<int32_t> pairJobs;
  for (const bool stop : {true, false}) {
    CLI::App* sub = command(stop ? "stop" : "delete", stop ? "Stop tasks" : "Delete tasks",
                            std::string("fetchwork ") + (stop ? "stop" : "delete") +
                                " --task 202 --job 2 --task 203 --job 2");
    sub->add_option("--task", pairTasks, "Task id (repeatable, each with its --job)")->check(kId);
    sub->add_option("--job", pairJobs, "Job id of the task before it")->check(kId);
    sub->callback([&, stop] { action = [&, stop] { return StopOrDelete(login, stop, pairTasks, pairJobs); }; });
  }

  int32_t job = 0;
  double offset = 0;
  CLI::App* purge = command("purge", "Mark a job for deletion after an offset in days",
                            "fetchwork purge --job 3 --offset 2");
  purge->add_option("--job", job, "Job id")->required()->check(kId);
  purge->add_option("--offset", offset, "Days until the deletion (0 or more)")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            const double days = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(days >= 0)) {
              return "a number of days, 0 or more, not \"" + text + "\"";
            }
            return "";
          },
          "DAYS"));
  purge->add_option("--status", status, "Status word to write (default: the job's own)");
  purge->callback([&] { action = [&] { return Purge(login, job, offset, status); }; });

  CLI::App* rerun = command("rerun", "Ask an enterprise server to re-run a job or some of its tasks",
                            "fetchwork rerun --job 3 --task 302");
  rerun->add_option("--job", job, "Job id")->required()->check(kId);
  rerun->add_option("--task", pairTasks, "Task id (repeatable; none: the whole job)")->check(kId);
  rerun->callback([&] { action = [&] { return Rerun(login, job, pairTasks); }; });

  ScheduleOptions scheduleOptions;
  CLI::App* schedule = command("schedule", "Schedule an administrative job",
                               "fetchwork schedule --id 17 --type 3 --when \"TO_DATE('2024-03-04 06:00', "
                               "'YYYY-MM-DD HH24:MI')\"");
  schedule->add_option("--id", scheduleOptions.id, "Id of the scheduled object")->required()->check(kId);
  schedule->add_option("--type", scheduleOptions.type, "Job type")->required()->check(kId);
  schedule->add_option("--admin-task", scheduleOptions.adminTask, "Administrative task")->check(kId);
  schedule->add_option("--when", scheduleOptions.when, "SYSDATE or TO_DATE(...)");
  schedule->add_option("--suspend", scheduleOptions.suspend, "Y or N")->check(CLI::IsMember({"Y", "N"}));
  schedule->callback([&] { action = [&] { return Schedule(login, scheduleOptions); }; });

  std::string sql;
  CLI::App* query = command("query", "Run an SQL query; one row per line, fields joined with |",
                            "fetchwork query \"SELECT TASK_ID, STATUS_WORD FROM REPORT_STATUS_V\"");
  query->add_option("SQL", sql, "The query")->required();
  query->callback([&] { action = [&] { return Query(login, sql); }; });

  bool clear = false;
  CLI::App* queue = command("queue", "The engine's queued tasks", "fetchwork queue --clear");
  queue->add_flag("--clear", clear, "Cancel and remove every queued task");
  queue->callback([&] { action = [&] { return Queue(login, clear); }; });

  std::string engineWhat;
  CLI::App* engine = command("engine", "Stop or start the engine's queue timer", "fetchwork engine stop");
  engine->add_option("WHAT", engineWhat, "stop or start")->required()->check(CLI::IsMember({"stop", "start"}));
  engine->callback([&] { action = [&] { return EngineSwitch(login, engineWhat); }; });

  command("version", "The engine's version, install type and process id (logs in)", "fetchwork version")
      ->callback([&] { action = [&] { return Version(login); }; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ExtrasError&) {
    if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) Usage(*unknown);
    Usage(UnexpectedArguments(app.remaining(true)));
  } catch (const CLI::ParseError& error) {
    if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) Usage(*unknown);
    Usage(OneLine(error.what()) + "; 'fetchwork --help' shows the usage");
  }
  if (version) return VersionWithoutLogin();
  if (!action) Usage("a command is needed; 'fetchwork --help' lists them");
  // An unusable prefix (another user's, not a folder) says so itself; the
  // registry's layers would report it only as a failure of their own.
  runtime::Prefix();
  return action();
}

}  // namespace

int Run(int argc, char** argv) {
  TakePasswordFromEnvironment();
  CatchInterrupt();
  LoginOptions login;
  try {
    return Dispatch(argc, argv, login);
  } catch (const Failure& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "fetchwork: %s\n", failure.what());
    return failure.Code();
  } catch (const runtime::ComError& error) {
    if (login.verbose) {
      std::fprintf(stderr, "fetchwork: error %d (%s): %s\n", error.Number(), OneLine(error.Source()).c_str(),
                   OneLine(error.Description()).c_str());
    } else {
      std::fprintf(stderr, "fetchwork: %s\n", PlainText(error.Description()).c_str());
    }
    return kExitFailed;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fetchwork: %s\n", PlainText(error.what()).c_str());
    return kExitFailed;
  }
}

}  // namespace fetchwork
