// The server side of runtime::ipc: one socket per service, each client's
// calls answered in order, posted calls counted instead of answered.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "runtime/event_loop.hpp"
#include "runtime/internal/ipc_wire.hpp"
#include "runtime/ipc.hpp"
#include "runtime/unix_socket.hpp"

namespace runtime::ipc {

namespace {

using namespace wire;

// Output a client has not read may grow to this much before the server drops
// the client; a single frame always fits, so a large answer still goes out.
constexpr size_t kMaxPendingOutputBytes = 8u * 1024u * 1024u;

}  // namespace

struct Server::Impl {
  struct Peer {
    Socket socket;
    Descriptor carriedOut;  // the client's count, when it gave one
    size_t countedSinceNudge = 0;
    Inbox inbox;
    // Leaves as fast as the client reads, never blocking the server: a client
    // that does not read holds up only itself.
    std::string outbox;
    size_t outboxSent = 0;
    // The connection failed or the client fell too far behind: the calls that
    // arrived still run, unanswered, and it is disconnected after the round.
    bool gone = false;
    // The client reads no more (it ended): what it sent before is still read
    // and carried out, unanswered, until its end; a client that posted its
    // last records and ended at once loses none of them.
    bool deaf = false;
    // One of its calls is being carried out (it may run the event loop): the
    // client is neither read nor disconnected meanwhile.
    bool busy = false;
    // Served from the event loop: the watch and what it waits for.
    ScopedWatch watch;
    unsigned watching = 0;
    // While one of its calls is carried out: the watch for its hang-up, until
    // that is told.
    ScopedWatch hangUpWatch;

    bool OutputPending() const { return outboxSent < outbox.size(); }
  };

  ServerOptions options;
  Handler handler;
  std::vector<std::function<void(ClientId)>> disconnectHandlers;
  std::vector<std::function<bool(ClientId)>> hangUpHandlers;
  // A call given up ends once the pass of the loop that told it returns:
  // the calls that pass finds ready wait for the next one, so none is
  // refused for what the call still holds, and none waits longer.
  bool deferring = false;
  const std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);
  PublishedSocket listener;
  std::map<ClientId, Peer> peers;
  ClientId nextClient = 0;
  // Kept from round to round of the loop.
  std::vector<pollfd> waiters;
  std::vector<ClientId> order;
  // Served from the event loop (Serve).
  std::weak_ptr<EventLoop> loop;
  ScopedWatch listenWatch;
  EventLoop::TimerId idleTimer = 0;
  bool servedAny = false;
  bool serving = false;
  std::function<void()> ended;
  std::function<bool()> keepAlive;

  void Publish() {
    const std::filesystem::path path = SocketPath(options.service);
    if (ConnectSocket(path)) {
      RaisePlatformError(kServerUnavailable, kSource, "A server for " + options.service + " is already running");
    }
    listener = PublishedSocket(path);
  }

  bool ConnectionWaiting() { return WaitForDescriptor(listener.Fd(), POLLIN, SteadyClock::now()); }

  void Send(ClientId client, std::string_view frame) { Send(client, std::string(frame)); }

  void Send(ClientId client, std::string&& frame) {
    const auto found = peers.find(client);
    if (found == peers.end() || found->second.gone || found->second.deaf) return;
    Peer& peer = found->second;
    if (!peer.OutputPending()) {
      const size_t sent = SendWhatFits(peer, frame);
      if (!peer.deaf && sent < frame.size()) {
        // The rest waits in the frame itself: a long answer is not copied.
        peer.outbox = std::move(frame);
        peer.outboxSent = sent;
      }
      return;
    }
    peer.outbox.erase(0, peer.outboxSent);
    peer.outboxSent = 0;
    if (peer.outbox.size() + frame.size() > kMaxPendingOutputBytes) {
      Abandon(peer);
      return;
    }
    peer.outbox.append(frame);
    Flush(peer);
  }

  // Writes what the client's socket takes now; the bytes written. A client
  // whose connection failed is abandoned.
  static size_t SendWhatFits(Peer& peer, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t written =
          ::send(peer.socket.Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written > 0) {
        sent += static_cast<size_t>(written);
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      StopWriting(peer);
      break;
    }
    return sent;
  }

  static void Flush(Peer& peer) {
    const size_t sent = SendWhatFits(peer, std::string_view(peer.outbox).substr(peer.outboxSent));
    if (peer.deaf) return;
    peer.outboxSent += sent;
    if (peer.OutputPending()) return;
    peer.outbox.clear();
    peer.outboxSent = 0;
  }

  static void Abandon(Peer& peer) {
    peer.gone = true;
    StopWriting(peer);
  }

  static void StopWriting(Peer& peer) {
    peer.deaf = true;
    std::string().swap(peer.outbox);
    peer.outboxSent = 0;
  }

  void DisconnectGone() {
    std::vector<ClientId> gone;
    for (const auto& [id, peer] : peers) {
      if (peer.gone && !peer.busy) gone.push_back(id);
    }
    for (const ClientId id : gone) Disconnect(id);
  }

  void Disconnect(ClientId client) {
    if (peers.erase(client) == 0) return;
    for (auto& h : disconnectHandlers) h(client);
  }

  // The reply frame to a call.
  std::string Answer(ClientId client, const Call& call) {
    const Json& id = call.id;
    try {
      return ValueReplyFrame(id, CarryOut(client, call));
    } catch (const ComError& e) {
      return EncodeFrame(Json{{"id", id}, {"error", ErrorJson(e)}});
    } catch (const std::exception& e) {
      return EncodeFrame(Json{{"id", id}, {"error", ErrorJson(ComError(kCallFailed, options.service, e.what()))}});
    }
  }

  // A call whose name fields are not text is a bad call.
  Json CarryOut(ClientId client, const Call& call) {
    if (call.notText != nullptr) {
      RaisePlatformError(errInvalidProcedureCall, kSource,
                         std::string("The call's \"") + call.notText + "\" is not text");
    }
    if (call.object.empty() && call.member == "ServerProcessId") return ::getpid();
    return handler(client, call.object, call.member, call.args);
  }

  void CarryOutPosted(ClientId client, const Call& call) noexcept {
    try {
      CarryOut(client, call);
    } catch (const std::exception&) {
      // Nobody waits for a posted call's outcome.
    }
  }

  void Nudge(ClientId client, Peer& peer) {
    peer.countedSinceNudge = 0;
    Send(client, std::string_view(kEmptyMessage, sizeof(kEmptyMessage)));
  }

  void Accept() {
    for (;;) {
      Socket accepted(::accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!accepted) return;
      peers[++nextClient].socket = std::move(accepted);
      if (serving) Watch(nextClient);
    }
  }

  // Answers the whole calls that arrived, each once the answer before it has
  // gone into the client's socket: so a client that does not read holds up
  // only its own calls, and a client whose server dies has at most one call
  // carried out whose answer it never got. The calls of a client that has
  // gone still run.
  void AnswerArrivedCalls(ClientId client) {
    for (;;) {
      const auto found = peers.find(client);
      if (found == peers.end()) return;
      Peer& peer = found->second;
      if (peer.OutputPending()) return;
      Call call;
      const Inbox::Frame frame = peer.inbox.Take(call);
      if (frame == Inbox::Frame::Incomplete) {
        if (peer.countedSinceNudge > 0) Nudge(client, peer);
        return;
      }
      if (frame == Inbox::Frame::Bad) {
        Abandon(peer);
        peer.inbox.Clear();
        return;
      }
      if (frame == Inbox::Frame::Malformed) {
        // The next message is still found by its length: answer and go on.
        Send(client, EncodeFrame(Json{{"id", nullptr},
                                      {"error", ErrorJson(ComError(errInvalidProcedureCall, kSource,
                                                                   "The message is no call"))}}));
        continue;
      }
      // A busy peer is never erased, so `peer` outlives the call.
      peer.busy = true;
      WatchHangUp(client, peer);
      struct Idle {
        Peer& peer;
        ~Idle() {
          peer.busy = false;
          peer.hangUpWatch.reset();
        }
      } idle{peer};
      if (peer.carriedOut && call.posted) {
        CarryOutPosted(client, call);
        AddOne(peer.carriedOut);
        if (++peer.countedSinceNudge == kNudgeEvery) Nudge(client, peer);
        continue;
      }
      std::string reply = Answer(client, call);
      peer.busy = false;
      Send(client, std::move(reply));
    }
  }

  void Serve(ClientId client) {
    Peer& peer = peers.at(client);
    if (peer.gone) return;  // dropped earlier in this round
    if (peer.OutputPending()) {
      Flush(peer);  // when the client has gone, only its input is read from then on
    } else {
      const bool hadCount = static_cast<bool>(peer.carriedOut);
      if (peer.inbox.ReadFrom(peer.socket.Fd(), &peer.carriedOut) == Inbox::Read::Closed) Abandon(peer);
      if (!hadCount && peer.carriedOut) Send(client, std::string_view(kEmptyMessage, sizeof(kEmptyMessage)));
    }
    AnswerArrivedCalls(client);
  }

  void Watch(ClientId client);
  void WatchHangUp(ClientId client, Peer& peer);
  void HungUp(ClientId client);
  void LookForHangUps();
  void OnReady(ClientId client);
  void AfterRound();
  void EndIfUnused();
  void End();
  void StopServing();

  void Run() {
    bool servedAny = false;
    const auto idleUntil = SteadyClock::now() + options.idleDeadline;
    for (;;) {
      // A client that connected as the last one left keeps the server alive.
      if (servedAny && peers.empty() && !ConnectionWaiting()) break;
      if (!servedAny && SteadyClock::now() >= idleUntil) break;
      waiters.assign(1, pollfd{listener.Fd(), POLLIN, 0});
      order.clear();
      for (auto& [id, peer] : peers) {
        // A client's further calls wait while it has not read an answer.
        waiters.push_back({peer.socket.Fd(), static_cast<short>(peer.OutputPending() ? POLLOUT : POLLIN), 0});
        order.push_back(id);
      }
      const int timeout = servedAny ? -1 : PollTimeout(idleUntil);
      const int ready = ::poll(waiters.data(), waiters.size(), timeout);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      for (size_t i = 1; i < waiters.size(); ++i) {
        if (waiters[i].revents != 0) Serve(order[i - 1]);
      }
      DisconnectGone();
      if (waiters[0].revents & POLLIN) {
        Accept();
        servedAny = servedAny || !peers.empty();
      }
    }
    // A client that connects after this sees its connection closed and starts
    // a new server on its next call.
    listener.Withdraw();
  }
};

// ---- served from the event loop ----

void Server::Impl::Watch(ClientId client) {
  const auto serving = loop.lock();
  const auto found = peers.find(client);
  if (!serving || found == peers.end()) return;
  Peer& peer = found->second;
  // A client's further calls wait while it has not read an answer.
  const unsigned wanted = peer.OutputPending() ? ioWrite : ioRead;
  if (peer.watching == wanted) return;
  peer.watching = wanted;
  peer.watch = ScopedWatch(*serving, peer.socket.Fd(), wanted, [this, client](unsigned) { OnReady(client); });
}

// A hang-up shows on the socket as its end, whatever it holds unread.
void Server::Impl::WatchHangUp(ClientId client, Peer& peer) {
  const auto serving = loop.lock();
  if (!serving || hangUpHandlers.empty()) return;
  peer.hangUpWatch = ScopedWatch(*serving, peer.socket.Fd(), 0, [this, client](unsigned) { HungUp(client); });
}

void Server::Impl::HungUp(ClientId client) {
  const auto found = peers.find(client);
  if (found == peers.end() || !found->second.busy) return;
  Peer& peer = found->second;
  peer.hangUpWatch.reset();
  bool ends = false;
  for (auto& handler : hangUpHandlers) ends = handler(client) || ends;
  const auto serving = loop.lock();
  if (!ends || deferring || !serving) return;
  deferring = true;
  serving->post([weak = std::weak_ptr<Impl*>(self)] {
    const auto alive = weak.lock();
    if (!alive) return;
    Impl& server = **alive;
    server.deferring = false;
    if (server.serving) server.AfterRound();
  });
}

// The watches' order is not the order things happened: a client that hung up
// is found before another's call, come since, is read.
void Server::Impl::LookForHangUps() {
  std::vector<ClientId> hungUp;
  for (auto& [id, peer] : peers) {
    if (!peer.busy || !peer.hangUpWatch.active()) continue;
    pollfd end{peer.socket.Fd(), 0, 0};
    if (::poll(&end, 1, 0) > 0 && (end.revents & (POLLHUP | POLLERR)) != 0) hungUp.push_back(id);
  }
  for (const ClientId id : hungUp) HungUp(id);
}

void Server::Impl::OnReady(ClientId client) {
  LookForHangUps();
  if (deferring) {
    // Read on the next pass (AfterRound watches it again).
    if (const auto found = peers.find(client); found != peers.end() && !found->second.busy) {
      found->second.watch.reset();
      found->second.watching = 0;
    }
    return;
  }
  if (peers.contains(client)) Serve(client);
  AfterRound();
}

void Server::Impl::AfterRound() {
  DisconnectGone();
  if (!deferring) {
    for (auto& [id, peer] : peers) {
      if (!peer.busy && !peer.gone) Watch(id);
    }
  }
  EndIfUnused();
}

void Server::Impl::EndIfUnused() {
  // A client that connected as the last one left keeps the server alive.
  if (!serving || !servedAny || !peers.empty() || ConnectionWaiting()) return;
  if (keepAlive && keepAlive()) return;
  End();
}

void Server::Impl::End() {
  if (!serving) return;
  StopServing();
  if (ended) ended();
}

void Server::Impl::StopServing() {
  serving = false;
  listenWatch.reset();
  if (const auto serving = loop.lock(); serving && idleTimer != 0) serving->cancel_timer(idleTimer);
  idleTimer = 0;
  for (auto& [id, peer] : peers) {
    peer.watch.reset();
    peer.watching = 0;
  }
  listener.Withdraw();
}

Server::Server(ServerOptions options, Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
  impl_->Publish();
}

Server::~Server() {
  Stop();
  impl_->peers.clear();
  impl_->listener.Withdraw();
}

void Server::Run() { impl_->Run(); }

void Server::Serve(std::function<void()> ended) {
  Impl& s = *impl_;
  EventLoop& loop = EventLoop::Current();
  s.loop = loop.weak_ref();
  s.ended = std::move(ended);
  s.serving = true;
  s.listenWatch = ScopedWatch(loop, s.listener.Fd(), ioRead, [&s](unsigned) {
    s.Accept();
    s.servedAny = s.servedAny || !s.peers.empty();
  });
  s.idleTimer = loop.add_timer(s.options.idleDeadline, [&s] {
    s.idleTimer = 0;
    if (!s.servedAny) s.End();
  });
}

void Server::Stop() {
  if (impl_->serving) impl_->StopServing();
}

void Server::KeepAlive(std::function<bool()> keepAlive) { impl_->keepAlive = std::move(keepAlive); }

void Server::EndIfUnused() { impl_->EndIfUnused(); }

void Server::Push(ClientId client, std::string_view event, const Json& args) {
  impl_->Send(client, EncodeFrame(Json{{"event", event}, {"args", args}}));
}

void Server::OnDisconnect(std::function<void(ClientId)> handler) {
  impl_->disconnectHandlers.push_back(std::move(handler));
}

void Server::OnHangUp(std::function<bool(ClientId)> handler) { impl_->hangUpHandlers.push_back(std::move(handler)); }

}  // namespace runtime::ipc
