// The shared log writer program: started by the first client of a user that
// finds it missing, it serves the calls by name of every client process and
// ends when the last one has gone.
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "noteledger/dispatch.hpp"
#include "noteledger/mmsglogger.hpp"
#include "runtime/ipc.hpp"

int main() {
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
