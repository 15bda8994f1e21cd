#include "runtime/ipc.hpp"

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
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/internal/ipc_call.hpp"
#include "runtime/prefix.hpp"
#include "runtime/process.hpp"

namespace runtime::ipc {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The numbers a broken out-of-process call reports on the original platform.
constexpr int32_t kServerUnavailable = static_cast<int32_t>(0x800706BA);
constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);
constexpr const char* kSource = "runtime.ipc";
// Output a client has not read may grow to this much before the server drops
// the client; a single frame always fits, so a large answer still goes out.
constexpr size_t kMaxPendingOutputBytes = 8u * 1024u * 1024u;
constexpr std::chrono::milliseconds kRetryPause{5};
// Posted calls a client lets wait to be carried out before it waits for the
// server: far more than its socket holds, so that a busy server always finds
// the next calls waiting (the client meanwhile waits for room in its socket),
// and few enough to bound what a client keeps to send again.
constexpr size_t kMaxPostedCalls = 512;
constexpr size_t kMaxPostedBytes = 1024u * 1024u;
// A server counting a client's posted calls nudges it after this many of
// them, and whenever it has carried out all that came.
constexpr size_t kNudgeEvery = kMaxPostedCalls / 2;
// Connections a call is sent on: once more after the first broke, as the
// platform retried a call whose server had died. A posted call that two
// servers died on is dropped, as such a call fails.
constexpr int kMaxSends = 2;

std::string ErrnoText(int err) { return std::strerror(err); }

void PauseBriefly() {
  const timespec pause{0, std::chrono::nanoseconds(kRetryPause).count()};
  ::nanosleep(&pause, nullptr);
}

// Puts the length in front of a message written after four bytes left for it.
std::string Framed(std::string frame) {
  const size_t bodyBytes = frame.size() - 4;
  if (bodyBytes > kMaxFrameBytes) {
    RaisePlatformError(errInvalidProcedureCall, kSource,
                       "A message of " + std::to_string(bodyBytes) + " bytes is larger than the limit");
  }
  const auto length = EncodeBigEndian32(static_cast<uint32_t>(bodyBytes));
  std::copy(length.begin(), length.end(), frame.begin());
  return frame;
}

std::string EncodeFrame(const Json& message) { return Framed(std::string(4, '\0') + message.dump()); }

// A name as its JSON text. Names are plain ASCII, which needs no escape:
// such a name is copied as it is, without making it a JSON value to dump.
void AppendJsonName(std::string& out, std::string_view name) {
  const bool plain = std::all_of(name.begin(), name.end(),
                                 [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (!plain) {
    out.append(Json(name).dump());
    return;
  }
  out.push_back('"');
  out.append(name);
  out.push_back('"');
}

// A call and a value reply are the messages sent for every call, so they are
// written out directly: the same text as their dump, without first making
// the message as an object.
std::string CallFrame(int64_t id, std::string_view object, std::string_view member, const Json& args,
                      bool posted = false) {
  const std::string argsText = args.dump();
  std::string frame;
  // Room for the fixed text and the names: grown once, not at each append.
  frame.reserve(argsText.size() + object.size() + member.size() + 80);
  frame.assign(4, '\0');
  frame.append("{\"args\":").append(argsText);
  frame.append(",\"id\":").append(std::to_string(id));
  frame.append(",\"member\":");
  AppendJsonName(frame, member);
  frame.append(",\"object\":");
  AppendJsonName(frame, object);
  if (posted) frame.append(",\"post\":true");
  frame.push_back('}');
  return Framed(std::move(frame));
}

std::string ValueReplyFrame(const Json& id, const Json& value) {
  std::string frame(4, '\0');
  frame.append("{\"id\":").append(id.dump());
  frame.append(",\"value\":").append(value.dump()).push_back('}');
  return Framed(std::move(frame));
}

// A client's count of its posted calls carried out on a connection: an
// eventfd it hands the server with an empty message right after connecting,
// which the server welcomes with an empty message of its own. Only then is
// the client connected: a server that was dying may still have let it
// connect, but never welcomes it. The server adds one to the count for each
// posted call once that is carried out, before it takes the next call: far
// less work than a reply, and the count stays with the client when the
// server dies. Nobody waits on the count: after every kNudgeEvery posted
// calls, and whenever it has carried out all that came, the server nudges the
// client with an empty message to read it, so a client waiting for room
// wakes once for many calls. A connection without a count (as a bare one of
// the tests) has its posted calls answered as any call.
constexpr char kEmptyMessage[4] = {0, 0, 0, 0};

// What a connection has delivered, taken off one message at a time.
class Inbox {
public:
  enum class Read { Data, WouldBlock, Closed };
  // Malformed: a whole message that is no JSON; Bad: a length past the
  // limit, after which nothing can be read.
  enum class Frame { Complete, Incomplete, Malformed, Bad };

  // Appends what the socket holds now (up to one chunk). With `passed`, a
  // descriptor sent along is kept there when it holds none yet; any other is
  // closed.
  Read ReadFrom(int fd, Descriptor* passed = nullptr) {
    if (start_ > 0) {
      bytes_.erase(0, start_);
      start_ = 0;
    }
    char chunk[65536];
    iovec data{chunk, sizeof(chunk)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    for (;;) {
      header.msg_control = passed ? control : nullptr;
      header.msg_controllen = passed ? sizeof(control) : 0;
      const ssize_t got = ::recvmsg(fd, &header, MSG_CMSG_CLOEXEC);
      if (got >= 0 && passed) KeepPassed(header, *passed);
      if (got > 0) {
        bytes_.append(chunk, static_cast<size_t>(got));
        return Read::Data;
      }
      if (got == 0) return Read::Closed;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::WouldBlock;
      return Read::Closed;
    }
  }

  // Takes one whole message off the front. The bytes taken are dropped at the
  // next read, not one message at a time.
  Frame Take(Json& message) {
    std::string_view body;
    const Frame frame = TakeBody(body);
    if (frame != Frame::Complete) return frame;
    message = Json::parse(body, nullptr, false);
    return message.is_discarded() ? Frame::Malformed : Frame::Complete;
  }

  // The same for a call to a server; Malformed also when it is no object.
  Frame Take(Call& call) {
    std::string_view body;
    const Frame frame = TakeBody(body);
    if (frame != Frame::Complete) return frame;
    return ReadCall(body, call) ? Frame::Complete : Frame::Malformed;
  }

  void Clear() {
    bytes_.clear();
    start_ = 0;
  }

  // A whole message (or one that is no message) waits to be taken.
  bool HasFrame() const {
    const std::string_view rest = std::string_view(bytes_).substr(start_);
    if (rest.size() < 4) return false;
    const uint32_t length = DecodeBigEndian32(rest);
    return length > kMaxFrameBytes || rest.size() - 4 >= length;
  }

private:
  Frame TakeBody(std::string_view& body) {
    for (;;) {
      const std::string_view rest = std::string_view(bytes_).substr(start_);
      if (rest.size() < 4) return Frame::Incomplete;
      const uint32_t length = DecodeBigEndian32(rest);
      if (length > kMaxFrameBytes) return Frame::Bad;
      if (rest.size() - 4 < length) return Frame::Incomplete;
      start_ += 4 + static_cast<size_t>(length);
      body = rest.substr(4, length);
      // An empty message asks nothing: it carries a count, or a nudge.
      if (length > 0) return Frame::Complete;
    }
  }

  static void KeepPassed(msghdr& header, Descriptor& passed) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
      if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
        Descriptor received(fd);
        if (passed) continue;
        // Only ever added to: a client that passed something else than its
        // count must not be able to hold up the server.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        passed = std::move(received);
      }
    }
  }

  std::string bytes_;
  size_t start_ = 0;
};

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

// What a count gained since it was last read.
uint64_t TakeCount(const Descriptor& count) {
  uint64_t gained = 0;
  if (!count || ::read(count.Fd(), &gained, sizeof(gained)) != static_cast<ssize_t>(sizeof(gained))) return 0;
  return gained;
}

void AddOne(const Descriptor& count) {
  const uint64_t one = 1;
  // A count cannot come near its limit; one whose client has gone is not read.
  [[maybe_unused]] const ssize_t ignored = ::write(count.Fd(), &one, sizeof(one));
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

Json ErrorJson(const ComError& e) {
  return Json{{"number", e.Number()}, {"source", e.Source()}, {"description", e.Description()}};
}

}  // namespace

std::filesystem::path SocketPath(std::string_view service) {
  std::filesystem::path path = RunDir() / (std::string(service) + ".sock");
  CheckSocketPath(path);
  return path;
}

std::filesystem::path LockPath(std::string_view service) { return RunDir() / (std::string(service) + ".lock"); }

// ---------------------------------------------------------------------------
// Client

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
  // The server has gone and is not to be replaced (restartServer false).
  bool lost = false;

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
  }

  // The connection failed: takes in what the server sent and counted before
  // it did (so that only the posted calls not carried out go out again), then
  // drops it. The events among them are handed on last, when a handler that
  // calls finds the connection gone.
  void DropBroken() {
    if (!socket) return;
    while (inbox.ReadFrom(socket.Fd()) == Inbox::Read::Data) {
    }
    socket.Close();
    std::vector<Json> events;
    Json message;
    while (inbox.Take(message) == Inbox::Frame::Complete) {
      if (message.contains("event")) {
        events.push_back(std::move(message));
      } else {
        TakeReply(message);
      }
    }
    inbox.Clear();
    TakeCounted();
    carriedOut.Close();
    // A connection may also break before it carried anything: one made to a
    // server that was dying.
    if (!posted.empty() && posted.front().sentOn == connection) ++posted.front().breaks;
    for (const Json& event : events) Dispatch(event);
  }

  void Connect() {
    const auto deadline = SteadyClock::now() + options.startDeadline;
    const auto path = SocketPath(options.service);
    ++connection;
    if (ConnectTo(path, deadline)) return;
    FileLock lock(LockPath(options.service), deadline);
    if (ConnectTo(path, deadline)) return;  // someone else may have started it meanwhile
    StartDetached(options.program, options.programArgs, RunDir() / (options.service + ".err"));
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
    socket = ConnectSocket(path);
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
    reconnecting = true;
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
    if (!posted.empty() && posted.front().breaks >= kMaxSends) DropFirstPosted();
    for (Posted& call : posted) {
      if (!Send(call)) {
        DropBroken();
        return;
      }
    }
  }

  bool Send(Posted& call) {
    call.sentOn = connection;
    return SendFrame(call.frame, SteadyClock::now() + options.callDeadline);
  }

  // Sends all of a frame. While the socket has no room, what the server sends
  // is read meanwhile, as a server stops reading a client that leaves its
  // output unread; it is taken only once the frame is out, so a handler's
  // call never lands inside it. False when the connection broke or the
  // deadline passed.
  bool SendFrame(std::string_view frame, SteadyClock::time_point deadline) {
    while (!frame.empty()) {
      const ssize_t sent = ::send(socket.Fd(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        frame.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
      pollfd waiter{socket.Fd(), POLLIN | POLLOUT, 0};
      if (!WaitForDescriptors(std::span(&waiter, 1), deadline)) return false;
      if ((waiter.revents & POLLIN) && inbox.ReadFrom(socket.Fd()) == Inbox::Read::Closed) return false;
    }
    return true;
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
  void TakeReply(const Json& message) {
    const auto idField = message.find("id");
    if (idField == message.end() || !idField->is_number_integer()) return;
    const auto id = idField->get<int64_t>();
    if (waiting.contains(id)) replies[id] = message;
  }

  void Take(const Json& message) {
    if (message.contains("event")) {
      Dispatch(message);
      return;
    }
    TakeReply(message);
  }

  // Drops the posted calls the counter shows carried out: the oldest ones.
  void TakeCounted() {
    for (uint64_t count = TakeCount(carriedOut); count > 0 && !posted.empty(); --count) DropFirstPosted();
  }

  // Takes the whole messages read so far; false on one that is not a message.
  bool TakeArrived() {
    for (;;) {
      Json message;
      const Inbox::Frame frame = inbox.Take(message);
      if (frame == Inbox::Frame::Incomplete) return true;
      if (frame != Inbox::Frame::Complete) return false;  // a server sends only calls' answers
      Take(message);
    }
  }

  [[noreturn]] void RaiseNoAnswer() {
    TakeCounted();
    Drop();  // the reply may still come; it must not be taken for the next call's
    RaisePlatformError(kCallFailed, kSource, "The server " + options.service + " did not answer in time");
  }

  // Waits for a message (a reply, an event, a nudge to read the count) and
  // reads it; the connection is dropped when it broke, and a server silent
  // until the deadline raises.
  void AwaitAnswers(SteadyClock::time_point deadline) {
    if (!WaitForDescriptor(socket.Fd(), POLLIN, deadline)) RaiseNoAnswer();
    if (inbox.ReadFrom(socket.Fd()) == Inbox::Read::Closed || !TakeArrived()) DropBroken();
  }

  // Reads until the reply to `id` arrives; nullopt when the connection broke.
  std::optional<Json> AwaitReply(int64_t id, SteadyClock::time_point deadline) {
    const uint64_t sentOn = connection;
    for (;;) {
      if (const auto found = replies.find(id); found != replies.end()) {
        Json reply = std::move(found->second);
        replies.erase(found);
        return reply;
      }
      if (!socket || connection != sentOn) return std::nullopt;
      Json message;
      const Inbox::Frame frame = inbox.Take(message);
      if (frame == Inbox::Frame::Bad || frame == Inbox::Frame::Malformed) {
        DropBroken();
        continue;
      }
      if (frame == Inbox::Frame::Complete) {
        Take(message);
        continue;
      }
      const auto arrived = [&] { return replies.contains(id) || !socket || connection != sentOn || inbox.HasFrame(); };
      if (!WaitReadable(arrived, deadline)) RaiseNoAnswer();
      if (socket && connection == sentOn && inbox.ReadFrom(socket.Fd()) == Inbox::Read::Closed) DropBroken();
    }
  }

  // Waits until the socket has something to read. In the event loop there
  // is no deadline, and a call made meanwhile by a handler may take in what
  // this one waits for (`arrived`).
  bool WaitReadable(const std::function<bool()>& arrived, SteadyClock::time_point deadline) {
    if (!options.waitInEventLoop) return WaitForDescriptor(socket.Fd(), POLLIN, deadline);
    EventLoop& loop = EventLoop::Current();
    bool readable = false;
    const ScopedWatch watch(loop, socket.Fd(), ioRead, [&readable](unsigned) { readable = true; });
    const auto done = [&] { return readable || arrived(); };
    while (!loop.run_until(done, std::chrono::hours(24))) {
    }
    return true;
  }

  // `sent`: the whole frame went out, so the server may have carried it out.
  std::optional<Json> CallOnce(const std::string& frame, int64_t id, bool& sent) {
    waiting.insert(id);
    struct Done {
      Impl& impl;
      int64_t id;
      ~Done() {
        impl.waiting.erase(id);
        impl.replies.erase(id);
      }
    } done{*this, id};
    const auto deadline = SteadyClock::now() + options.callDeadline;
    sent = false;
    if (!SendFrame(frame, deadline)) {
      DropBroken();
      return std::nullopt;
    }
    sent = true;
    return AwaitReply(id, deadline);
  }

  // Waits until fewer than the limit of posted calls (and of their bytes, with
  // `bytes` more) wait to be carried out.
  void MakeRoom(size_t bytes) {
    const auto roomFor = [&] {
      return posted.empty() || (posted.size() < kMaxPostedCalls && postedBytes + bytes <= kMaxPostedBytes);
    };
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

  void Flush() {
    const auto deadline = SteadyClock::now() + options.callDeadline;
    for (;;) {
      if (!TakeArrived()) DropBroken();
      TakeCounted();
      if (posted.empty()) return;
      if (!socket) {
        Restore();
        continue;
      }
      AwaitAnswers(deadline);
    }
  }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->Connect();
}

Client::~Client() {
  try {
    impl_->Flush();
  } catch (...) {
    // An ending client raises nothing; what its servers never took is lost.
  }
}

Json Client::Call(std::string_view object, std::string_view member, const Json& args) {
  Impl& s = *impl_;
  if (s.lost) s.RaiseLost();
  const int64_t id = ++s.nextId;
  const std::string frame = CallFrame(id, object, member, args);
  std::optional<Json> reply;
  for (int attempt = 0; attempt < kMaxSends && !reply; ++attempt) {
    if (!s.socket) s.Restore();
    if (!s.socket) continue;  // the posted calls sent again broke it
    bool sent = false;
    reply = s.CallOnce(frame, id, sent);
    if (!reply && sent && !s.options.resendInterruptedCall) break;
  }
  if (!reply) {
    RaisePlatformError(kCallFailed, kSource, "The server " + s.options.service + " went away during the call");
  }
  if (reply->contains("error")) {
    const Json& error = (*reply)["error"];
    throw ComError(error.value("number", kCallFailed), error.value("source", std::string(kSource)),
                   error.value("description", std::string()));
  }
  return reply->contains("value") ? (*reply)["value"] : Json();
}

void Client::Post(std::string_view object, std::string_view member, const Json& args) {
  Impl& s = *impl_;
  if (s.lost) s.RaiseLost();
  const int64_t id = ++s.nextId;
  Impl::Posted call{CallFrame(id, object, member, args, true)};
  if (!s.socket) s.Restore();
  s.MakeRoom(call.frame.size());
  s.postedBytes += call.frame.size();
  s.posted.push_back(std::move(call));
  if (s.socket && s.Send(s.posted.back())) return;
  // A new connection sends this call with the others the last server did not
  // carry out.
  s.DropBroken();
  s.Restore();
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
  if (s.inbox.ReadFrom(s.socket.Fd()) == Inbox::Read::Closed || !s.TakeArrived()) s.DropBroken();
}

int Client::Fd() const { return impl_->socket.Fd(); }

int64_t Client::ServerProcessId() { return Call("", "ServerProcessId", Json::array()).get<int64_t>(); }

// ---------------------------------------------------------------------------
// Server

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
    // One of its calls is being carried out (it may run the event loop): the
    // client is neither read nor disconnected meanwhile.
    bool busy = false;
    // Served from the event loop: the watch and what it waits for.
    ScopedWatch watch;
    unsigned watching = 0;

    bool OutputPending() const { return outboxSent < outbox.size(); }
  };

  ServerOptions options;
  Handler handler;
  std::vector<std::function<void(ClientId)>> disconnectHandlers;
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

  void Send(ClientId client, std::string_view frame) {
    const auto found = peers.find(client);
    if (found == peers.end() || found->second.gone) return;
    Peer& peer = found->second;
    if (!peer.OutputPending()) {
      const size_t sent = SendWhatFits(peer, frame);
      if (!peer.gone && sent < frame.size()) {
        peer.outbox.assign(frame.substr(sent));
        peer.outboxSent = 0;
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
      Abandon(peer);
      break;
    }
    return sent;
  }

  static void Flush(Peer& peer) {
    const size_t sent = SendWhatFits(peer, std::string_view(peer.outbox).substr(peer.outboxSent));
    if (peer.gone) return;
    peer.outboxSent += sent;
    if (peer.OutputPending()) return;
    peer.outbox.clear();
    peer.outboxSent = 0;
  }

  static void Abandon(Peer& peer) {
    peer.gone = true;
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
      struct Idle {
        Peer& peer;
        ~Idle() { peer.busy = false; }
      } idle{peer};
      if (peer.carriedOut && call.posted) {
        CarryOutPosted(client, call);
        AddOne(peer.carriedOut);
        if (++peer.countedSinceNudge == kNudgeEvery) Nudge(client, peer);
        continue;
      }
      std::string reply = Answer(client, call);
      peer.busy = false;
      Send(client, reply);
    }
  }

  void Serve(ClientId client) {
    Peer& peer = peers.at(client);
    if (peer.gone) return;  // dropped earlier in this round
    if (peer.OutputPending()) {
      Flush(peer);  // fails, and so drops the client, when it has gone
    } else {
      const bool hadCount = static_cast<bool>(peer.carriedOut);
      if (peer.inbox.ReadFrom(peer.socket.Fd(), &peer.carriedOut) == Inbox::Read::Closed) Abandon(peer);
      if (!hadCount && peer.carriedOut) Send(client, std::string_view(kEmptyMessage, sizeof(kEmptyMessage)));
    }
    AnswerArrivedCalls(client);
  }

  void Watch(ClientId client);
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

void Server::Impl::OnReady(ClientId client) {
  if (peers.contains(client)) Serve(client);
  AfterRound();
}

void Server::Impl::AfterRound() {
  DisconnectGone();
  for (auto& [id, peer] : peers) {
    if (!peer.busy && !peer.gone) Watch(id);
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

}  // namespace runtime::ipc
