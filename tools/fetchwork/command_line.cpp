/*
 * Turns a command line into one call of a command function, and its outcome into an exit code. Run
 * prepares the password and the interrupt handling, then Dispatch declares the commands and
 * parses. A command's callback merely stores an action; the action runs after the whole line has
 * been parsed and the prefix checked. The option variables are locals of Dispatch that several
 * commands share, which works because one line takes at most one command. When parsing fails,
 * Misplaced walks the words again for a message that holds back what may be a password, and
 * ParseErrorText rewords the rest.
 */
#include "fetchwork/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "fetchwork/commands.hpp"
#include "fetchwork/output.hpp"
#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"
#include "runtime/program_args.hpp"

namespace fetchwork {

namespace {

// Appended wherever a word is withheld from a message, or an option looks like one for a password,
// so the user learns where the password belongs.
constexpr const char* kPasswordNote = "a password is read from FETCHWORK_PASSWORD or standard input only";

// An empty text, a sign or a blank is refused too, so "-1" and " 7" do not count as numbers.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Leading zeros off a number's digits: the parser would read "0154" as
// octal, and act on task 108.
std::string Decimal(const std::string& digits) {
  // For zeros alone the search finds nothing and the minimum falls back to the last digit: "0154"
  // gives "154", "000" gives "0". The text must not be empty, so callers test AllDigits first.
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
}

// An id: decimal digits, within a 32-bit number. No description: the help
// shows the option's own metavariable only. Used with transform, to hand on
// the digits without their leading zeros.
const CLI::Validator kId(
    [](std::string& text) -> std::string {
      const std::string digits = AllDigits(text) ? Decimal(text) : text;
      // The length is tested before the conversion, so stoll sees at most ten digits and cannot
      // overflow. The zeros are gone by then: "00000000000154" passes as 154, while "2147483648"
      // has ten digits and fails for its value.
      if (!AllDigits(text) || digits.size() > 10 || std::stoll(digits) > INT32_MAX) {
        return "an id is a whole number, not \"" + text + "\"";
      }
      text = digits;
      return "";
    },
    "");

const CLI::Validator kPort(
    [](std::string& text) -> std::string {
      const std::string digits = AllDigits(text) ? Decimal(text) : text;
      // Five digits at most reach stoi, which fits an int. "06444" becomes 6444, "0" and "65536"
      // are refused.
      if (!AllDigits(text) || digits.size() > 5 || std::stoi(digits) < 1 || std::stoi(digits) > 65535) {
        return "a port is a whole number from 1 to 65535, not \"" + text + "\"";
      }
      text = digits;
      return "";
    },
    "");

// "a, b or c".
std::string Alternatives(const std::vector<std::string>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    // The test for the first value comes before the one for the last, so a list of one value gets
    // no joiner although its value is both.
    text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + values[i];
  }
  return text;
}

// The returned validator keeps its own copy of the values, because the list passed in is usually a
// temporary that is gone when the command line is parsed. The comparison is exact, upper and lower
// case included.
CLI::Validator OneOf(const std::vector<std::string>& values) {
  return CLI::Validator(
      [values](std::string& text) -> std::string {
        if (std::find(values.begin(), values.end(), text) != values.end()) return "";
        return "one of " + Alternatives(values) + ", not \"" + text + "\"";
      },
      "");
}

// The optional stays empty when the option is not given, which lets a command tell a missing id
// from the id 0.
CLI::Option* IdOption(CLI::App* app, const std::string& name, std::optional<int32_t>& value, const std::string& what) {
  return app->add_option(name, value, what)->transform(kId);
}

// What reads as a command's or an option's name (lower-case letters and
// "-"): anything else may be a password typed on the command line.
bool NameLike(const std::string& text, size_t from) {
  // `from` is the number of leading characters to skip, the dashes of an option. Something must be
  // left after them, so a bare "--" is no name.
  return text.size() > from && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", from) == std::string::npos;
}

// A word that may be repeated in a message: a name, an id, or an option
// such as "--jbo" or "-V".
bool Repeatable(const std::string& word) {
  if (word.starts_with("--")) return NameLike(word, 2);
  // A dash and one letter is too short to give anything away. The cast is needed because isalpha
  // is undefined for negative char values.
  if (word.size() == 2 && word[0] == '-') return std::isalpha(static_cast<unsigned char>(word[1])) != 0;
  return NameLike(word, 0) || (AllDigits(word) && word.size() <= 10);
}

// Every command's help in plain words, "--smtp-port PORT".
void PlainMetavariables(CLI::App* app) {
  // With a filter argument, even an empty one, get_subcommands returns the declared commands;
  // without an argument it returns those met while parsing. The recursion needs the first form, as
  // nothing has been parsed yet.
  runtime::PlainPlaceholders(*app);
  for (CLI::App* sub : app->get_subcommands({})) PlainMetavariables(sub);
}

// "fetchwork profile add" for the command `app` is.
std::string CommandPath(const CLI::App* app) {
  std::string path;
  // Each parent's name is put in front of what was gathered so far: "add", "profile add",
  // "fetchwork profile add".
  for (; app != nullptr; app = app->get_parent()) path = app->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// The command that was being parsed: the last one given.
const CLI::App* Deepest(const CLI::App* app) {
  // Without an argument get_subcommands lists the commands the parser has met, so this gives an
  // answer after a failed parse as well. If none was met, the answer is the program itself.
  const std::vector<CLI::App*> given = app->get_subcommands();
  return given.empty() ? app : Deepest(given.back());
}

// The chain runs from the program to the innermost command and is searched from its end, so
// `profile add` finds its own --port before the global one. The result is null if no level has the
// option.
const CLI::Option* FindOption(const std::vector<const CLI::App*>& chain, const std::string& name) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const CLI::Option* option = (*it)->get_option_no_throw(name)) return option;
  }
  return nullptr;
}

// An option the command does not have, with the one it may have meant and
// the value after it.
std::string UnknownOption(const std::vector<const CLI::App*>& chain, const std::string& name,
                          const std::string& next) {
  std::vector<std::string> names;
  std::vector<std::string> meant;
  // Every level's options are candidates, since global options may also stand after a command.
  for (const CLI::App* app : chain) {
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_positional() || option == app->get_help_ptr()) continue;
      for (const std::string& longName : option->get_lnames()) names.push_back("--" + longName);
    }
  }
  if (name.size() == 2) {
    // "-V": the long options of that letter.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])));
    for (const std::string& candidate : names) {
      if (candidate.size() > 2 && candidate[2] == letter) meant.push_back("'" + candidate + "'");
    }
  } else if (const std::optional<std::string> near = NearestName(name, names)) {
    const CLI::Option* option = FindOption(chain, *near);
    // The following word joins the suggestion if the suggested option takes a value and the word
    // may be repeated: "--jbo 1" can become '--job 1'. A word such as "S3cret" is left out.
    const bool value = option != nullptr && option->get_type_size_min() > 0 && !next.empty() &&
                       !next.starts_with("-") && Repeatable(next);
    meant.push_back("'" + *near + (value ? " " + next : "") + "'");
  }
  std::string text = Repeatable(name) ? "unknown option '" + name + "'" : "unknown option (not repeated here)";
  text += meant.empty() ? "; try '" + CommandPath(chain.back()) + " --help'"
                        : "; did you mean " + Alternatives(meant) + "?";
  // The note is added for an option whose name hints at a password, and also when the word after
  // an unknown option may not be repeated, since that word may be the password itself.
  const bool password = name.find("pass") != std::string::npos || name.find("pwd") != std::string::npos ||
                        (!next.empty() && !next.starts_with("-") && !Repeatable(next));
  return password ? text + " (" + kPasswordNote + ")" : text;
}

// The first word the parser could not place, walking the command line as
// it does: a global option's value is not taken for the command, a flag is
// no value. Only what reads as a name or an id is repeated: a word may be a
// password typed on the command line.
std::optional<std::string> Misplaced(const CLI::App& app, int argc, char** argv) {
  // The program and the commands entered so far, outermost first; it is what FindOption searches.
  // The count of positionals belongs to the last of them and starts again with each command
  // entered.
  std::vector<const CLI::App*> chain{&app};
  size_t positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // After "--" words are no longer read as options, so the walk gives up and leaves the message
    // to ParseErrorText.
    if (word == "--") return std::nullopt;
    const std::string next = i + 1 < argc ? argv[i + 1] : "";
    if (word.size() > 1 && word.starts_with("-")) {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = FindOption(chain, name);
      // With "--name=value" the next word is not this option's value, so it is not passed on as
      // one.
      if (option == nullptr) return UnknownOption(chain, name, word.find('=') == std::string::npos ? next : "");
      // An attached value or a flag uses up no further word, so the next one is judged by itself.
      if (word.find('=') != std::string::npos || option->get_type_size_min() == 0) continue;
      // Its values: one, or as many as a repeatable option takes.
      for (int taken = 0; i + 1 < argc && taken < option->get_items_expected_max(); ++taken) {
        // The first value is taken even if it begins with a dash; later ones end at the next
        // option. In "--task 202 --job 2" the repeatable --task takes 202 and stops at --job.
        if (taken > 0 && std::string(argv[i + 1]).starts_with("-")) break;
        ++i;
      }
      continue;
    }
    const CLI::App* current = chain.back();
    // Words fill the command's positionals before they are tried as subcommands. In "profile add
    // demo" the word demo fills NAME; one more word would go on to the messages below.
    if (positionals < current->get_options([](const CLI::Option* o) { return o->get_positional(); }).size()) {
      ++positionals;
      continue;
    }
    std::vector<std::string> commands;
    for (const CLI::App* sub : current->get_subcommands({})) {
      if (sub->get_name() == word) {
        chain.push_back(sub);
        positionals = 0;
        break;
      }
      commands.push_back(sub->get_name());
    }
    // A word that named a subcommand has changed the end of the chain and is settled.
    if (chain.back() != current) continue;
    const std::string help = "'" + CommandPath(current) + " --help'";
    // The current level has subcommands, so the word stood where one of their names belongs. Below
    // this block the command takes no subcommands and the word is simply one too many.
    if (!commands.empty()) {
      if (!NameLike(word, 0)) return "unknown command (not repeated here); try " + help;
      std::string text = "unknown command '" + word + "'";
      if (const std::optional<std::string> near = NearestName(word, commands)) {
        return text + "; did you mean '" + *near + "'?";
      }
      return text + "; try " + help;
    }
    if (!Repeatable(word)) {
      return std::string("unexpected arguments: a value, not repeated here (") + kPasswordNote + ")";
    }
    if (AllDigits(word)) {
      // An id without its option: the command's first option of an id.
      for (const CLI::Option* option : current->get_options()) {
        if (option->get_name() == "--task" || option->get_name() == "--job") {
          return "unexpected '" + word + "'; did you mean '" + option->get_name(false, false) + " " + word + "'?";
        }
      }
    }
    return "unexpected '" + word + "'; try " + help;
  }
  return std::nullopt;
}

// The parser's own message, in the command's words.
std::string ParseErrorText(const CLI::ParseError& error, const CLI::App& app) {
  const CLI::App* command = Deepest(&app);
  const std::string help = "'" + CommandPath(command) + " --help'";
  std::string text = OneLine(error.what());
  // The command has subcommands and none was given, as in "fetchwork profile". This case stands
  // first because the parser reports it with the same error type as a missing option.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && !command->get_subcommands({}).empty() &&
      command->get_subcommands().empty()) {
    return "a command is needed; try " + help;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // A missing positional is told by what it takes, not by its placeholder.
    for (const CLI::Option* option : command->get_options()) {
      // The parser's text begins with the placeholder, here "NAME ", which tells which positional
      // it means. "fetchwork profile add" then reads as needing "Profile name".
      if (option->get_positional() && option->count() == 0 && text.starts_with(option->get_name() + " ")) {
        return "'" + CommandPath(command) + "' needs " + option->get_description() + "; try " + help;
      }
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // What stands before the first colon is the option's name. The parser's "At Most" marks too
    // many values; the other mismatches are told as a missing value.
    const std::string name = text.substr(0, text.find(':'));
    text = name + (text.find(": At Most ") != std::string::npos ? " is given more than once" : " needs a value");
  }
  return text + "; try " + help;
}

// Sets the whole footer, so it has to come before anything is added to it. The command is handed
// back so that the call can wrap its declaration.
CLI::App* WithExample(CLI::App* app, const std::string& example) {
  app->footer("Example:\n  " + example);
  return app;
}

// The global options of a command that does not log in: only those it
// uses, by name. Every other command shows them all.
using NoLogin = std::map<const CLI::App*, std::vector<std::string>>;

// Every command's help shows the global options it takes too, before its
// example, but for those the command has an option of the same name for.
void WithGlobalOptions(CLI::App* app, const std::vector<const CLI::Option*>& globals, const NoLogin& noLogin) {
  // Each subcommand is looked up in noLogin by itself and inherits nothing from its parent, which
  // is why `profile` and its three subcommands each need an entry there.
  for (CLI::App* sub : app->get_subcommands({})) {
    const auto used = noLogin.find(sub);
    std::vector<const CLI::Option*> shown;
    for (const CLI::Option* global : globals) {
      // `profile add` has its own --host, --port and --user; listing the global ones as well would
      // show the same names twice with different meanings.
      if (std::as_const(*sub).get_option_no_throw(global->get_name()) != nullptr) continue;
      if (used != noLogin.end() &&
          std::find(used->second.begin(), used->second.end(), global->get_name()) == used->second.end()) {
        continue;
      }
      shown.push_back(global);
    }
    std::string text = CLI::Formatter().make_group("Global options", false, shown);
    // The formatter starts a group with a line break, which would leave an extra blank line in the
    // footer.
    if (text.starts_with("\n")) text.erase(0, 1);
    // The text is built once from the footer as it stands, so footers must be final by now: a
    // later call of footer() would drop the global options from the help.
    sub->footer(text + "\n" + sub->get_footer());
    WithGlobalOptions(sub, globals, noLogin);
  }
}

// The login options belong to the caller, because Run still reads their verbose flag after an
// exception has left this function. Other option variables are locals here, and the stored action
// runs before they go.
int Dispatch(int argc, char** argv, LoginOptions& login) {
  CLI::App app{"The command-line front end of the WebFetchwork program.", "fetchwork"};
  app.footer(
      "Exit codes:\n"
      "  0    success\n"
      "  1    the request failed\n"
      "  2    wrong usage (nothing was sent)\n"
      "  3    the engine or the data server cannot be reached, the login was not answered in time, or the\n"
      "       engine stayed busy with another command's request for 150 s\n"
      "  130  interrupted (Ctrl-C)\n"
      "  143  ended by SIGTERM\n"
      "\n"
      "Environment:\n"
      "  NERIMO_PREFIX       the folder of the user's state (default: ~/.nerimo)\n"
      "  NERIMO_PRINTER      where printed reports go: a printer's name, or folder:DIR\n"
      "  FETCHWORK_PASSWORD  the password to log in with (else read from standard input)\n"
      "\n"
      "Example:\n"
      "  fetchwork download --job 1");
  // No command at all is allowed so that --version can stand alone; a line with neither is caught
  // by the test of `action` below.
  app.require_subcommand(0, 1);
  bool version = false;
  app.add_flag("--version", version, "Print the version (and the running engine's) and exit");
  app.add_option("--profile", login.profile, "Connection profile to log in with (default: the current one)")
      ->type_name("NAME");
  app.add_option("--host", login.host, "Data server host (with --port and --user, instead of a profile)");
  app.add_option("--port", login.port, "Data server port (default 6444)")->transform(kPort);
  app.add_option("--user", login.user, "User name on the data server");
  app.add_option("--machine", login.machine, "Machine name given at login (default: the host name)");
  app.add_flag("--tsv", login.tsv, "Rows as tab-separated values");
  app.add_flag("--verbose", login.verbose, "Errors with their numbers and where they were raised");

  // Empty until a command's callback fills it, so an empty action after parsing means that no
  // command was given.
  std::function<int()> action;
  const auto command = [&](const std::string& name, const std::string& what, const std::string& example) {
    CLI::App* sub = app.add_subcommand(name, what);
    // Passes options the command does not know up to the program, so "fetchwork jobs --tsv" works
    // as well as "fetchwork --tsv jobs".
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
  // These go into profileOptions and leave the global login options of the same names untouched:
  // here they describe what to save, not where to log in.
  add->add_option("--host", profileOptions.host, "Data server host")->required();
  add->add_option("--port", profileOptions.port, "Data server port")->required()->transform(kPort);
  add->add_option("--user", profileOptions.user, "User name")->required();
  add->add_flag("--current", profileOptions.current, "Make it the current profile");
  // The callback runs during parsing and just stores the call. Both lambdas hold references to
  // locals of Dispatch, which stay valid because the action is called before Dispatch returns.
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
  setup->add_option("--smtp-port", setupOptions.smtpPort, "Its port")->transform(kPort);
  setup->add_option("--sender", setupOptions.sender, "Reply address of the mailed reports")->type_name("ADDRESS");
  setup->callback([&] { action = [&] { return Setup(setupOptions); }; });

  command("login", "Log in and say where", "fetchwork --profile demo login")->callback([&] {
    action = [&] { return LogInOnly(login); };
  });

  // Shared by `jobs`, `tasks` and `purge`. One line runs one command, so the uses cannot mix;
  // empty means that the option was not given.
  std::string status;
  CLI::App* jobs = command("jobs", "Rows of the job status view", "fetchwork jobs --status failed");
  jobs->add_option("--status", status, "Only jobs with this status word")->type_name("WORD");
  jobs->callback([&] { action = [&] { return Jobs(login, status); }; });

  // Shared by `tasks`, `download` and `log`. Nothing here ties --task to --job, so the called
  // command gets the two as given: either, both or neither set.
  Target target;
  CLI::App* tasks = command("tasks", "Rows of the task status view", "fetchwork tasks --job 1");
  IdOption(tasks, "--job", target.job, "Only the tasks of this job");
  tasks->add_option("--status", status, "Only tasks with this status word")->type_name("WORD");
  tasks->callback([&] { action = [&] { return Tasks(login, target.job, status); }; });

  // The defaults stand when the option is missing. OneOf tests the words typed on the command
  // line, so a changed default has to be kept in its list by hand.
  std::string output = "excel";
  std::string grouping = "default";
  bool noWait = false;
  CLI::App* download = command("download", "Hand a task or a job to the engine and wait for its tasks",
                               "fetchwork download --job 1");
  // The text is put before the example that command() stored: get_footer is read while the new
  // footer is being built, before the old one is replaced.
  download->footer(
      "Give exactly one of --task or --job. It prints the ids of the tasks the engine handed on, one a line,\n"
      "then one line per task as it ends:\n"
      "  Task 101 done: PATHS (mailed to ADDRESSES)\n"
      "  Task 102 failed: WHY (saved: PATHS)\n"
      "When a task's status waits for the data server, a line after the task's says so: the engine writes it\n"
      "later, and the task counts as it ended.\n"
      "\n"
      "Exit codes:\n"
      "  0    every task done, also when a status waits for the data server\n"
      "  1    a task failed or was not queued\n"
      "  2    wrong usage (nothing was sent)\n"
      "  3    a task failed and the data server cannot be reached, or the engine or the data server cannot be\n"
      "       reached\n"
      "  130  interrupted (Ctrl-C): the tasks go on in the engine\n"
      "  143  ended by SIGTERM\n"
      "\n" +
      download->get_footer());
  IdOption(download, "--task", target.task, "Task id");
  IdOption(download, "--job", target.job, "Job id");
  download->add_option("--output", output, "excel, log, map or raw")
      ->type_name("KIND")
      ->check(OneOf({"excel", "log", "map", "raw"}));
  download->add_option("--grouping", grouping, "default, individual, server or report")
      ->type_name("KIND")
      ->check(OneOf({"default", "individual", "server", "report"}));
  download->add_flag("--no-wait", noWait, "Return once the tasks are handed on");
  download->callback([&] { action = [&] { return Download(login, target, output, grouping, noWait); }; });

  bool pathOnly = false;
  CLI::App* log = command("log", "Show the log file of a task or a job", "fetchwork log --job 1 --path");
  IdOption(log, "--task", target.task, "Task id");
  IdOption(log, "--job", target.job, "Job id");
  log->add_flag("--path", pathOnly, "Keep a copy of the file and print only its path");
  log->callback([&] { action = [&] { return Log(login, target, pathOnly); }; });

  // Two lists matched by position: "--task 202 --job 2 --task 203 --job 2" gives {202, 203} and
  // {2, 2}. The parser does not compare their lengths. `rerun` uses the task list alone.
  std::vector<int32_t> pairTasks;
  std::vector<int32_t> pairJobs;
  for (const bool stop : {true, false}) {
    CLI::App* sub = command(stop ? "stop" : "delete", stop ? "Stop tasks" : "Delete tasks",
                            std::string("fetchwork ") + (stop ? "stop" : "delete") +
                                " --task 202 --job 2 --task 203 --job 2");
    sub->add_option("--task", pairTasks, "Task id (repeatable, each with its --job)")->transform(kId);
    sub->add_option("--job", pairJobs, "Job id of the task before it")->transform(kId);
    // `stop` is captured by value in both lambdas, because the loop variable is gone when they
    // run; the lists outlive the loop and are held by reference.
    sub->callback([&, stop] { action = [&, stop] { return StopOrDelete(login, stop, pairTasks, pairJobs); }; });
  }

  // A plain number suffices, unlike in Target, because the commands that use it, `purge` and
  // `rerun`, require the option.
  int32_t job = 0;
  double offset = 0;
  CLI::App* purge = command("purge", "Mark a job for deletion after an offset in days",
                            "fetchwork purge --job 3 --offset 2");
  purge->add_option("--job", job, "Job id")->required()->transform(kId);
  // The server keeps dates up to the year 9999: about 5,475 years reach no
  // further than that from any day before the year 4500.
  constexpr double kLongestOffset = 2'000'000;
  purge->add_option("--offset", offset, "Days until the deletion (0 or more, at most 2000000)")
      ->required()
      ->type_name("DAYS")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            const double days = std::strtod(text.c_str(), &end);
            // An empty text is tested by itself, since strtod would stop right at its end and look
            // finished. "2d" leaves the "d" unread and is refused. The range is written as a
            // negated condition so that "nan", which compares false with everything, is refused
            // too; "0.5" passes.
            if (text.empty() || *end != '\0' || !(days >= 0 && days <= kLongestOffset)) {
              return "a number of days, 0 or more and at most 2000000, not \"" + text + "\"";
            }
            return "";
          },
          ""));
  purge->add_option("--status", status, "Status word to write (default: the job's own)")->type_name("WORD");
  purge->callback([&] { action = [&] { return Purge(login, job, offset, status); }; });

  CLI::App* rerun = command("rerun", "Ask an enterprise server to re-run a job or some of its tasks",
                            "fetchwork rerun --job 3 --task 302");
  rerun->add_option("--job", job, "Job id")->required()->transform(kId);
  // Without the option the list stays empty, which stands for the whole job.
  rerun->add_option("--task", pairTasks, "Task id (repeatable; none: the whole job)")->transform(kId);
  rerun->callback([&] { action = [&] { return Rerun(login, job, pairTasks); }; });

  ScheduleOptions scheduleOptions;
  CLI::App* schedule = command("schedule", "Schedule an administrative job",
                               "fetchwork schedule --id 17 --type 3 --when \"TO_DATE('2024-03-04 06:00', "
                               "'YYYY-MM-DD HH24:MI')\"");
  schedule->add_option("--id", scheduleOptions.id, "Id of the scheduled object")->required()->transform(kId);
  schedule->add_option("--type", scheduleOptions.type, "Job type")->required()->transform(kId);
  schedule->add_option("--admin-task", scheduleOptions.adminTask, "Administrative task")->transform(kId);
  schedule->add_option("--when", scheduleOptions.when, "SYSDATE or TO_DATE(...)")->type_name("TIME");
  schedule->add_option("--suspend", scheduleOptions.suspend, "Y or N")->type_name("Y|N")->check(OneOf({"Y", "N"}));
  schedule->callback([&] { action = [&] { return Schedule(login, scheduleOptions); }; });

  std::string sql;
  CLI::App* query = command("query", "Run an SQL query; one row per line, fields joined with | (--tsv: a TAB)",
                            "fetchwork query \"SELECT TASK_ID, STATUS_WORD FROM REPORT_STATUS_V\"");
  // The query is a single word to the parser, so it has to be quoted in the shell; a second word
  // is reported as unexpected.
  query->add_option("SQL", sql, "The query")->required();
  query->callback([&] { action = [&] { return Query(login, sql); }; });

  bool clear = false;
  CLI::App* queue = command("queue", "The engine's queued tasks", "fetchwork queue --clear");
  queue->add_flag("--clear", clear, "Cancel and remove every queued task");
  queue->callback([&] { action = [&] { return Queue(login, clear); }; });

  std::string engineWhat;
  CLI::App* engine = command("engine", "Stop or start the engine's queue timer", "fetchwork engine stop");
  engine->add_option("ACTION", engineWhat, "stop or start")->required()->check(OneOf({"stop", "start"}));
  engine->callback([&] { action = [&] { return EngineSwitch(login, engineWhat); }; });

  command("version", "The engine's version, install type and process id (logs in)", "fetchwork version")
      ->callback([&] { action = [&] { return Version(login); }; });

  // Walks the commands that exist at this point, so it has to follow the last declaration, as does
  // the call that adds the global options.
  PlainMetavariables(&app);
  // The commands that do not log in: every one's errors can be verbose, and
  // `profile list` prints rows.
  const NoLogin noLogin{{profile, {"--verbose"}},
                        {add, {"--verbose"}},
                        {list, {"--tsv", "--verbose"}},
                        {remove, {"--verbose"}},
                        {setup, {"--verbose"}}};
  // The help option and --version are left out, as they are not settings for a command to use.
  WithGlobalOptions(&app,
                    std::as_const(app).get_options([&](const CLI::Option* option) {
                      return option->nonpositional() && option != app.get_help_ptr() &&
                             option->get_name() != "--version";
                    }),
                    noLogin);

  try {
    // The callbacks run in here. Both help requests are derived from ParseError and handlers are
    // tried in order, so they must be caught first, or asking for help would end as wrong usage.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    // The walk comes first because the parser's own text may repeat a word that should be
    // withheld. Both lines count on Usage not returning; otherwise the code would go on with a
    // half-parsed line.
    if (const std::optional<std::string> misplaced = Misplaced(app, argc, argv)) Usage(*misplaced);
    Usage(ParseErrorText(error, app));
  }
  // Tested before the action, so --version needs no command, and a command given along with it
  // does not run.
  if (version) return VersionWithoutLogin();
  if (!action) Usage("a command is needed; try 'fetchwork --help'");
  // An unusable prefix (another user's, not a folder) says so itself; the
  // registry's layers would report it only as a failure of their own.
  runtime::Prefix();
  return action();
}

}  // namespace

// The password and the interrupt handling are seen to before any parsing. The login options are
// declared outside the try block so that the handlers can read the verbose flag, which is set if
// parsing got that far.
int Run(int argc, char** argv) {
  TakePasswordFromEnvironment();
  CatchInterrupt();
  LoginOptions login;
  try {
    const int code = Dispatch(argc, argv, login);
    // Output that could not be written (a full disk) is no success.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The flush covers what was still buffered, and ferror tells of an earlier write that failed
    // even though this flush succeeded.
    if (!flushed || std::ferror(stdout)) {
      // A write that failed before this flush left no reason of its own.
      const int reason = !flushed && errno != 0 ? errno : EIO;
      std::fprintf(stderr, "fetchwork: cannot write the output: %s\n", std::strerror(reason));
      // A failure code of the command is kept: 3 stays 3, and just 0 is turned into a failure.
      return code == 0 ? kExitFailed : code;
    }
    return code;
  } catch (const Failure& failure) {
    // Brings out the rows printed so far before the error text, so the two appear in order when
    // both streams go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "fetchwork: %s\n", failure.what());
    return failure.Code();
  } catch (const runtime::ComError& error) {
    // With --verbose the number and source are shown and the description keeps its lines,
    // indented; otherwise the description alone is printed as plain text. The exit code is the
    // same.
    if (login.verbose) {
      std::fprintf(stderr, "fetchwork: error %d (%s): %s\n", error.Number(), OneLine(error.Source()).c_str(),
                   LinesIndented(error.Description()).c_str());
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
