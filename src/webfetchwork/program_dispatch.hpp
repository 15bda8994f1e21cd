// The calls by name of the WebFetchwork program, its contract with the web
// client (doc/webfetchwork-calls.md): the objects "CGetDownloader" and "",
// and every object a result handed to a client, named by that client's
// handle "<Class>#<n>". Clients that subscribed with Advise on a downloader
// get its events pushed, in the order raised, without the raising routine
// waiting for them: each client the events of its own calls and of the
// tasks it asked for (TaskStarted, TaskEnded), and every subscriber, marked
// {"to": "all"}, those nobody asked for.
//
//   webfetchwork::ProgramDispatch dispatch(
//       [&](ClientId c, std::string_view e, const Json& a) { server.Push(c, e, a); });
//   server handler: return dispatch.Handle(client, object, member, args);
//   server.OnDisconnect([&](ClientId c) { dispatch.ClientGone(c); });
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ipc.hpp"
#include "runtime/ipc_handles.hpp"
#include "runtime/variant.hpp"

namespace webfetchwork {

class CDownloader;
class CMain;

class ProgramDispatch {
public:
  using Push = std::function<void(runtime::ipc::ClientId client, std::string_view event,
                                  const runtime::ipc::Json& args)>;
  // The results EngineState keeps, the newest last.
  static constexpr size_t kResultsKept = 1000;

  explicit ProgramDispatch(Push push);
  ~ProgramDispatch();
  ProgramDispatch(const ProgramDispatch&) = delete;
  ProgramDispatch& operator=(const ProgramDispatch&) = delete;

  // Answers one call of `client`; errors are raised as ComError.
  runtime::ipc::Json Handle(runtime::ipc::ClientId client, const std::string& object, const std::string& member,
                            const runtime::ipc::Json& args);
  // Drops the client's handles and subscriptions.
  void ClientGone(runtime::ipc::ClientId client);
  // The client hung up during its call: a login, a query or another call
  // whose outcome only it would hear is given up (its wait on the data
  // server ends, that connection closed); true when the call now ends at
  // once. Anything else runs to its end as before.
  bool CallerGone(runtime::ipc::ClientId client);

  // What the front end shows, from the program's own state (no server query).
  runtime::ipc::Json EngineState();
  size_t HandleCount() const { return handles_.Count(); }

  // A member of the program's member tables: the object it belongs to (""
  // the program itself, "CGetDownloader", "CDownloader", "CConnection",
  // "CTask"), and whether it reaches the data server, so that a call of it
  // while a request waits on the transport is refused with the busy error.
  struct MemberEntry {
    std::string object;
    std::string member;
    bool reachesServer = false;
  };
  static std::vector<MemberEntry> Members();

  struct Result {
    std::string key;
    bool result = false;
    int32_t number = 0;
    std::string description;
  };

private:
  struct Events;

  std::shared_ptr<runtime::Object> Resolve(runtime::ipc::ClientId client, const std::string& object);
  runtime::ipc::Json Out(runtime::ipc::ClientId client, const runtime::Variant& value);
  runtime::ipc::Json CallGlobal(runtime::ipc::ClientId client, const std::string& object, const std::string& member,
                                const runtime::ipc::Json& args);
  runtime::ipc::Json CallDownloader(runtime::ipc::ClientId client, const std::string& handle,
                                    const std::shared_ptr<CDownloader>& downloader, const std::string& member,
                                    const runtime::ipc::Json& args);
  runtime::ipc::Json CallObject(runtime::ipc::ClientId client, const std::shared_ptr<runtime::Object>& target,
                                const std::string& member, const runtime::ipc::Json& args);
  void Subscribe(runtime::ipc::ClientId client, const std::string& handle,
                 const std::shared_ptr<CDownloader>& downloader, bool on);

  runtime::ipc::HandleTable handles_;
  std::shared_ptr<Events> events_;
};

}  // namespace webfetchwork
