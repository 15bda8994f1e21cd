/*
 * Hosts one spreadsheet application behind an ipc server and runs an event loop until an end is
 * signalled. Client calls go in through the application server's Handle, while display and saving
 * notices go back out as pushes to each client in the shared `clients` set. The window's close
 * request and the server's own end share one callback that stops the loop. Shutdown then follows a
 * fixed order: the server stops, pending mails are waited for, the global hooks are cleared and
 * the service's leftover files are removed.
 */
#include "reportmacros/sheetapp.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "bookforge/class_registration.hpp"
#include "bookkit/class_registration.hpp"
#include "postwire/class_registration.hpp"
#include "postwire/pending_sends.hpp"
#include "reportmacros/report_macros.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/application_server.hpp"
#include "sheetplan/ctraffic_pci.hpp"
#include "spreadsheet/macros.hpp"

namespace reportmacros {

namespace {

// Gives 0, meaning no refusals, when the variable is unset, is not a number, is too large for 32
// bits or is not positive. "2" gives 2, and "-1" or "abc" gives 0.
int32_t RejectInteractiveSets() {
  const char* text = std::getenv("NERIMO_SHEETAPP_REJECT_INTERACTIVE");
  if (text == nullptr) return 0;
  int32_t count = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), count);
  return error == std::errc() && count > 0 ? count : 0;
}

}  // namespace

int RunSheetApp(const std::string& service) {
  runtime::EventLoop loop;
  const auto app = std::make_shared<spreadsheet::Application>();
  spreadsheet::SetRunningApplication(app);
  RegisterReportMacros();
  // The macros create the summary report and the mail client by ProgID.
  sheetplan::RegisterClasses();
  bookkit::RegisterClasses();
  bookforge::RegisterClasses();
  postwire::RegisterClasses();

  spreadsheet::ApplicationServerOptions options;
  options.rejectInteractiveSets = RejectInteractiveSets();
  spreadsheet::ApplicationServer application(app, options);
  // A client enters the set with its first call, and later calls insert it again without effect.
  // The set is declared before the server because the server's handlers hold references to it.
  std::set<runtime::ipc::ClientId> clients;
  runtime::ipc::Server server(runtime::ipc::ServerOptions{service, std::chrono::seconds(10)},
                              [&](runtime::ipc::ClientId client, const std::string& object, const std::string& member,
                                  const runtime::ipc::Json& args) {
                                clients.insert(client);
                                return application.Handle(client, object, member, args);
                              });
  server.OnDisconnect([&](runtime::ipc::ClientId client) {
    // The client leaves the set first, so a notice raised while its objects are released is not
    // pushed to it.
    clients.erase(client);
    application.ClientGone(client);
  });
  spreadsheet::SetDisplaySink([&](const std::string& path) {
    for (const runtime::ipc::ClientId client : clients) server.Push(client, "Display", runtime::ipc::Json{path});
  });
  spreadsheet::SetSavingSink([&](const std::string& path, bool whole) {
    for (const runtime::ipc::ClientId client : clients) {
      server.Push(client, "Saving", runtime::ipc::Json{path, whole});
    }
  });

  // quit() only ends the current run of the loop. The flag tells a real end from a run that
  // returned for another reason, after which the loop is entered again.
  bool ended = false;
  const auto end = [&] {
    ended = true;
    loop.quit();
  };
  application.OnClose(end);
  server.Serve(end);
  while (!ended) loop.run();
  server.Stop();
  // A mail handed over by the last macro is still on its way.
  postwire::WaitForPendingSends(std::chrono::seconds(120));
  // Both sinks hold references to the local `server` and `clients`, so they must be cleared before
  // this function returns.
  spreadsheet::SetDisplaySink(nullptr);
  spreadsheet::SetSavingSink(nullptr);
  spreadsheet::SetRunningApplication(nullptr);
  // The service name was this process's alone: nobody starts it again, so
  // its start lock, and an error log with nothing in it, would only pile up.
  std::error_code ignored;
  std::filesystem::remove(runtime::ipc::LockPath(service), ignored);
  const std::filesystem::path errors = runtime::RunDir() / (service + ".err");
  // For a missing log file_size reports an error and returns the largest value, not 0, so only an
  // existing empty file is removed. A log with text in it stays.
  if (std::filesystem::file_size(errors, ignored) == 0) std::filesystem::remove(errors, ignored);
  return 0;
}

}  // namespace reportmacros
