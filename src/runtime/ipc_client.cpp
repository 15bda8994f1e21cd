// The client side of runtime::ipc: connecting (starting the server when
// nobody answers), calls, posted calls kept until carried out, events.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "runtime/event_loop.hpp"
#include "runtime/internal/ipc_wire.hpp"
#include "runtime/ipc.hpp"
#include "runtime/prefix.hpp"
#include "runtime/process.hpp"

namespace runtime::ipc {

namespace {

using namespace wire;

constexpr std::chrono::milliseconds kRetryPause{5};
// Connections a call is sent on: once more after the first broke, as the
// platform retried a call whose server had died. A posted call that two
// servers died on is dropped, as such a call fails.
constexpr int kMaxSends = 2;


void PauseBriefly() {
  const timespec pause{0, std::chrono::nanoseconds(kRetryPause).count()};
  ::nanosleep(&pause, nullptr);
}

// False when the connection broke first (a server that was dying) or no
// welcome came before the deadline.
bool HandOverCount(int socket, int count, SteadyClock::time_point deadline) {
  char message[sizeof(kEmptyMessage)];
  // Four bytes into a fresh connection always fit.
  if (!SendWithDescriptor(socket, std::string_view(kEmptyMessage, sizeof(kEmptyMessage)), count, MSG_DONTWAIT)) {
    return false;
  }
  // The welcome is the first the server sends.
  size_t got = 0;
  while (got < sizeof(message)) {
    if (!WaitForDescriptor(socket, POLLIN, deadline)) return false;
    const ssize_t n = ::recv(socket, message + got, sizeof(message) - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return false;
  }
  return std::memcmp(message, kEmptyMessage, sizeof(message)) == 0;
}


class FileLock {
public:
  FileLock(const std::filesystem::path& path, SteadyClock::time_point deadline) {
    fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      RaisePlatformError(kServerUnavailable, kSource, "Cannot open " + path.string() + ": " + ErrnoText(errno));
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        // Going on without the lock could start a second server.
        const int err = errno;
        ::close(fd_);
        RaisePlatformError(kServerUnavailable, kSource,
                           "Cannot take the start lock " + path.string() + ": " + ErrnoText(err));
      }
      if (SteadyClock::now() >= deadline) {
        ::close(fd_);
        RaisePlatformError(kServerUnavailable, kSource, "Timed out waiting for the start lock " + path.string());
      }
      PauseBriefly();
    }
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_ = -1;
};


}  // namespace

struct Client::Impl {
  // A posted call not yet carried out, kept to be sent again on a new
  // connection.
  struct Posted {
    std::string frame;
    uint64_t sentOn = 0;  // the connection it went out on last
    // Connections that broke after it went out on them while it was the
    // oldest posted call not carried out: the one its server was carrying
    // out, or would have been next.
    int breaks = 0;
  };

  ClientOptions options;
  Socket socket;
  Descriptor carriedOut;  // the count of posted calls carried out on this connection
  Inbox inbox;
  int64_t nextId = 0;
  // Calls waiting for their replies (an event handler's call may wait inside
  // another), and replies that arrived for a call further out.
  std::set<int64_t> waiting;
  std::map<int64_t, Json> replies;
  // In the order sent; the server carries out a connection's calls in order.
  std::deque<Posted> posted;
  size_t postedBytes = 0;
  // Counts connections, so a call knows whether the connection it was sent on
  // is still the current one.
  uint64_t connection = 0;
  std::vector<EventHandler> eventHandlers;
  std::map<HandlerId, std::function<void()>> reconnectHandlers;
  HandlerId nextHandlerId = 0;
  bool reconnecting = false;
  // Posted calls the reconnect handlers running now added, at the front.
  size_t postedOnReconnect = 0;
  // The server has gone and is not to be replaced (restartServer false).
  bool lost = false;
  // With waitLimit: the bytes owed to the connection ahead of any later
  // frame, which its socket had no room for while nobody could wait; the
  // end of the wait in progress; and until when waits are skipped.
  std::string owed;
  size_t owedSent = 0;
  std::optional<SteadyClock::time_point> waitEnd;
  SteadyClock::time_point silentUntil{};

  // The deadline of a wait of `usual`, within the caller's wait limit.
  SteadyClock::time_point Until(std::chrono::milliseconds usual) const {
    const auto end = SteadyClock::now() + usual;
    return waitEnd ? std::min(end, *waitEnd) : end;
  }

  // A call or flush waits within the limit, from its start to its end.
  class BoundedWait {
  public:
    explicit BoundedWait(Impl& impl) : impl_(impl) {
      if (!impl_.options.waitLimit || impl_.waitEnd) return;
      impl_.waitEnd = SteadyClock::now() + *impl_.options.waitLimit;
      ending_ = true;
    }
    ~BoundedWait() {
      if (ending_) impl_.waitEnd.reset();
    }
    BoundedWait(const BoundedWait&) = delete;
    BoundedWait& operator=(const BoundedWait&) = delete;

  private:
    Impl& impl_;
    bool ending_ = false;
  };

  void FallSilent() {
    if (options.waitLimit) silentUntil = SteadyClock::now() + kSilentPause;
  }

  // A server whose wait ran out a moment ago is not waited on again while it
  // still has posted calls to carry out.
  void RaiseWhileSilent() {
    if (!options.waitLimit || posted.empty() || SteadyClock::now() >= silentUntil) return;
    RaisePlatformError(kCallFailed, kSource, "The server " + options.service + " has not answered lately");
  }

  [[noreturn]] void RaiseLost() {
    lost = true;
    posted.clear();
    postedBytes = 0;
    RaisePlatformError(errRemoteServerUnavailable, kSource,
                       std::string(PlatformErrorText(errRemoteServerUnavailable)) + " (" + options.service + ")");
  }

  void Drop() {
    socket.Close();
    carriedOut.Close();
    inbox.Clear();
    ForgetOwed();
  }

  void ForgetOwed() {
    owed.clear();
    owedSent = 0;
  }

  // The connection failed: takes in what the server sent and counted before
  // it did (so that only the posted calls not carried out go out again), then
  // drops it. The events among them are handed on last, when a handler that
  // calls finds the connection gone.
  void DropBroken() {
    if (!socket) return;
    while (ReadSocket() == Inbox::Read::Data) {
    }
    socket.Close();
    std::vector<Json> events;
    Json message;
    while (inbox.Take(message) == Inbox::Frame::Complete) {
      if (message.contains("event")) {
        events.push_back(std::move(message));
      } else {
        TakeReply(std::move(message));
      }
    }
    inbox.Clear();
    ForgetOwed();
    TakeCounted();
    carriedOut.Close();
    // A connection may also break before it carried anything: one made to a
    // server that was dying.
    if (!posted.empty() && posted.front().sentOn == connection) ++posted.front().breaks;
    for (const Json& event : events) Dispatch(event);
  }

  // Bounded by the start deadline alone, as a program takes its time to
  // start on a loaded machine; a wait limit bounds the waits after it.
  void Connect() {
    const auto deadline = SteadyClock::now() + options.startDeadline;
    try {
      ConnectOrStart(deadline);
    } catch (...) {
      // A program that cannot start at all costs no wait.
      if (SteadyClock::now() >= deadline) FallSilent();
      throw;
    }
    if (waitEnd) waitEnd = SteadyClock::now() + *options.waitLimit;
  }

  void ConnectOrStart(SteadyClock::time_point deadline) {
    const auto path = SocketPath(options.service);
    ++connection;
    if (ConnectTo(path, deadline)) return;
    if (options.program.empty()) {
      RaisePlatformError(kServerUnavailable, kSource, "Nobody serves " + path.string());
    }
    FileLock lock(LockPath(options.service), deadline);
    if (ConnectTo(path, deadline)) return;  // someone else may have started it meanwhile
    StartDetached(options.program, options.programArgs, RunDir() / (options.service + ".err"),
                  options.largePageHeap);
    while (!ConnectTo(path, deadline)) {
      if (SteadyClock::now() >= deadline) {
        RaisePlatformError(kServerUnavailable, kSource,
                           "The server program " + options.program.string() + " did not open " + path.string() +
                               " in time");
      }
      PauseBriefly();
    }
  }

  bool ConnectTo(const std::filesystem::path& path, SteadyClock::time_point deadline) {
    Descriptor count(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!count) RaisePlatformError(kServerUnavailable, kSource, "eventfd(): " + ErrnoText(errno));
    socket = ConnectSocket(path, deadline);
    if (!socket && errno == EAGAIN) {
      // A server is there but takes no one in (stopped, or stuck): one more
      // started beside it could not take its place.
      RaisePlatformError(kServerUnavailable, kSource, "The server " + options.service + " takes no connections");
    }
    if (socket && HandOverCount(socket.Fd(), count.Fd(), deadline)) {
      carriedOut = std::move(count);
      return true;
    }
    socket.Close();
    return false;
  }

  void Reconnect() {
    Drop();
    Connect();
    // A call that two servers died on is dropped, as such a call fails.
    if (!posted.empty() && posted.front().breaks >= kMaxSends) DropFirstPosted();
    reconnecting = true;
    postedOnReconnect = 0;
    // A copy, so a handler may add or remove handlers.
    std::vector<std::function<void()>> handlers;
    for (auto& [id, handler] : reconnectHandlers) handlers.push_back(handler);
    try {
      for (auto& handler : handlers) handler();
    } catch (...) {
      reconnecting = false;
      throw;
    }
    reconnecting = false;
    SendPostedAgain();
  }

  // A reconnect handler's calls need only the connection; the handler's
  // reconnect sends the posted calls once the settings are back.
  void Restore() {
    if (!options.restartServer) RaiseLost();
    if (reconnecting) {
      Connect();
    } else {
      Reconnect();
    }
  }

  // On a fresh connection, after the reconnect handlers: the posted calls the
  // last server did not carry out, in order. The connection may break again.
  void SendPostedAgain() {
    for (Posted& call : posted) {
      if (!Send(call, Until(options.callDeadline))) {
        DropBroken();
        return;
      }
    }
  }

  // False when the connection broke, or the deadline passed without a wait
  // limit; with one, what did not go out is owed.
  bool Send(Posted& call, SteadyClock::time_point deadline) {
    call.sentOn = connection;
    if (!options.waitLimit) return SendFrame(call.frame, deadline);
    owed.append(call.frame);
    return SendOwed(deadline) != Sending::Broken;
  }

  enum class Sending { Done, Broken, TimedOut };

  // Sends `bytes`, taking off what went out. While the socket has no room,
  // what the server sends is read meanwhile, as a server stops reading a
  // client that leaves its output unread; it is taken only once the frame is
  // out, so a handler's call never lands inside it.
  Sending SendBytes(std::string_view& bytes, SteadyClock::time_point deadline) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Sending::Broken;
      pollfd waiter{socket.Fd(), POLLIN | POLLOUT, 0};
      if (!WaitForDescriptors(std::span(&waiter, 1), deadline)) return Sending::TimedOut;
      if ((waiter.revents & POLLIN) && ReadSocket() == Inbox::Read::Closed) return Sending::Broken;
    }
    return Sending::Done;
  }

  // All of a frame; false when the connection broke or the deadline passed.
  bool SendFrame(std::string_view frame, SteadyClock::time_point deadline) {
    return SendBytes(frame, deadline) == Sending::Done;
  }

  Sending SendOwed(SteadyClock::time_point deadline) {
    std::string_view rest = std::string_view(owed).substr(owedSent);
    const Sending result = SendBytes(rest, deadline);
    owedSent = owed.size() - rest.size();
    if (rest.empty()) ForgetOwed();
    return result;
  }

  void DropFirstPosted() {
    postedBytes -= posted.front().frame.size();
    posted.pop_front();
  }

  void Dispatch(const Json& message) {
    const std::string name = message.value("event", "");
    const Json args = message.contains("args") ? message["args"] : Json::array();
    // A copy: a handler may add handlers, which see the next event.
    const std::vector<EventHandler> handlers = eventHandlers;
    for (const auto& handler : handlers) handler(name, args);
  }

  // A late reply to a call given up on is dropped.
  // Kept by moving: a reply may hold a whole query's rows.
  void TakeReply(Json&& message) {
    const auto idField = message.find("id");
    if (idField == message.end() || !idField->is_number_integer()) return;
    const auto id = idField->get<int64_t>();
    if (waiting.contains(id)) replies[id] = std::move(message);
  }

  void Take(Json&& message) {
    if (message.contains("event")) {
      Dispatch(message);
      return;
    }
    TakeReply(std::move(message));
  }

  // A read of the socket may take the server's nudge to read the count, and
  // no other comes for what that nudge stood for: the count is then read
  // before the next wait for one.
  bool countUnread = false;

  Inbox::Read ReadSocket() {
    countUnread = true;
    return inbox.ReadFrom(socket.Fd());
  }

  // Drops the posted calls the counter shows carried out: the oldest ones.
  void TakeCounted() {
    countUnread = false;
    for (uint64_t count = TakeCount(carriedOut); count > 0 && !posted.empty(); --count) DropFirstPosted();
  }

  // Takes the whole messages read so far; false on one that is not a message.
  bool TakeArrived() {
    for (;;) {
      Json message;
      const Inbox::Frame frame = inbox.Take(message);
      if (frame == Inbox::Frame::Incomplete) return true;
      if (frame != Inbox::Frame::Complete) return false;  // a server sends only calls' answers
      Take(std::move(message));
    }
  }

  [[noreturn]] void RaiseNoAnswer() {
    TakeCounted();
    if (options.waitLimit) {
      // Kept: a late reply is dropped by its id, and what went out stays in
      // order, once only.
      FallSilent();
    } else {
      Drop();  // the reply may still come; it must not be taken for the next call's
    }
    RaisePlatformError(kCallFailed, kSource, "The server " + options.service + " did not answer in time");
  }

  // Waits for a message (a reply, an event, a nudge to read the count) and
  // reads it; the connection is dropped when it broke, and a server silent
  // until the deadline raises.
  void AwaitAnswers(SteadyClock::time_point deadline) {
    if (!WaitForDescriptor(socket.Fd(), POLLIN, deadline)) RaiseNoAnswer();
    if (ReadSocket() == Inbox::Read::Closed || !TakeArrived()) DropBroken();
  }

  // Reads until the reply to `id` arrives; nullopt when the connection broke.
  // `answerBy`, when set, bounds the wait in the event loop too.
  // With `valueText`, a reply that comes as the next message with a value is
  // left unparsed: its value's text goes there and the reply is discarded.
  std::optional<Json> AwaitReply(int64_t id, SteadyClock::time_point deadline,
                                 std::optional<SteadyClock::time_point> answerBy, std::string_view* valueText) {
    const uint64_t sentOn = connection;
    for (;;) {
      if (const auto found = replies.find(id); found != replies.end()) {
        Json reply = std::move(found->second);
        replies.erase(found);
        return reply;
      }
      if (!socket || connection != sentOn) return std::nullopt;
      if (valueText && inbox.TakeValueText(id, *valueText)) return Json(Json::value_t::discarded);
      Json message;
      const Inbox::Frame frame = inbox.Take(message);
      if (frame == Inbox::Frame::Bad || frame == Inbox::Frame::Malformed) {
        DropBroken();
        continue;
      }
      if (frame == Inbox::Frame::Complete) {
        Take(std::move(message));
        continue;
      }
      const auto arrived = [&] { return replies.contains(id) || !socket || connection != sentOn || inbox.HasFrame(); };
      if (!WaitReadable(arrived, answerBy.value_or(deadline), answerBy.has_value())) RaiseNoAnswer();
      if (socket && connection == sentOn && ReadSocket() == Inbox::Read::Closed) DropBroken();
    }
  }

  // Waits until the socket has something to read. In the event loop there
  // is no deadline unless `bounded`, and a call made meanwhile by a handler
  // may take in what this one waits for (`arrived`). The bound is real time,
  // whatever clock the loop keeps.
  bool WaitReadable(const std::function<bool()>& arrived, SteadyClock::time_point deadline, bool bounded = false) {
    if (!options.waitInEventLoop) return WaitForDescriptor(socket.Fd(), POLLIN, deadline);
    EventLoop& loop = EventLoop::Current();
    bool readable = false;
    const ScopedWatch watch(loop, socket.Fd(), ioRead, [&readable](unsigned) { readable = true; });
    const auto ready = [&] { return readable || arrived(); };
    const auto done = [&] { return ready() || (bounded && SteadyClock::now() >= deadline); };
    for (;;) {
      const Clock::Duration left = bounded ? std::max(deadline - SteadyClock::now(), Clock::Duration::zero())
                                           : Clock::Duration(std::chrono::hours(24));
      if (loop.run_until(done, left)) return ready();
    }
  }

  // `sent`: the whole frame went out, so the server may have carried it out.
  std::optional<Json> CallOnce(const std::string& frame, int64_t id, bool& sent,
                               std::optional<SteadyClock::time_point> answerBy, std::string_view* valueText) {
    waiting.insert(id);
    struct Done {
      Impl& impl;
      int64_t id;
      ~Done() {
        impl.waiting.erase(id);
        impl.replies.erase(id);
      }
    } done{*this, id};
    const auto deadline = Until(options.callDeadline);
    if (waitEnd && answerBy) answerBy = std::min(*answerBy, *waitEnd);
    sent = false;
    if (options.waitLimit) {
      owed.append(frame);
      const Sending sending = SendOwed(deadline);
      if (sending == Sending::Broken) {
        DropBroken();
        return std::nullopt;
      }
      sent = true;
      if (sending == Sending::TimedOut) RaiseNoAnswer();
    } else {
      if (!SendFrame(frame, deadline)) {
        DropBroken();
        return std::nullopt;
      }
      sent = true;
    }
    return AwaitReply(id, deadline, answerBy, valueText);
  }

  // Waits until fewer than the limit of posted calls (and of their bytes, with
  // `bytes` more) wait to be carried out.
  bool HasRoomFor(size_t bytes) const {
    return posted.empty() || (posted.size() < kMaxPostedCalls && postedBytes + bytes <= kMaxPostedBytes);
  }

  void MakeRoom(size_t bytes) {
    const auto roomFor = [&] { return HasRoomFor(bytes); };
    if (roomFor()) return;
    const auto deadline = SteadyClock::now() + options.callDeadline;
    for (;;) {
      if (!TakeArrived()) DropBroken();
      TakeCounted();
      if (roomFor()) return;
      if (!socket) {
        Restore();
        continue;
      }
      AwaitAnswers(deadline);
    }
  }

  // With `valueText`, the value may come as its text there instead (the
  // Json returned is then discarded).
  Json Call(std::string_view object, std::string_view member, const Json& args,
            std::optional<SteadyClock::time_point> answerBy, std::string_view* valueText = nullptr);

  void Flush() {
    const BoundedWait bound(*this);
    const auto callDeadline = SteadyClock::now() + options.callDeadline;
    for (;;) {
      // A wait limit runs again once connected.
      const auto deadline = waitEnd ? std::min(callDeadline, *waitEnd) : callDeadline;
      if (!TakeArrived()) DropBroken();
      // Without a read since, a nudge still to come stands for any count.
      if (countUnread) TakeCounted();
      if (posted.empty()) return;
      RaiseWhileSilent();
      if (!socket) {
        Restore();
        continue;
      }
      if (owedSent < owed.size()) {
        const Sending sending = SendOwed(deadline);
        if (sending == Sending::TimedOut) RaiseNoAnswer();
        if (sending == Sending::Broken) DropBroken();
        continue;
      }
      AwaitAnswers(deadline);
    }
  }

  // With waitLimit: kept without waiting or connecting, and sent as far as
  // the socket takes it now; false when there is no room to keep it.
  bool Keep(Posted&& call) {
    if (!HasRoomFor(call.frame.size())) {
      // Room comes as the server takes what is owed.
      if (socket && owedSent < owed.size() && SendOwed(SteadyClock::now()) == Sending::Broken) DropBroken();
      if (!TakeArrived()) DropBroken();
      TakeCounted();
      if (!HasRoomFor(call.frame.size())) return false;
    }
    postedBytes += call.frame.size();
    posted.push_back(std::move(call));
    if (socket && !Send(posted.back(), SteadyClock::now())) DropBroken();
    return true;
  }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.waitLimit) impl_->Connect();
}

Client::~Client() {
  try {
    impl_->silentUntil = {};
    impl_->Flush();
  } catch (...) {
    // An ending client raises nothing; what its servers never took is lost.
  }
}

Json Client::Call(std::string_view object, std::string_view member, const Json& args) {
  return impl_->Call(object, member, args, std::nullopt);
}

Json Client::Call(std::string_view object, std::string_view member, const Json& args,
                  std::chrono::milliseconds answerLimit) {
  return impl_->Call(object, member, args, SaturatingAdd(SteadyClock::now(), answerLimit));
}

void Client::CallReading(std::string_view object, std::string_view member, const Json& args,
                         const std::function<void(std::string_view valueText)>& read) {
  std::string_view text;
  const Json value = impl_->Call(object, member, args, std::nullopt, &text);
  if (value.is_discarded()) {
    read(text);
  } else {
    read(JsonText(value));
  }
}

Json Client::Impl::Call(std::string_view object, std::string_view member, const Json& args,
                        std::optional<SteadyClock::time_point> answerBy, std::string_view* valueText) {
  Impl& s = *this;
  if (s.lost) s.RaiseLost();
  const int64_t id = ++s.nextId;
  const std::string frame = CallFrame(id, object, member, args);
  std::optional<Json> reply;
  {
    const BoundedWait bound(s);
    if (s.options.waitLimit) {
      if (!s.TakeArrived()) s.DropBroken();
      s.TakeCounted();
      s.RaiseWhileSilent();
    }
    for (int attempt = 0; attempt < kMaxSends && !reply; ++attempt) {
      if (!s.socket) s.Restore();
      if (!s.socket) continue;  // the posted calls sent again broke it
      bool sent = false;
      reply = s.CallOnce(frame, id, sent, answerBy, valueText);
      if (!reply && sent && !s.options.resendInterruptedCall) break;
    }
  }
  if (!reply) {
    RaisePlatformError(kCallFailed, kSource, "The server " + s.options.service + " went away during the call");
  }
  if (reply->is_discarded()) return std::move(*reply);
  if (reply->contains("error")) {
    const Json& error = (*reply)["error"];
    throw ComError(error.value("number", kCallFailed), error.value("source", std::string(kSource)),
                   error.value("description", std::string()));
  }
  const auto value = reply->find("value");
  return value == reply->end() ? Json() : std::move(*value);
}

bool Client::Post(std::string_view object, std::string_view member, const Json& args) {
  Impl& s = *impl_;
  if (s.lost) s.RaiseLost();
  const int64_t id = ++s.nextId;
  Impl::Posted call{CallFrame(id, object, member, args, true)};
  if (s.reconnecting) {
    // A setting applied again: it goes out ahead of the calls the last
    // server did not carry out, and is never refused, as they need it.
    s.postedBytes += call.frame.size();
    s.posted.insert(s.posted.begin() + static_cast<std::ptrdiff_t>(s.postedOnReconnect++), std::move(call));
    return true;
  }
  if (s.options.waitLimit) return s.Keep(std::move(call));
  if (!s.socket && s.HasRoomFor(call.frame.size())) {
    // Kept first: when no server can be reached now, it goes with the
    // others to the one the next call reaches.
    s.postedBytes += call.frame.size();
    s.posted.push_back(std::move(call));
    s.Restore();
    return true;
  }
  if (!s.socket) s.Restore();
  s.MakeRoom(call.frame.size());
  s.postedBytes += call.frame.size();
  s.posted.push_back(std::move(call));
  if (s.socket && s.Send(s.posted.back(), SteadyClock::now() + s.options.callDeadline)) return true;
  // A new connection sends this call with the others the last server did not
  // carry out.
  s.DropBroken();
  s.Restore();
  return true;
}

void Client::Flush() { impl_->Flush(); }

void Client::OnEvent(EventHandler handler) { impl_->eventHandlers.push_back(std::move(handler)); }

Client::HandlerId Client::OnReconnect(std::function<void()> handler) {
  const HandlerId id = ++impl_->nextHandlerId;
  impl_->reconnectHandlers.emplace(id, std::move(handler));
  return id;
}

void Client::RemoveReconnectHandler(HandlerId id) { impl_->reconnectHandlers.erase(id); }

void Client::PumpEvents() {
  Impl& s = *impl_;
  if (!s.socket) return;
  // What arrived before a close is kept; the next call reconnects.
  if (s.ReadSocket() == Inbox::Read::Closed || !s.TakeArrived()) s.DropBroken();
}

int Client::Fd() const { return impl_->socket.Fd(); }

int64_t Client::ServerProcessId() { return Call("", "ServerProcessId", Json::array()).get<int64_t>(); }

}  // namespace runtime::ipc
