// COutputServerProxy: the output server as the engine reaches it, registered
// as "Emitstation.COutputServer". Calls go by name to the per-user program
// emitstation; the notifier handed to Initialize stays in this process (an
// object cannot cross), and the server's SendEvent events reach it in order,
// read by a watch on the thread's event loop or while a call waits.
//
//   auto server = runtime::CreateObject("Emitstation.COutputServer");
//   runtime::CallByName(server, "Initialize", args);   // {notifier, handler}
//   runtime::CallByName(server, "DoOutput", sixteen);
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "runtime/event_loop.hpp"
#include "runtime/ipc.hpp"
#include "runtime/object.hpp"
#include "toolbase/ievent_notifier.hpp"

namespace webfetchwork {

class COutputServerProxy : public runtime::Object, public std::enable_shared_from_this<COutputServerProxy> {
public:
  // Connects to the program, starting it when nobody answers.
  COutputServerProxy();

  // "Initialize" keeps its first argument as the notifier and sends the call
  // without the objects; any other member is sent with its arguments (values
  // only; by-reference arguments are not read back).
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;

private:
  void WatchEvents();
  void OnEvent(const std::string& event, const runtime::ipc::Json& args);

  std::shared_ptr<runtime::ipc::Client> client_;
  std::weak_ptr<toolbase::IEventNotifier> notifier_;
  runtime::ScopedWatch watch_;
  bool watching_ = false;
};

// Registers "Emitstation.COutputServer".
void RegisterOutputServerClass();

}  // namespace webfetchwork
