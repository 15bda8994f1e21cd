// The stand-in data server as a program:
//   dataserver --port 0 --init schema.sql --fixture demo_fixture.sql --spool demo_spool
// prints "dataserver listening on HOST:PORT" once it serves, and stops on
// SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>

#include "dataserver/server.hpp"
#include "runtime/com_error.hpp"
#include "runtime/program_args.hpp"

// Reads the command line, checks the spool folder, blocks the stop signals, starts the server and
// then sleeps until a signal comes. Returns 0 after a normal stop, 1 when the server cannot start,
// and the usage error's code for a wrong command line.
int main(int argc, char** argv) {
  dataserver::ServerOptions options;
  std::string database = ":memory:";
  std::vector<std::string> init, fixtures, faults;
  std::string spool;
  // The waits are read as plain numbers, because the option helper below works on numbers and not
  // on durations. They begin with the defaults from ServerOptions, which the help then shows, and
  // are turned back into milliseconds before the server is built.
  int64_t frameTimeout = options.frameTimeout.count();
  int64_t loginIdleTimeout = options.loginIdleTimeout.count();
  int64_t idleTimeout = options.idleTimeout.count();
  int64_t transactionIdleTimeout = options.transactionIdleTimeout.count();
  int64_t statementTimeout = options.statementTimeout.count();
  int64_t loginFailureDelay = options.loginFailureDelay.count();

  // The longest wait, in milliseconds (about 31 years): the server adds a
  // wait to its clock's now, which must not overflow.
  constexpr int64_t kLongestWait = 1'000'000'000'000;
  // Upper bound for options stored in a size_t, so a larger number is refused on the command line
  // instead of being cut short.
  constexpr uint64_t kSizeMax = std::numeric_limits<size_t>::max();
  CLI::App app;
  // A number, named in the help by its unit.
  const auto number = [&app](const std::string& name, auto& value, const std::string& what, const std::string& unit,
                             int64_t low, uint64_t high) {
    // The option keeps a reference to `value` and writes to it during the parse, so each variable
    // passed in must live until then; here they are locals of main or fields of `options`. `high`
    // is unsigned so that the largest size_t fits.
    runtime::InRange(app.add_option(name, value, what), low, high)->type_name(unit)->capture_default_str();
  };
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  // With 0 the system chooses the port, and the line printed after the start tells which one it
  // was.
  number("--port", options.port, "TCP port; 0 picks a free one", "PORT", 0, 65535);
  app.add_option("--db", database, "SQLite file; :memory: for a private one")->type_name("FILE")->capture_default_str();
  app.add_option("--init", init, "Schema script, run at start")->type_name("FILE");
  app.add_option("--fixture", fixtures, "Fixture script, run at start after the schema")->type_name("FILE");
  app.add_option("--spool", spool, "Folder the \"download\" request serves")->type_name("FOLDER");
  number("--compress-above", options.compressAbove, "Answers above this many bytes go compressed", "BYTES", 0,
         kSizeMax);
  number("--max-frame", options.maxPayload, "Largest request payload taken, in bytes", "BYTES", 0, kSizeMax);
  number("--frame-timeout", frameTimeout, "Milliseconds a begun request frame may take", "MS", 0, kLongestWait);
  app.add_option("--fault", faults, "Fault switch KIND[=N][@TRIGGER] (see PROTOCOL.md)");
  number("--max-connections", options.maxConnections, "Connections served at once", "N", 1, kSizeMax);
  number("--max-login-frame", options.maxLoginPayload, "Largest request payload taken before a login", "BYTES", 0,
         kSizeMax);
  number("--login-idle-timeout", loginIdleTimeout, "Milliseconds a connection may wait without a login", "MS", 0,
         kLongestWait);
  number("--idle-timeout", idleTimeout, "Milliseconds a logged-in connection may go without a request", "MS", 0,
         kLongestWait);
  number("--transaction-idle-timeout", transactionIdleTimeout,
         "Milliseconds a connection may stay idle inside an open transaction", "MS", 0, kLongestWait);
  number("--statement-timeout", statementTimeout, "Milliseconds a statement may run", "MS", 0, kLongestWait);
  number("--max-answer", options.maxAnswer, "Longest answer text, in bytes", "BYTES", 0, kSizeMax);
  number("--max-spool", options.maxSpoolFile, "Largest spool file served, in bytes", "BYTES", 0, kSizeMax);
  number("--login-failure-delay", loginFailureDelay, "Milliseconds a refused login waits for its answer", "MS", 0,
         kLongestWait);
  app.add_flag("--allow-forward", options.allowForward, "Forward requests that name another data server");
  app.add_flag("--serve-empty-spool", options.serveEmptySpool,
               "Serve an empty spool file as an empty answer, not \"Empty Spool File\"");
  app.add_option("--omit", options.omitted, "Hide a package or routine (PKG, PKG.NAME or NAME), as an older server")
      ->type_name("NAME");
  const runtime::ProgramAbout about{
      "dataserver", "The stand-in data server: the wire protocol over TCP, SQLite behind it.",
      "dataserver --port 0 --init schema.sql --fixture demo_fixture.sql --spool demo_spool"};
  if (const std::optional<int> ended = runtime::ParseProgramArgs(app, about, argc, argv)) return *ended;
  // Fault texts are parsed after the options, but a wrong one is still reported as a usage error,
  // like a wrong option.
  for (const auto& fault : faults) {
    try {
      options.faults.push_back(dataserver::ParseFault(fault));
    } catch (const runtime::ComError& error) {
      return runtime::UsageError(about, "--fault " + error.Description());
    }
  }

  // Told at start, as a script that cannot be read is: otherwise every
  // download would answer "Empty Spool File" without saying why. Serving
  // opens files by name in it, so it must be searchable, not readable.
  if (!spool.empty()) {
    // The steps run in order and the first failure counts. A path that exists but is no folder
    // sets no errno, so ENOTDIR is filled in by hand to give the message its reason.
    struct stat folder {};
    int failure = 0;
    if (::stat(spool.c_str(), &folder) != 0) failure = errno;
    else if (!S_ISDIR(folder.st_mode)) failure = ENOTDIR;
    else if (::access(spool.c_str(), X_OK) != 0) failure = errno;
    if (failure != 0) {
      std::cerr << "dataserver: Cannot read the spool folder " << spool << ": " << std::strerror(failure) << "\n";
      return 1;
    }
  }

  // Signals are taken by sigwait below, so the server's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the server starts its threads, since a new thread inherits the mask of the
  // one that creates it. A signal that arrives before sigwait stays pending and is taken there, so
  // an early stop is not lost.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    options.database = database;
    // Schema scripts go in ahead of all fixtures, whatever the order on the command line, because
    // fixtures fill tables that the schema creates.
    for (const auto& script : init) options.scripts.emplace_back(script);
    for (const auto& script : fixtures) options.scripts.emplace_back(script);
    options.spool = spool;
    // Counted in nanoseconds, the longest wait allowed above is 10^18, and a signed 64-bit count
    // reaches about 9.2 * 10^18, which leaves room to add the current time.
    options.frameTimeout = std::chrono::milliseconds(frameTimeout);
    options.loginIdleTimeout = std::chrono::milliseconds(loginIdleTimeout);
    options.idleTimeout = std::chrono::milliseconds(idleTimeout);
    options.transactionIdleTimeout = std::chrono::milliseconds(transactionIdleTimeout);
    options.statementTimeout = std::chrono::milliseconds(statementTimeout);
    options.loginFailureDelay = std::chrono::milliseconds(loginFailureDelay);

    // A script that cannot be read or run ends in the handler below, before the listening line is
    // printed.
    dataserver::Server server(options);
    server.Start();
    std::printf("dataserver listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(server.Port()));
    // Standard output is fully buffered when it goes to a pipe. Without the flush, a parent
    // process waiting for this line to learn the port would wait for ever.
    std::fflush(stdout);
    int signal = 0;
    // Puts the main thread to sleep until SIGINT or SIGTERM. Stop then runs as ordinary code, free
    // of the limits on what a signal handler may call.
    sigwait(&signals, &signal);
    server.Stop();
  } catch (const runtime::ComError& error) {
    std::cerr << "dataserver: " << error.Description() << "\n";
    return 1;
  }
  return 0;
}
