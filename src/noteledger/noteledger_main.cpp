// The shared log writer program: started by the first client of a user that
// finds it missing, it serves the calls by name of every client process and
// ends when the last one has gone.
#include <cstdio>
#include <exception>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "noteledger/dispatch.hpp"
#include "noteledger/mmsglogger.hpp"
#include "runtime/ipc.hpp"
#include "runtime/program_args.hpp"

int main(int argc, char** argv) {
  const runtime::ProgramAbout about{
      "noteledger",
      "The shared log writer: started by the first program that logs, it ends when the last one has gone.",
      "fetchwork version   (starts the engine, which starts the log writer)"};
  if (const std::optional<int> answered = runtime::AnswerHelpOrVersion(argc, argv, about)) return *answered;
  try {
    runtime::ipc::Server server(
        runtime::ipc::ServerOptions{"noteledger"}, [](runtime::ipc::ClientId, const std::string& object, const std::string& member,
                           const runtime::ipc::Json& args) {
          return noteledger::Dispatch(noteledger::MMsgLogger::Writers(), object, member, args);
        });
    server.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "noteledger: %s\n", e.what());
    return 1;
  }
  return 0;
}
