#include "runtime/ipc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/prefix.hpp"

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

std::string ErrnoText(int err) { return std::strerror(err); }

void PauseBriefly() {
  const timespec pause{0, std::chrono::nanoseconds(kRetryPause).count()};
  ::nanosleep(&pause, nullptr);
}

int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

sockaddr_un AddressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path)) {
    RaisePlatformError(errPathFileAccess, kSource,
                       "The socket path is too long for a Unix domain socket: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// A connected, non-blocking socket, or -1 when nobody answers at `path`.
int TryConnect(const std::filesystem::path& path) {
  const sockaddr_un address = AddressOf(path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) RaisePlatformError(kServerUnavailable, kSource, "socket(): " + ErrnoText(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

std::string EncodeFrame(const Json& message) {
  const std::string body = message.dump();
  if (body.size() > kMaxFrameBytes) {
    RaisePlatformError(errInvalidProcedureCall, kSource, "A message of " + std::to_string(body.size()) +
                                                             " bytes is larger than the limit");
  }
  const auto length = static_cast<uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  frame.push_back(static_cast<char>(length >> 24));
  frame.push_back(static_cast<char>(length >> 16));
  frame.push_back(static_cast<char>(length >> 8));
  frame.push_back(static_cast<char>(length));
  frame += body;
  return frame;
}

// Writes all of `bytes`; false when the peer has gone or the deadline passed.
bool WriteAll(int fd, std::string_view bytes, SteadyClock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waiter{fd, POLLOUT, 0};
      const int ready = ::poll(&waiter, 1, RemainingMs(deadline));
      if (ready == 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

enum class ReadResult { Data, WouldBlock, Closed };

// Appends what the socket has to `buffer`.
ReadResult ReadSome(int fd, std::string& buffer) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof(chunk), 0);
    if (got > 0) {
      buffer.append(chunk, static_cast<size_t>(got));
      return ReadResult::Data;
    }
    if (got == 0) return ReadResult::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::WouldBlock;
    return ReadResult::Closed;
  }
}

enum class FrameResult { Complete, Incomplete, Bad };

// Takes one whole message off the front of `buffer`.
FrameResult TakeFrame(std::string& buffer, Json& message) {
  if (buffer.size() < 4) return FrameResult::Incomplete;
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(buffer[i])); };
  const uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  if (length > kMaxFrameBytes) return FrameResult::Bad;
  if (buffer.size() < 4 + static_cast<size_t>(length)) return FrameResult::Incomplete;
  message = Json::parse(buffer.begin() + 4, buffer.begin() + 4 + length, nullptr, false);
  buffer.erase(0, 4 + static_cast<size_t>(length));
  return message.is_discarded() ? FrameResult::Bad : FrameResult::Complete;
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

// Marks every descriptor above standard error close-on-exec, so the server
// holds none of its starter's pipes or sockets: a starter waiting for the end
// of such a pipe would otherwise wait for the server. Only async-signal-safe
// calls, as it runs between fork and exec.
void KeepOnlyStandardDescriptors() {
  if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
  for (int fd = 3; fd < last; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Starts `program` detached from this process (its own session, reparented to
// init), with standard input and output on /dev/null and standard error in
// `errorLog`. Raises when the program cannot be executed.
void StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& errorLog) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) RaisePlatformError(kServerUnavailable, kSource, "pipe2(): " + ErrnoText(errno));

  std::vector<std::string> argvText{program.string()};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) RaisePlatformError(kServerUnavailable, kSource, "fork(): " + ErrnoText(errno));
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    const int devNull = ::open("/dev/null", O_RDWR);
    const int errFd = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(errFd >= 0 ? errFd : devNull, 2);
    KeepOnlyStandardDescriptors();
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    const int err = errno;
    [[maybe_unused]] ssize_t ignored = ::write(report[1], &err, sizeof(err));
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int execErr = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &execErr, sizeof(execErr));
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof(execErr))) {
    RaisePlatformError(kServerUnavailable, kSource,
                       "Cannot start the server program " + program.string() + ": " + ErrnoText(execErr));
  }
}

Json ErrorJson(const ComError& e) {
  return Json{{"number", e.Number()}, {"source", e.Source()}, {"description", e.Description()}};
}

}  // namespace

std::filesystem::path SocketPath(std::string_view service) {
  static_assert(kMaxSocketPathBytes + 1 + 10 == sizeof(sockaddr_un::sun_path) - 1);
  std::filesystem::path path = RunDir() / (std::string(service) + ".sock");
  if (const size_t length = path.string().size(); length > kMaxSocketPathBytes) {
    RaisePlatformError(errPathFileAccess, kSource,
                       "The socket path " + path.string() + " has " + std::to_string(length) +
                           " bytes; a server's socket path may have at most " + std::to_string(kMaxSocketPathBytes) +
                           ", so NERIMO_PREFIX must be shorter");
  }
  return path;
}

std::filesystem::path LockPath(std::string_view service) { return RunDir() / (std::string(service) + ".lock"); }

// ---------------------------------------------------------------------------
// Client

struct Client::Impl {
  ClientOptions options;
  int fd = -1;
  int64_t nextId = 0;
  std::string inbox;
  // Calls waiting for their replies, and replies that came for one of them
  // while another read: an event handler may call while an outer call waits,
  // and the inner call can read the outer reply first.
  std::set<int64_t> waiting;
  std::map<int64_t, Json> replies;
  // Counts connections made, so that a waiting call learns that a call from
  // an event handler replaced the connection it was sent on.
  uint64_t connection = 0;
  std::vector<EventHandler> eventHandlers;
  std::map<HandlerId, std::function<void()>> reconnectHandlers;
  HandlerId nextHandlerId = 0;
  bool reconnecting = false;

  ~Impl() { Drop(); }

  void Drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    inbox.clear();
  }

  void Connect() {
    const auto deadline = SteadyClock::now() + options.startDeadline;
    const auto socket = SocketPath(options.service);
    ++connection;
    fd = TryConnect(socket);
    if (fd >= 0) return;
    FileLock lock(LockPath(options.service), deadline);
    fd = TryConnect(socket);  // someone else may have started it meanwhile
    if (fd >= 0) return;
    StartDetached(options.program, options.programArgs, RunDir() / (options.service + ".err"));
    while ((fd = TryConnect(socket)) < 0) {
      if (SteadyClock::now() >= deadline) {
        RaisePlatformError(kServerUnavailable, kSource,
                           "The server program " + options.program.string() + " did not open " + socket.string() +
                               " in time");
      }
      PauseBriefly();
    }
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
  }

  void Dispatch(const Json& message) {
    const std::string name = message.value("event", "");
    const Json args = message.contains("args") ? message["args"] : Json::array();
    // A copy: a handler may add handlers, which see the next event.
    const std::vector<EventHandler> handlers = eventHandlers;
    for (const auto& handler : handlers) handler(name, args);
  }

  // An event goes to the handlers and a reply to the call waiting for it; a
  // late reply to a call given up on is dropped.
  void Take(const Json& message) {
    if (message.contains("event")) {
      Dispatch(message);
      return;
    }
    const auto idField = message.find("id");
    if (idField == message.end() || !idField->is_number_integer()) return;
    const auto id = idField->get<int64_t>();
    if (waiting.contains(id)) replies[id] = message;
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
      if (fd < 0 || connection != sentOn) return std::nullopt;
      Json message;
      const FrameResult frame = TakeFrame(inbox, message);
      if (frame == FrameResult::Bad) return std::nullopt;
      if (frame == FrameResult::Complete) {
        Take(message);
        continue;
      }
      pollfd waiter{fd, POLLIN, 0};
      const int ready = ::poll(&waiter, 1, RemainingMs(deadline));
      if (ready == 0) {
        Drop();  // the reply may still come; it must not be taken for the next call's
        RaisePlatformError(kCallFailed, kSource,
                           "The server " + options.service + " did not answer in time");
      }
      if (ready < 0 && errno == EINTR) continue;
      if (ReadSome(fd, inbox) == ReadResult::Closed) return std::nullopt;
    }
  }

  Json CallOnce(const Json& message, int64_t id) {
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
    if (!WriteAll(fd, EncodeFrame(message), deadline)) return Json();
    auto reply = AwaitReply(id, deadline);
    if (!reply) return Json();
    return std::move(*reply);
  }
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->Connect();
}

Client::~Client() = default;

Json Client::Call(std::string_view object, std::string_view member, const Json& args) {
  Impl& s = *impl_;
  const int64_t id = ++s.nextId;
  const Json message{{"id", id}, {"object", object}, {"member", member}, {"args", args}};
  Json reply;
  for (int attempt = 0; attempt < 2 && reply.is_null(); ++attempt) {
    if (s.fd < 0) {
      if (s.reconnecting) {
        s.Connect();
      } else {
        s.Reconnect();
      }
    }
    reply = s.CallOnce(message, id);
    if (reply.is_null()) s.Drop();
  }
  if (reply.is_null()) {
    RaisePlatformError(kCallFailed, kSource, "The server " + s.options.service + " went away during the call");
  }
  if (reply.contains("error")) {
    const Json& error = reply["error"];
    throw ComError(error.value("number", kCallFailed), error.value("source", std::string(kSource)),
                   error.value("description", std::string()));
  }
  return reply.contains("value") ? reply["value"] : Json();
}

void Client::OnEvent(EventHandler handler) { impl_->eventHandlers.push_back(std::move(handler)); }

Client::HandlerId Client::OnReconnect(std::function<void()> handler) {
  const HandlerId id = ++impl_->nextHandlerId;
  impl_->reconnectHandlers.emplace(id, std::move(handler));
  return id;
}

void Client::RemoveReconnectHandler(HandlerId id) { impl_->reconnectHandlers.erase(id); }

void Client::PumpEvents() {
  Impl& s = *impl_;
  if (s.fd < 0) return;
  if (ReadSome(s.fd, s.inbox) == ReadResult::Closed) {
    // Keep what arrived before the close; the next call reconnects.
    ::close(s.fd);
    s.fd = -1;
  }
  for (;;) {
    Json message;
    const FrameResult frame = TakeFrame(s.inbox, message);
    if (frame != FrameResult::Complete) break;
    s.Take(message);
  }
}

int Client::Fd() const { return impl_->fd; }

int64_t Client::ServerProcessId() { return Call("", "ServerProcessId", Json::array()).get<int64_t>(); }

// ---------------------------------------------------------------------------
// Server

struct Server::Impl {
  struct Peer {
    int fd = -1;
    std::string inbox;
    // Leaves as fast as the client reads, never blocking the server: a client
    // that does not read holds up only itself.
    std::string outbox;
    size_t outboxSent = 0;
    // The connection failed or the client fell too far behind: the calls that
    // arrived still run, unanswered, and it is disconnected after the round.
    bool gone = false;

    bool OutputPending() const { return outboxSent < outbox.size(); }
  };

  ServerOptions options;
  Handler handler;
  std::vector<std::function<void(ClientId)>> disconnectHandlers;
  int listenFd = -1;
  ino_t socketInode = 0;
  std::filesystem::path socketPath;
  std::map<ClientId, Peer> peers;
  ClientId nextClient = 0;

  void Publish() {
    socketPath = SocketPath(options.service);
    if (const int probe = TryConnect(socketPath); probe >= 0) {
      ::close(probe);
      RaisePlatformError(kServerUnavailable, kSource, "A server for " + options.service + " is already running");
    }
    // Bound under a private name and renamed into place, so a client never
    // meets a half-made socket and a stale one is replaced atomically.
    const auto staging = socketPath.string() + "." + std::to_string(::getpid());
    const sockaddr_un address = AddressOf(staging);
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) RaisePlatformError(kServerUnavailable, kSource, "socket(): " + ErrnoText(errno));
    ::unlink(staging.c_str());
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd, 64) != 0 || ::rename(staging.c_str(), socketPath.c_str()) != 0) {
      const int err = errno;
      ::close(listenFd);
      ::unlink(staging.c_str());
      RaisePlatformError(kServerUnavailable, kSource, "Cannot publish " + socketPath.string() + ": " + ErrnoText(err));
    }
    struct stat info {};
    if (::stat(socketPath.c_str(), &info) == 0) socketInode = info.st_ino;
  }

  void Withdraw() {
    // Only our own socket: a newer server may have replaced it already.
    struct stat info {};
    if (!socketPath.empty() && ::stat(socketPath.c_str(), &info) == 0 && info.st_ino == socketInode) {
      ::unlink(socketPath.c_str());
    }
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
  }

  bool ConnectionWaiting() {
    pollfd waiter{listenFd, POLLIN, 0};
    return ::poll(&waiter, 1, 0) > 0 && (waiter.revents & POLLIN);
  }

  void Send(ClientId client, const Json& message) {
    const auto found = peers.find(client);
    if (found == peers.end() || found->second.gone) return;
    Peer& peer = found->second;
    const std::string frame = EncodeFrame(message);
    peer.outbox.erase(0, peer.outboxSent);
    peer.outboxSent = 0;
    if (!peer.outbox.empty() && peer.outbox.size() + frame.size() > kMaxPendingOutputBytes) {
      Abandon(peer);
      return;
    }
    peer.outbox += frame;
    Flush(peer);
  }

  // Writes what the client's socket takes now.
  static void Flush(Peer& peer) {
    while (peer.OutputPending()) {
      const ssize_t written = ::send(peer.fd, peer.outbox.data() + peer.outboxSent,
                                     peer.outbox.size() - peer.outboxSent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written > 0) {
        peer.outboxSent += static_cast<size_t>(written);
        continue;
      }
      if (written < 0 && errno == EINTR) continue;
      if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      Abandon(peer);
      return;
    }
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
      if (peer.gone) gone.push_back(id);
    }
    for (const ClientId id : gone) Disconnect(id);
  }

  void Disconnect(ClientId client) {
    auto found = peers.find(client);
    if (found == peers.end()) return;
    ::close(found->second.fd);
    peers.erase(found);
    for (auto& h : disconnectHandlers) h(client);
  }

  Json Answer(ClientId client, const Json& call) {
    const auto idField = call.find("id");
    const Json id = idField != call.end() ? *idField : Json();
    try {
      const std::string object = TextField(call, "object");
      const std::string member = TextField(call, "member");
      static const Json kNoArguments = Json::array();
      const auto argsField = call.find("args");
      const Json& args = argsField != call.end() ? *argsField : kNoArguments;
      if (object.empty() && member == "ServerProcessId") return Json{{"id", id}, {"value", ::getpid()}};
      return Json{{"id", id}, {"value", handler(client, object, member, args)}};
    } catch (const ComError& e) {
      return Json{{"id", id}, {"error", ErrorJson(e)}};
    } catch (const std::exception& e) {
      return Json{{"id", id}, {"error", ErrorJson(ComError(kCallFailed, options.service, e.what()))}};
    }
  }

  // A call's name field: "" when missing; anything but text is a bad call.
  static std::string TextField(const Json& call, const char* name) {
    const auto field = call.find(name);
    if (field == call.end()) return {};
    if (!field->is_string()) {
      RaisePlatformError(errInvalidProcedureCall, kSource, std::string("The call's \"") + name + "\" is not text");
    }
    return field->get<std::string>();
  }

  void Accept() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      peers[++nextClient].fd = fd;
    }
  }

  // Answers the whole calls that arrived, each once the answer before it has
  // gone out, so a client that does not read holds up only its own calls.
  // The calls of a client that has gone still run.
  void AnswerArrivedCalls(ClientId client) {
    for (;;) {
      const auto found = peers.find(client);
      if (found == peers.end()) return;
      Peer& peer = found->second;
      if (peer.OutputPending()) return;
      Json call;
      const FrameResult frame = TakeFrame(peer.inbox, call);
      if (frame == FrameResult::Incomplete) return;
      if (frame == FrameResult::Bad || !call.is_object()) {
        Abandon(peer);
        peer.inbox.clear();
        return;
      }
      Send(client, Answer(client, call));
    }
  }

  void Serve(ClientId client) {
    Peer& peer = peers.at(client);
    if (peer.gone) return;  // dropped earlier in this round
    if (peer.OutputPending()) {
      Flush(peer);  // fails, and so drops the client, when it has gone
    } else if (ReadSome(peer.fd, peer.inbox) == ReadResult::Closed) {
      Abandon(peer);
    }
    AnswerArrivedCalls(client);
  }

  void Run() {
    bool servedAny = false;
    const auto idleUntil = SteadyClock::now() + options.idleDeadline;
    for (;;) {
      // A client that connected as the last one left keeps the server alive.
      if (servedAny && peers.empty() && !ConnectionWaiting()) break;
      if (!servedAny && SteadyClock::now() >= idleUntil) break;
      std::vector<pollfd> waiters{{listenFd, POLLIN, 0}};
      std::vector<ClientId> order;
      for (auto& [id, peer] : peers) {
        // A client's further calls wait while it has not read an answer.
        waiters.push_back({peer.fd, static_cast<short>(peer.OutputPending() ? POLLOUT : POLLIN), 0});
        order.push_back(id);
      }
      const int timeout = servedAny ? -1 : RemainingMs(idleUntil);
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
    Withdraw();
  }
};

Server::Server(ServerOptions options, Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
  impl_->Publish();
}

Server::~Server() {
  for (auto& [id, peer] : impl_->peers) ::close(peer.fd);
  impl_->Withdraw();
}

void Server::Run() { impl_->Run(); }

void Server::Push(ClientId client, std::string_view event, const Json& args) {
  impl_->Send(client, Json{{"event", event}, {"args", args}});
}

void Server::OnDisconnect(std::function<void(ClientId)> handler) {
  impl_->disconnectHandlers.push_back(std::move(handler));
}

}  // namespace runtime::ipc
