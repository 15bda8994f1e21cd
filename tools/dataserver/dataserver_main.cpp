// The stand-in data server as a program:
//   dataserver --port 0 --init schema.sql --fixture demo_fixture.sql --spool demo_spool
// prints "dataserver listening on HOST:PORT" once it serves, and stops on
// SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include "dataserver/server.hpp"
#include "runtime/com_error.hpp"
#include "runtime/program_args.hpp"

int main(int argc, char** argv) {
  dataserver::ServerOptions options;
  std::string database = ":memory:";
  std::vector<std::string> init, fixtures, faults;
  std::string spool;
  int64_t frameTimeout = options.frameTimeout.count();
  int64_t loginIdleTimeout = options.loginIdleTimeout.count();
  int64_t idleTimeout = options.idleTimeout.count();
  int64_t transactionIdleTimeout = options.transactionIdleTimeout.count();
  int64_t statementTimeout = options.statementTimeout.count();
  int64_t loginFailureDelay = options.loginFailureDelay.count();

  CLI::App app;
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "TCP port; 0 picks a free one")->capture_default_str();
  app.add_option("--db", database, "SQLite file; :memory: for a private one")->capture_default_str();
  app.add_option("--init", init, "Schema script, run at start");
  app.add_option("--fixture", fixtures, "Fixture script, run at start after the schema");
  app.add_option("--spool", spool, "Folder the \"download\" request serves");
  app.add_option("--compress-above", options.compressAbove, "Answers above this many bytes go compressed")
      ->capture_default_str();
  app.add_option("--max-frame", options.maxPayload, "Largest request payload taken, in bytes")
      ->capture_default_str();
  app.add_option("--frame-timeout", frameTimeout, "Milliseconds a begun request frame may take")
      ->capture_default_str();
  app.add_option("--fault", faults, "Fault switch KIND[=N][@TRIGGER] (see PROTOCOL.md)");
  app.add_option("--max-connections", options.maxConnections, "Connections served at once")->capture_default_str();
  app.add_option("--max-login-frame", options.maxLoginPayload, "Largest request payload taken before a login")
      ->capture_default_str();
  app.add_option("--login-idle-timeout", loginIdleTimeout, "Milliseconds a connection may wait without a login")
      ->capture_default_str();
  app.add_option("--idle-timeout", idleTimeout, "Milliseconds a logged-in connection may go without a request")
      ->capture_default_str();
  app.add_option("--transaction-idle-timeout", transactionIdleTimeout,
                 "Milliseconds a connection may stay idle inside an open transaction")
      ->capture_default_str();
  app.add_option("--statement-timeout", statementTimeout, "Milliseconds a statement may run")->capture_default_str();
  app.add_option("--max-answer", options.maxAnswer, "Longest answer text, in bytes")->capture_default_str();
  app.add_option("--max-spool", options.maxSpoolFile, "Largest spool file served, in bytes")->capture_default_str();
  app.add_option("--login-failure-delay", loginFailureDelay, "Milliseconds a refused login waits for its answer")
      ->capture_default_str();
  app.add_flag("--allow-forward", options.allowForward, "Forward requests that name another data server");
  app.add_flag("--serve-empty-spool", options.serveEmptySpool,
               "Serve an empty spool file as an empty answer, not \"Empty Spool File\"");
  app.add_option("--omit", options.omitted, "Hide a package or routine (PKG, PKG.NAME or NAME), as an older server");
  const runtime::ProgramAbout about{
      "dataserver", "The stand-in data server: the wire protocol over TCP, SQLite behind it.",
      "dataserver --port 0 --init schema.sql --fixture demo_fixture.sql --spool demo_spool"};
  if (const std::optional<int> ended = runtime::ParseProgramArgs(app, about, argc, argv)) return *ended;

  // Signals are taken by sigwait below, so the server's threads never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    options.database = database;
    for (const auto& script : init) options.scripts.emplace_back(script);
    for (const auto& script : fixtures) options.scripts.emplace_back(script);
    options.spool = spool;
    options.frameTimeout = std::chrono::milliseconds(frameTimeout);
    options.loginIdleTimeout = std::chrono::milliseconds(loginIdleTimeout);
    options.idleTimeout = std::chrono::milliseconds(idleTimeout);
    options.transactionIdleTimeout = std::chrono::milliseconds(transactionIdleTimeout);
    options.statementTimeout = std::chrono::milliseconds(statementTimeout);
    options.loginFailureDelay = std::chrono::milliseconds(loginFailureDelay);
    for (const auto& fault : faults) options.faults.push_back(dataserver::ParseFault(fault));

    dataserver::Server server(options);
    server.Start();
    std::printf("dataserver listening on %s:%u\n", options.host.c_str(), static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    server.Stop();
  } catch (const runtime::ComError& error) {
    std::cerr << "dataserver: " << error.Description() << "\n";
    return 1;
  }
  return 0;
}
