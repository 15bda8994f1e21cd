// The WebFetchwork program: one per user, started by the first client that
// finds it missing. It serves the engine's calls by name (program_dispatch.hpp)
// from its event loop, so the queue timer, delayed calls and the transport's
// waits run beside the clients' calls, and it ends when no client is
// connected and no timer window is loaded: a download goes on after its
// client has gone, and the program ends after the engine's idle shutdown.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/event_loop.hpp"
#include "runtime/ipc.hpp"
#include "runtime/program_args.hpp"
#include "runtime/system_printer.hpp"
#include "runtime/ui.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/program_serving.hpp"

namespace {

using runtime::ipc::ClientId;
using runtime::ipc::Json;

int Serve() {
  runtime::ui::SetPresenter(runtime::ui::NewPresenter("noninteractive", false));
  runtime::ui::InstallSystemPrinter();
  webfetchwork::RegisterWebFetchworkClasses();
  runtime::EventLoop loop;
  webfetchwork::ProgramServing serving;
  serving.dispatch.emplace(
      [&](ClientId client, std::string_view event, const Json& args) { serving.server->Push(client, event, args); });
  serving.server = std::make_unique<runtime::ipc::Server>(
      runtime::ipc::ServerOptions{"webfetchwork", std::chrono::seconds(10)},
      [&](ClientId client, const std::string& object, const std::string& member, const Json& args) {
        return serving.dispatch->Handle(client, object, member, args);
      });
  runtime::ipc::Server& server = *serving.server;
  server.KeepAlive([] { return webfetchwork::LoadedTimerWindows() > 0; });
  server.OnDisconnect([&](ClientId client) { serving.dispatch->ClientGone(client); });
  server.OnHangUp([&](ClientId client) { return serving.dispatch->CallerGone(client); });
  // The last timer gone from inside its own handler: look once it returned.
  webfetchwork::OnAllTimerWindowsUnloaded([&] { loop.post([&] { server.EndIfUnused(); }); });

  bool ended = false;
  server.Serve([&] {
    ended = true;
    loop.quit();
  });
  while (!ended) loop.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const runtime::ProgramAbout about{
      "webfetchwork",
      "The fetch engine, one per user: the first fetchwork command that finds it missing starts it, and it ends "
      "after its idle shutdown.",
      "fetchwork download --job 1   (starts the engine when it is not running)"};
  if (const std::optional<int> answered = runtime::AnswerHelpOrVersion(argc, argv, about)) return *answered;
  try {
    return Serve();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "webfetchwork: %s\n", e.what());
    return 1;
  }
}
