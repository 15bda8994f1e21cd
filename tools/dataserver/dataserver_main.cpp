// The stand-in data server as a program:
//   dataserver --port 0 --init schema.sql --fixture demo_fixture.sql --spool demo_spool
// prints "dataserver listening on HOST:PORT" once it serves, and stops on
// SIGINT or SIGTERM.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "dataserver/server.hpp"
#include "runtime/com_error.hpp"

int main(int argc, char** argv) {
  dataserver::ServerOptions options;
  std::string database = ":memory:";
  std::vector<std::string> init, fixtures, faults;
  std::string spool;
  int64_t frameTimeout = options.frameTimeout.count();

  CLI::App app{"The stand-in data server: the wire protocol over TCP, SQLite behind it."};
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
  CLI11_PARSE(app, argc, argv);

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
