// The output server stand-in: a per-user program started by the first client
// that finds it missing; it ends when the last client has gone.
#include <cstdio>
#include <exception>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "emitstation/output_server.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/program_args.hpp"

// Wires one COutputServer to the IPC server and blocks in Run. The exit code is 0 when Run returns
// and 1 when setup or serving throws.
int main(int argc, char** argv) {
  const runtime::ProgramAbout about{
      "emitstation",
      "The output server: started by the first engine task that prints or sends output, it ends when the last "
      "client has gone.",
      "fetchwork download --task 101 --output map   (the engine starts it when a task needs it)"};
  // Answered before the COutputServer is built, because its constructor creates the folder.
  if (const std::optional<int> answered = runtime::AnswerHelpOrVersion(argc, argv, about)) return *answered;
  try {
    emitstation::COutputServer outputServer(runtime::Prefix() / "emitstation");
    // The handler is an argument of the server's own constructor, yet has to push through that
    // server. It captures this pointer by reference and so sees the value assigned below.
    runtime::ipc::Server* serving = nullptr;
    runtime::ipc::Server server(
        runtime::ipc::ServerOptions{"emitstation"},
        [&](runtime::ipc::ClientId client, const std::string& object, const std::string& member,
            const runtime::ipc::Json& args) -> runtime::ipc::Json {
          if (object != "COutputServer") {
            runtime::RaisePlatformError(424, "emitstation", "Object required: " + object);
          }
          try {
            // A notice goes only to the client whose call is being carried out, ahead of the
            // call's error.
            return outputServer.Call(member, args, [&](const std::string& tag) {
              serving->Push(client, "SendEvent", runtime::ipc::Json::array({tag}));
            });
          } catch (const runtime::ComError&) {
            // Passed on unchanged, so that numbers such as 438 or 450 are not turned into the 5
            // below.
            throw;
          } catch (const std::exception& e) {
            // Whatever the call held, the server stays up and answers.
            runtime::RaisePlatformError(5, "emitstation", e.what());
          }
        });
    serving = &server;
    server.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "emitstation: %s\n", e.what());
    return 1;
  }
  return 0;
}
