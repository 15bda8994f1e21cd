// Calls between a client process and a per-user server program, standing in
// for out-of-process activation.
//
// A server listens on the Unix domain socket `RunDir()/<service>.sock`. A
// client that finds nobody there takes `RunDir()/<service>.lock`, starts the
// server program and waits, with a deadline, for its socket, so exactly one
// server runs per user. Messages are a 4-byte big-endian length followed by
// that many bytes of JSON:
//
//   call   {"id": n, "object": "...", "member": "...", "args": [...]}
//          with "post": true when the caller needs no answer
//   reply  {"id": n, "value": ...}
//       or {"id": n, "error": {"number": n, "source": "...", "description": "..."}}
//   event  {"event": "...", "args": [...]}      (server to client, any time)
//   empty  (no bytes) the client's count of posted calls carried out, an
//          eventfd passed along, and the server's welcome and nudges
//          (internal/ipc_wire.hpp)
//
// An error reply is raised on the client as the same runtime::ComError. A
// server ends when its last client has gone; a client whose server died
// starts a new one on its next call, unless told never to (then 462), and
// sends the interrupted call there again, unless told not to. Values
// and object references have one JSON form (ipc_object.hpp). A server answers a connection's calls in
// the order they came, each only once the answer before has gone into the
// client's socket, and never waits for a client to read, so a client that
// does not read holds up only itself.
//
// A call whose caller needs no answer may be posted: it goes out at once and
// the client goes on, keeping it until the server has carried it out, so a
// server that dies in between gets it again from the client's new server;
// the server counts it instead of answering. The calls of a connection being
// carried out in order, a call's answer shows every call posted before it
// carried out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/unix_socket.hpp"

namespace runtime::ipc {

using Json = nlohmann::json;

// Frames above this size are refused by both sides, and so is a message
// that nests arrays and objects more than 128 deep or holds more than a
// million values in them (read as no JSON).
inline constexpr uint32_t kMaxFrameBytes = 64u * 1024u * 1024u;

// Where a service's socket and lock file live. SocketPath raises 75, naming
// the path and the limit, when the prefix makes the path longer than
// kMaxSocketPathBytes (runtime/unix_socket.hpp): no client or server could
// use it.
std::filesystem::path SocketPath(std::string_view service);
std::filesystem::path LockPath(std::string_view service);

struct ClientOptions {
  std::string service;                   // socket name under RunDir()
  std::filesystem::path program;         // server program started when nobody answers;
                                         // empty: nothing is started, 429 is raised
  std::vector<std::string> programArgs;  // its arguments (after argv[0])
  // The server program takes its heap in large pages (StartDetached).
  bool largePageHeap = false;
  std::chrono::milliseconds startDeadline{10000};
  std::chrono::milliseconds callDeadline{30000};
  // False: a server that has gone is never replaced behind the caller's
  // back. The call that finds it gone, and every later one, raises 462; the
  // posted calls it had not carried out are dropped.
  bool restartServer = true;
  // False: a call that went out whole on a connection that then broke is
  // never sent again, since its server may have carried it out (calls that
  // are not safe to repeat): it raises the ipc's call error (0x800706BE), and
  // the next call starts a new server. True: it goes to a new server once
  // more (calls that may be repeated, as the log writer's records).
  bool resendInterruptedCall = true;
  // True: a call waits by running the thread's EventLoop (its timers and
  // other watches go on), without a deadline, until the reply comes or the
  // server has gone; callDeadline then bounds only sending. A loop in
  // virtual time moves its clock whenever nothing is ready: give it a watch
  // grace (EventLoop::set_watch_grace) so that it waits for the answer.
  bool waitInEventLoop = false;
  // Set for a server its callers must never wait on long (the log writer):
  // the longest a call or flush waits on it for an answer or for room in
  // its socket, in all, after connecting (which startDeadline bounds). Such
  // a client connects at its first call or flush, not when made. It never drops a connection because the server is slow
  // or stopped, so nothing is sent twice or out of order: a call not
  // answered in time raises the ipc's call error (0x800706BE) and may still
  // be carried out, its late answer dropped; what the socket had no room for
  // goes out ahead of later frames. Post never waits nor connects: it keeps
  // the call and sends what the socket takes now, or answers false, keeping
  // nothing, when kMaxPostedCalls calls or kMaxPostedBytes
  // (internal/ipc_wire.hpp) are kept already. Once a wait has run out (not a
  // program that cannot start at all), calls and flushes raise the call
  // error at once, sending nothing, for the next kSilentPause while a posted
  // call is not carried out. The destructor's flush waits the limit once
  // more, whatever the pause.
  std::optional<std::chrono::milliseconds> waitLimit;
};

// How long a client with a wait limit skips waiting after a wait ran out.
inline constexpr std::chrono::seconds kSilentPause{5};

class Client {
public:
  using EventHandler = std::function<void(const std::string& event, const Json& args)>;

  // Connects, starting the server when nobody answers. Raises ComError when the
  // server cannot be reached or started within the deadline.
  explicit Client(ClientOptions options);
  // Waits, as Flush does, for the answers to the posted calls; raises nothing.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Calls `member` of `object` on the server and returns its value. When the
  // connection is found broken, reconnects (starting a new server), runs the
  // reconnect handlers and sends the call once more (unless it went out whole
  // and resendInterruptedCall is false).
  Json Call(std::string_view object, std::string_view member, const Json& args);
  // As Call, but the answer is awaited at most `answerLimit` of real time,
  // also in the event loop. A server silent that long raises the ipc's call
  // error (0x800706BE, "did not answer in time"): the connection is dropped,
  // so its late answer is never taken for another call's, and the call is
  // not sent again.
  Json Call(std::string_view object, std::string_view member, const Json& args,
            std::chrono::milliseconds answerLimit);

  // As Call, for a value too long to hold whole as a Json: its JSON text is
  // handed to `read` as it arrived, unparsed, and holds only while `read`
  // runs, which may not call this client. Raises as Call does.
  void CallReading(std::string_view object, std::string_view member, const Json& args,
                   const std::function<void(std::string_view valueText)>& read);

  // Sends the call and returns without its answer, which is dropped when it
  // comes, an error too. Until then the call is kept: on a new connection it
  // goes out again, after the reconnect handlers and in order with the other
  // posted calls; one that two servers died on is dropped, as such a call
  // fails. Waits for answers only when many calls are unanswered. Raises as
  // Call does when the server cannot be reached at all; the call is kept all
  // the same (while fewer than the limit wait), and goes out with the calls
  // that reach the next server. Posted by a reconnect handler, it goes out
  // once the handlers have run, ahead of the calls the last server did not
  // carry out. False only with waitLimit.
  bool Post(std::string_view object, std::string_view member, const Json& args);

  // Waits until every posted call is answered, connecting again as Post does;
  // raises when the server is silent for the call deadline (or waitLimit).
  void Flush();

  // Events pushed by the server are handed here, in order, while a call waits
  // for its reply or when PumpEvents runs. A handler may call the server (the
  // waiting call still gets its own reply) and add handlers, which see the
  // next event.
  void OnEvent(EventHandler handler);

  // Called after a reconnect, before the pending call is sent again: the place
  // to apply again the settings the old server held. Handlers run in the order
  // they were added; the id removes one (an object that registered one and
  // dies before the connection must remove it).
  using HandlerId = uint64_t;
  HandlerId OnReconnect(std::function<void()> handler);
  void RemoveReconnectHandler(HandlerId id);

  // Reads and dispatches the events already waiting, without blocking.
  void PumpEvents();

  // The connection's descriptor, for a loop that watches it; -1 when closed.
  int Fd() const;

  // The server's process id (asked of the server).
  int64_t ServerProcessId();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ServerOptions {
  std::string service;
  // A server nobody connects to ends after this long.
  std::chrono::milliseconds idleDeadline{10000};
};

using ClientId = uint64_t;

class Server {
public:
  // Answers one call; throwing ComError answers with that error.
  using Handler = std::function<Json(ClientId client, const std::string& object,
                                     const std::string& member, const Json& args)>;

  // Publishes the socket; raises ComError when another server already answers.
  Server(ServerOptions options, Handler handler);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves until the last client has gone (or none came within the idle
  // deadline), then withdraws the socket.
  void Run();

  // Serves instead from the thread's EventLoop, through descriptor watches,
  // so the program's own watches and timers run beside the calls. A call may
  // run the loop itself (a macro waiting): the other clients' calls are
  // served meanwhile, while that client's next call is read only after its
  // reply has gone out. When the last client has gone (or none came within
  // the idle deadline) the socket is withdrawn and `ended` is called from
  // the loop; Stop (or destruction) ends serving at once.
  void Serve(std::function<void()> ended);
  void Stop();
  // Served from the loop: while `keepAlive` answers true the server stays,
  // socket and all, after its last client has gone. EndIfUnused ends serving
  // as the last client's leaving does once nothing holds the server (a call
  // from the loop, when what kept it alive has gone).
  void KeepAlive(std::function<bool()> keepAlive);
  void EndIfUnused();

  // Sends an event to one client (ignored when it has gone). Never waits for
  // the client to read: a client whose unread output would pass 8 MB is
  // dropped.
  void Push(ClientId client, std::string_view event, const Json& args);

  // Called when a client disconnects, so per-client state can be dropped.
  void OnDisconnect(std::function<void(ClientId)> handler);

  // Served from the loop: called, from the loop, when a client hangs up
  // (it ended) while one of its calls is being carried out, at most once
  // per call. A handler answers true when that call now ends without
  // waiting any more (it is given up): the other clients' calls that the
  // loop's pass finds ready are read on its next pass, once the call has
  // ended, so none is carried out inside it or refused for what it still
  // holds. The hang-up is looked for before any client's call is read, so a
  // call that comes after it never meets the call as alive.
  void OnHangUp(std::function<bool(ClientId)> handler);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runtime::ipc
