/*
 * Lets callers use an output server in another process as if it were a local object. Invoke sends
 * a member's arguments as JSON and converts the reply back, except that Initialize keeps its
 * notifier on this side and sends no arguments. Initialize also starts a watch on the current
 * event loop, through which the server's SendEvent messages reach that notifier.
 */
#include "webfetchwork/coutput_server_proxy.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "runtime/class_registry.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/text.hpp"

namespace webfetchwork {

namespace {

constexpr const char* kService = "emitstation";
constexpr const char* kObject = "COutputServer";

}  // namespace

COutputServerProxy::COutputServerProxy() {
  runtime::ipc::ClientOptions options;
  options.service = kService;
  options.program = runtime::ProgramPath("emitstation");
  // A new server would not know the notifier's Initialize: the proxy is lost
  // with its server, as an out-of-process object is.
  options.restartServer = false;
  options.waitInEventLoop = true;
  client_ = std::make_shared<runtime::ipc::Client>(options);
}

void COutputServerProxy::WatchEvents() {
  // Leaves watching_ false, so a later Initialize tries again.
  if (!client_ || client_->Fd() < 0) return;
  watching_ = true;
  // The proxy owns the client that stores this handler; a shared pointer here would be a cycle
  // that keeps both alive.
  client_->OnEvent([weak = weak_from_this()](const std::string& event, const runtime::ipc::Json& args) {
    if (const auto self = weak.lock()) self->OnEvent(event, args);
  });
  watch_ = runtime::ScopedWatch(runtime::EventLoop::Current(), client_->Fd(), runtime::ioRead,
                                [weak = weak_from_this()](unsigned ready) {
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  self->client_->PumpEvents();
                                  // A closed connection brings no more events. watching_ stays
                                  // true, so no second watch is set up.
                                  if ((ready & runtime::ioError) != 0 || self->client_->Fd() < 0) {
                                    self->watch_.reset();
                                  }
                                });
}

void COutputServerProxy::OnEvent(const std::string& event, const runtime::ipc::Json& args) {
  if (event != "SendEvent" || !args.is_array() || args.empty()) return;
  // Held weakly: once the notifier is gone, events are dropped.
  const auto notifier = notifier_.lock();
  if (!notifier) return;
  runtime::Variant tag = runtime::ipc::FromJson(args[0]);
  notifier->SendEvent(tag);
}

runtime::Variant COutputServerProxy::Invoke(std::string_view member, std::vector<runtime::Variant>& args) {
  runtime::ipc::Json wire = runtime::ipc::Json::array();
  if (runtime::SameName(member, "Initialize")) {
    notifier_.reset();
    if (!args.empty() && runtime::VarType(args[0]) == runtime::vbObject) {
      // An object of another type leaves notifier_ null.
      notifier_ = std::dynamic_pointer_cast<toolbase::IEventNotifier>(args[0].AsObject());
    }
    if (!watching_) WatchEvents();
    return runtime::ipc::FromJson(client_->Call(kObject, "Initialize", wire));
  }
  for (const runtime::Variant& arg : args) wire.push_back(runtime::ipc::ToJson(arg));
  return runtime::ipc::FromJson(client_->Call(kObject, member, wire));
}

void RegisterOutputServerClass() {
  runtime::RegisterClass("Emitstation.COutputServer",
                         []() -> std::shared_ptr<runtime::Object> { return std::make_shared<COutputServerProxy>(); });
}

}  // namespace webfetchwork
