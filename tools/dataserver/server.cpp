/*
 * Listens on a TCP port and answers framed requests against a SQLite file, with one thread per
 * connection. Start prepares the database, makes the stop descriptor, binds and starts the
 * acceptor; Stop signals, joins the threads and then closes and deletes what they used. Serve
 * reads frames, makes a Session with the first one and passes each request to Respond, which sends
 * the answer, altered by the faults whose trigger text the request contains. The threads share
 * State: its mutex guards the faults, the worker list and the journals, while an atomic flag and
 * an eventfd tell them to end.
 */
#include "dataserver/server.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "dataserver/database.hpp"
#include "dataserver/session.hpp"
#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"

namespace dataserver {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSource = "dataserver.Server";
// A client that takes no bytes for this long is given up.
constexpr std::chrono::milliseconds kSendTimeout{60000};
// How often a running statement looks whether its client has gone.
constexpr std::chrono::milliseconds kHangUpCheck{100};

// For trouble with files, sockets or the database; bad options and bad fault switches are raised
// as errInvalidProcedureCall instead.
[[noreturn]] void Fail(const std::string& what) {
  throw runtime::ComError(runtime::errPathFileAccess, kSource, what);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

// One switch that ParseFault knows. With hasValue set, "=number" must follow the name; otherwise
// it must be absent.
struct FaultName {
  std::string_view name;
  Fault::Kind kind;
  bool hasValue;
};

constexpr FaultName kFaultNames[] = {
    {"no-answer", Fault::NoAnswer, false},     {"close-mid-frame", Fault::CloseMidFrame, false},
    {"split", Fault::Split, true},             {"trailing", Fault::Trailing, true},
    {"frame-type", Fault::FrameType, true},    {"frame-length", Fault::FrameLength, true},
    {"bad-zlib", Fault::BadZlib, false},       {"refuse", Fault::Refuse, false},
    {"login-fails", Fault::LoginFails, false}, {"delay", Fault::Delay, true},
    {"drop", Fault::Drop, false},
};

std::string Milliseconds(std::chrono::milliseconds duration) { return std::to_string(duration.count()) + " ms"; }

// The peer has closed its side: nobody waits for the answer any more.
bool HungUp(int fd) {
  // A zero time-out makes this a look, not a wait. POLLRDHUP has to be asked for, while POLLHUP
  // and POLLERR are reported unasked.
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Refuses negative durations before Start has made anything that needs undoing. Zero passes: for
// the time-outs that Serve watches it means no limit.
void CheckOptions(const ServerOptions& options) {
  const std::pair<const char*, std::chrono::milliseconds> durations[] = {
      {"frame time-out", options.frameTimeout},
      {"login idle time-out", options.loginIdleTimeout},
      {"idle time-out", options.idleTimeout},
      {"transaction idle time-out", options.transactionIdleTimeout},
      {"statement time-out", options.statementTimeout},
      {"login failure delay", options.loginFailureDelay},
  };
  for (const auto& [name, duration] : durations) {
    if (duration.count() < 0) {
      runtime::RaisePlatformError(runtime::errInvalidProcedureCall, kSource,
                                  std::string("The ") + name + " cannot be negative (" + Milliseconds(duration) + ")");
    }
  }
  if (options.maxConnections == 0) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall, kSource, "At least one connection must be allowed");
  }
}

std::string ReadScript(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FailErrno("Cannot read the script " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Reads "name[=value][@trigger]". For example "delay=250@SELECT" is cut at the first "@" into the
// trigger "SELECT" and "delay=250", then at "=" into the name "delay" and the value 250. The
// trigger is taken off first, so it may itself contain "=" or a further "@".
Fault ParseFault(std::string_view text) {
  Fault fault;
  if (const size_t at = text.find('@'); at != std::string_view::npos) {
    fault.trigger = std::string(text.substr(at + 1));
    text = text.substr(0, at);
  }
  const size_t equals = text.find('=');
  // Without "=" the position is npos, and substr then takes the whole text as the name.
  const std::string_view name = text.substr(0, equals);
  for (const FaultName& known : kFaultNames) {
    if (known.name != name) continue;
    fault.kind = known.kind;
    // A known name in the wrong form, such as "delay" without a number or "drop=1", leaves the
    // loop and ends in the same error as an unknown name.
    if (known.hasValue != (equals != std::string_view::npos)) break;
    if (known.hasValue) {
      const std::string_view value = text.substr(equals + 1);
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fault.value);
      // The number must fill the whole value: "5x" stops at the "x" and is refused, as are an
      // empty value and "-1".
      if (ec != std::errc() || end != value.data() + value.size() || fault.value < 0) break;
      // Chunks of 0 bytes would keep SendFrame looping without sending anything.
      if (fault.kind == Fault::Split && fault.value == 0) break;
    }
    return fault;
  }
  runtime::RaisePlatformError(runtime::errInvalidProcedureCall, kSource,
                              "'" + std::string(text) + "' is no fault switch (see PROTOCOL.md)");
}

// What the acceptor and the connection threads work on. The options are written in the constructor
// and then only read, so the threads use them without the mutex.
struct Server::State {
  ServerOptions options;
  fs::path database;  // the file the sessions open
  bool temporary = false;
  int listener = -1;
  // Nobody reads the eventfd after Stop has written to it, so it stays readable and wakes every
  // thread that polls it, not just the first.
  int stop = -1;  // an eventfd, readable once the server stops
  uint16_t port = 0;
  std::thread acceptor;

  // Set before the stop signal: the statements that run end at once.
  std::atomic<bool> stopping{false};

  std::mutex mutex;  // guards faults and workers
  std::vector<Fault> faults;
  // A connection's thread and the flag it sets as its last act. The thread holds a reference to
  // the flag, so a Worker must not move in memory; a std::list keeps its elements in place, even
  // when they are spliced into another list.
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Worker> workers;
  std::deque<std::string> journal;   // guarded by mutex
  std::deque<std::string> answered;  // guarded by mutex
  std::deque<std::string> hungUp;    // guarded by mutex

  void PrepareDatabase();
  void Bind(bool listen);
  void Accept();
  void Refuse(int fd, std::string_view why);
  void Serve(int fd, std::atomic<bool>& done);
  std::unique_ptr<Session> Open(int fd);
  bool Respond(int fd, Session& session, std::string request);
  bool SendAll(int fd, std::string_view bytes);
  bool SendFrame(int fd, std::initializer_list<std::string_view> pieces, size_t chunk);
  bool Pause(int fd, std::chrono::milliseconds duration);
  std::vector<Fault> FaultsFor(const std::string& request);
  void Record(std::deque<std::string>& into, const std::string& request);
  void Reap(bool all);
};

Server::Server(ServerOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  // A separate copy, so that SetFaults can replace the list under the mutex while the options stay
  // as they were given.
  state_->faults = state_->options.faults;
}

Server::~Server() { Stop(); }

uint16_t Server::Port() const noexcept { return state_->port; }

void Server::SetFaults(std::vector<Fault> faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults = std::move(faults);
}

// Returns a copy made under the lock, since the connection threads go on adding to the journal.
std::vector<std::string> Server::Requests() const {
  std::lock_guard lock(state_->mutex);
  return {state_->journal.begin(), state_->journal.end()};
}

std::vector<std::string> Server::Answered() const {
  std::lock_guard lock(state_->mutex);
  return {state_->answered.begin(), state_->answered.end()};
}

std::vector<std::string> Server::HungUpOn() const {
  std::lock_guard lock(state_->mutex);
  return {state_->hungUp.begin(), state_->hungUp.end()};
}

void Server::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->journal.clear();
  state_->answered.clear();
  state_->hungUp.clear();
}

// The order matters: the threads need the database file and the stop descriptor, so both exist
// before the acceptor starts. A "refuse" fault counts only here, so setting it later with
// SetFaults does not close the port to new connections.
void Server::Start() {
  State& s = *state_;
  CheckOptions(s.options);
  s.PrepareDatabase();
  s.stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.stop < 0) FailErrno("eventfd");
  bool refuse = false;
  for (const Fault& fault : s.faults) refuse = refuse || fault.kind == Fault::Refuse;
  s.Bind(!refuse);
  if (!refuse) s.acceptor = std::thread([&s] { s.Accept(); });
}

// May be called again, as the destructor does: by then the descriptors are -1, no thread is left
// to join and the temporary flag is off.
void Server::Stop() {
  State& s = *state_;
  s.stopping = true;
  if (s.stop >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(s.stop, &one, sizeof one);
  }
  // The acceptor ends first, so no worker can be added once Reap has emptied the list. Only after
  // the workers are joined, with their sessions gone, are the descriptors closed and the database
  // files deleted.
  if (s.acceptor.joinable()) s.acceptor.join();
  s.Reap(true);
  if (s.listener >= 0) ::close(s.listener);
  if (s.stop >= 0) ::close(s.stop);
  s.listener = s.stop = -1;
  if (s.temporary) {
    std::error_code ignored;
    // Besides the database itself, SQLite may leave its write-ahead log, shared-memory and
    // rollback journal files next to it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(s.database.string() + suffix, ignored);
    s.temporary = false;
  }
}

void Server::State::PrepareDatabase() {
  if (options.database == ":memory:") {
    // A private file rather than SQLite's memory database: every session
    // has a connection of its own, and those share only files.
    const fs::path folder = fs::temp_directory_path();
    std::string name = (folder / "nerimo-dataserver-XXXXXX").string();
    // mkstemp replaces the X characters in place and creates the file, so the name is this
    // server's own. SQLite takes an empty file for a new database.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) FailErrno("Cannot make a database in " + folder.string());
    ::close(fd);
    database = name;
    // Set before anything is opened, so Stop deletes the file even when a script below fails and
    // Start throws.
    temporary = true;
  } else {
    database = options.database;
  }
  try {
    // Before the session's rules, which allow no pragma that changes anything.
    runtime::sqlite::Connection(database).EnableWal();
    Database setup(database);
    for (const fs::path& script : options.scripts) {
      try {
        // All or nothing, and one commit instead of one per statement.
        runtime::sqlite::Transaction whole(setup.Connection());
        // Each script has its own transaction: when the second one fails, what the first one
        // committed remains.
        setup.Connection().Exec(ReadScript(script));
        whole.Commit();
      } catch (const runtime::sqlite::Error& error) {
        Fail("The script " + script.string() + " failed: " + error.Message());
      }
    }
  } catch (const runtime::sqlite::Error& error) {
    Fail("Cannot prepare the database " + database.string() + ": " + error.Message());
  }
}

// Takes the first resolved address that can be bound and, if asked, listened on. The error text of
// the last failed attempt is kept for the message in case none works.
void Server::State::Bind(bool listen) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(options.port);
  if (const int rc = ::getaddrinfo(options.host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    Fail("Cannot resolve " + options.host + ": " + ::gai_strerror(rc));
  }
  std::string problem = "no address";
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without listen() the port is held but every connection is refused.
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && (!listen || ::listen(fd, 64) == 0)) {
      listener = fd;
      sockaddr_storage bound{};
      socklen_t size = sizeof bound;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
      // Asks the socket and not the options for the port: with port 0 the system chooses one, and
      // Port() has to return that one.
      port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
      break;
    }
    // Read before close, which may change errno.
    problem = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (listener < 0) Fail("Cannot listen on " + options.host + ":" + service + ": " + problem);
}

void Server::State::Accept() {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    // There is no deadline, as Stop wakes this wait through the eventfd.
    runtime::WaitForDescriptors(fds, Clock::time_point::max());
    // Nothing to show: poll() itself failed.
    if (fds[0].revents == 0 || fds[1].revents != 0) return;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // The client may have gone between the poll and the accept; the next round waits again.
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Comes before the count below, so connections that have ended no longer take up places. It
    // also has to come before the lock, because Reap takes the same mutex, which is not recursive.
    Reap(false);
    std::lock_guard lock(mutex);
    // One thread per connection, so their number is the thread limit.
    if (workers.size() >= options.maxConnections) {
      Refuse(fd, "Too many connections: at most " + std::to_string(options.maxConnections) + " served at once");
      continue;
    }
    Worker& worker = workers.emplace_back();
    // The new thread can start at once but waits in FaultsFor or Record if it needs the mutex that
    // is still held here.
    worker.thread = std::thread([this, fd, &worker] { Serve(fd, worker.done); });
  }
}

// A type 0 answer and the end, without a thread: what fits in the socket's
// buffer goes, the rest is dropped.
void Server::State::Refuse(int fd, std::string_view why) {
  const std::string frame = EncodeFrame(kFrameFailure, why);
  [[maybe_unused]] const ssize_t sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  // Unread bytes at close would reset the connection before the answer is
  // read; take what is there (a little: a flood must not hold the acceptor).
  char ignored[4096];
  for (int i = 0; i < 16 && ::recv(fd, ignored, sizeof ignored, 0) > 0; ++i) {
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// Joins the finished threads, or with `all` waits for the running ones too. They are moved out
// under the lock and joined after it is released: a running worker needs the mutex in FaultsFor
// and Record, so joining with it held could deadlock.
void Server::State::Reap(bool all) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex);
    for (auto it = workers.begin(); it != workers.end();) {
      // Taken before the splice, after which `it` belongs to the other list and would step through
      // that one.
      auto next = std::next(it);
      if (all || it->done) finished.splice(finished.end(), workers, it);
      it = next;
    }
  }
  for (Worker& worker : finished) worker.thread.join();
}

// Returns copies, so Respond can use them without the lock while SetFaults replaces the list. An
// empty trigger is found in any text, so such a fault applies to every request.
std::vector<Fault> Server::State::FaultsFor(const std::string& request) {
  std::lock_guard lock(mutex);
  std::vector<Fault> matching;
  for (const Fault& fault : faults) {
    if (request.find(fault.trigger) != std::string::npos) matching.push_back(fault);
  }
  return matching;
}

// Keeps the latest 1000 entries: the 1001st pushes out the first. It takes the mutex itself, so a
// caller must not hold it.
void Server::State::Record(std::deque<std::string>& into, const std::string& request) {
  if (!options.journal) return;
  constexpr size_t kJournalLength = 1000;
  std::lock_guard lock(mutex);
  if (into.size() == kJournalLength) into.pop_front();
  into.push_back(request);
}

// False when the server stops meanwhile, or the client hangs up: nobody is
// left to answer.
bool Server::State::Pause(int fd, std::chrono::milliseconds duration) {
  pollfd fds[2] = {{stop, POLLIN, 0}, {fd, POLLRDHUP, 0}};
  // Running out of time is the good outcome here, hence the negation. The saturating sum keeps a
  // huge delay from overflowing the clock.
  return !runtime::WaitForDescriptors(fds, runtime::SaturatingAdd(Clock::now(), duration));
}

bool Server::State::SendAll(int fd, std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + kSendTimeout;
  while (!bytes.empty()) {
    // The socket is non-blocking, so a full buffer comes back as EAGAIN and is waited for below,
    // where Stop can interrupt. Without MSG_NOSIGNAL, writing to a closed connection would raise
    // SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stop, POLLIN, 0}};
    if (!runtime::WaitForDescriptors(fds, deadline) || fds[1].revents != 0) return false;
  }
  return true;
}

// The pieces one after the other, in chunks of `chunk` bytes across them:
// the header and a large payload go out without being copied together.
bool Server::State::SendFrame(int fd, std::initializer_list<std::string_view> pieces, size_t chunk) {
  // `room` is what is left of the current chunk and carries over from one piece to the next. With
  // chunks of 3, pieces of 5 and 4 bytes go out as 3, 2, 1 and 3: the chunks end after bytes 3, 6
  // and 9, though the second one takes two sends.
  size_t room = chunk;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const size_t take = std::min(room, piece.size());
      if (!SendAll(fd, piece.substr(0, take))) return false;
      piece.remove_prefix(take);
      room -= take;
      if (room == 0) room = chunk;
    }
  }
  return true;
}

// Answers one request, faults applied; false when the connection is to end.
bool Server::State::Respond(int fd, Session& session, std::string request) {
  // Recorded before any fault applies, so a dropped request is in the journal as well.
  Record(journal, request);
  const std::vector<Fault> active = FaultsFor(request);
  // When several active faults are of one kind, the first in the list counts.
  auto find = [&](Fault::Kind kind) -> const Fault* {
    for (const Fault& fault : active) {
      if (fault.kind == kind) return &fault;
    }
    return nullptr;
  };
  // As if the connection broke before the request arrived: nothing of it is done.
  if (find(Fault::Drop)) return false;
  const int64_t failedLogins = session.FailedLogins();
  Answer answer;
  try {
    answer = session.Handle(request, find(Fault::LoginFails) != nullptr);
  } catch (const std::exception& error) {
    // An exception from the session becomes a failure answer, and the connection goes on.
    answer = {kFrameFailure, std::string("Server failure: ") + error.what()};
  }
  // Past here the text is kept for the journal only: a long request's memory goes now.
  std::string asked;
  if (options.journal) asked = std::move(request);
  // Assigning an empty string releases the buffer, where clear() would usually keep it.
  request = std::string();
  // Guessing passwords costs time; the wait is this connection's alone.
  if (session.FailedLogins() != failedLogins && !Pause(fd, options.loginFailureDelay)) return false;
  // The request has been carried out by now, so a client that hangs up during the delay loses the
  // answer, not the effect. The wait also ends early when the server stops, so the hang-up is
  // checked before it is recorded.
  if (const Fault* delay = find(Fault::Delay); delay && !Pause(fd, std::chrono::milliseconds(delay->value))) {
    if (HungUp(fd)) Record(hungUp, asked);
    return false;
  }
  // The connection stays open and takes further requests; this one does not count as answered.
  if (find(Fault::NoAnswer)) return true;

  uint8_t type = answer.type;
  std::string payload = std::move(answer.payload);
  if (find(Fault::BadZlib)) {
    // The payload is left as it is and only labelled compressed, so the client's inflating is what
    // fails.
    type = kFrameCompressed;
  } else if (type == kFrameAnswer && payload.size() > options.compressAbove) {
    type = kFrameCompressed;
    payload = Deflate(payload);
  }
  // Applied after the compression choice, so the given type wins over it. The cast keeps the low 8
  // bits: 260 goes out as 4.
  if (const Fault* f = find(Fault::FrameType)) type = static_cast<uint8_t>(f->value);
  uint32_t length = static_cast<uint32_t>(payload.size());
  if (const Fault* f = find(Fault::FrameLength)) length = static_cast<uint32_t>(f->value);
  const std::string header = EncodeFrameHeader(type, length);
  std::string trailing;
  if (const Fault* f = find(Fault::Trailing)) {
    static constexpr std::string_view kPattern = "TRAILING";
    // Repeats the pattern to the wanted length: 10 gives "TRAILINGTR". These bytes follow the
    // payload and are not counted in the header's length.
    for (int64_t i = 0; i < f->value; ++i) trailing += kPattern[static_cast<size_t>(i) % kPattern.size()];
  }
  if (find(Fault::CloseMidFrame)) {
    // The header still announces the full length: of a 9-byte payload 4 bytes go out, then the
    // connection closes.
    SendFrame(fd, {header, std::string_view(payload).substr(0, payload.size() / 2)}, SIZE_MAX);
    return false;
  }
  const Fault* split = find(Fault::Split);
  // Recorded before sending, so whoever has received the answer finds the request in Answered().
  // It stays there even if the send then fails.
  Record(answered, asked);
  return SendFrame(fd, {header, payload, trailing}, split ? static_cast<size_t>(split->value) : SIZE_MAX);
}

// The session of a connection, made with its first request: a connection
// that never sends one costs no database connection.
std::unique_ptr<Session> Server::State::Open(int fd) {
  auto db = std::make_unique<Database>(database);
  db->Omit(options.omitted);
  db->Limits({options.statementTimeout, options.maxAnswer,
              [this, fd, checked = Clock::time_point()]() mutable {
                if (stopping) return true;
                const Clock::time_point now = Clock::now();
                if (now - checked < kHangUpCheck) return false;
                checked = now;
                return HungUp(fd);
              }});
  return std::make_unique<Session>(std::move(db),
                                   SessionOptions{options.spool, options.allowForward, options.maxSpoolFile,
                                                  options.maxAnswer, stop, options.serveEmptySpool});
}

// The life of one connection: wait for bytes or the nearest time limit, feed the reader, answer
// the complete frames, and go round again until a fault, a limit, the client or Stop ends it.
void Server::State::Serve(int fd, std::atomic<bool>& done) {
  try {
    std::unique_ptr<Session> session;
    // Before a login the smaller of the two limits applies, so an unknown client cannot make the
    // server buffer a large payload.
    FrameReader reader(std::min(options.maxLoginPayload, options.maxPayload), FrameReader::Requests);
    Clock::time_point frameStarted{};
    Clock::time_point lastHeard = Clock::now();  // the last bytes, or the last answer
    for (bool open = true; open;) {
      // The nearest of the limits that apply now.
      enum class Limit { None, Frame, Transaction, Idle } limit = Limit::None;
      Clock::time_point deadline = Clock::time_point::max();
      const auto consider = [&](Limit which, std::chrono::milliseconds duration, Clock::time_point from) {
        // A duration of 0 switches its limit off. With a frame begun at 10 s and allowed 5 s, and
        // bytes last heard at 12 s with 30 s of idling allowed, the deadline is 15 s and the limit
        // is Frame.
        if (duration.count() > 0 && from + duration < deadline) {
          limit = which;
          deadline = from + duration;
        }
      };
      const bool loggedIn = session && session->LoggedIn();
      if (reader.MidFrame()) consider(Limit::Frame, options.frameTimeout, frameStarted);
      if (session && session->InTransaction()) consider(Limit::Transaction, options.transactionIdleTimeout, lastHeard);
      consider(Limit::Idle, loggedIn ? options.idleTimeout : options.loginIdleTimeout, lastHeard);

      pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
      const bool ready = runtime::WaitForDescriptors(fds, deadline);
      // Ready with nothing to show: poll() itself failed.
      if (ready && (fds[0].revents == 0 || fds[1].revents != 0)) break;
      if (!ready) {
        std::string why;
        switch (limit) {
          case Limit::Frame:
            why = "Incomplete frame: " + std::to_string(reader.Buffered()) + " bytes arrived within the time limit";
            break;
          case Limit::Transaction:
            // Rolled back before the answer goes, so writers go on at once.
            session.reset();
            why = "Transaction rolled back: idle for more than " + Milliseconds(options.transactionIdleTimeout) +
                  " inside it";
            break;
          default:
            why = "Connection closed: no request for more than " +
                  Milliseconds(loggedIn ? options.idleTimeout : options.loginIdleTimeout) +
                  (loggedIn ? "" : " without a login");
        }
        SendAll(fd, EncodeFrame(kFrameFailure, why));
        break;
      }
      char buffer[65536];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) break;
      lastHeard = Clock::now();
      // Set when a new frame begins and left alone while it is incomplete, so a client sending a
      // byte now and then cannot extend the frame time-out.
      if (!reader.MidFrame()) frameStarted = lastHeard;
      reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      // One read may bring several requests; they are answered in order before the next read.
      while (open) {
        std::optional<Frame> frame = reader.Next();
        if (!frame) break;
        if (!session) session = Open(fd);
        open = Respond(fd, *session, std::move(frame->payload));
        // Done after each request, as it may have logged the session in or out.
        reader.MaxPayload(session->LoggedIn() ? options.maxPayload
                                              : std::min(options.maxLoginPayload, options.maxPayload));
        // The time spent on the answer does not count as idling, nor against the next frame if
        // part of it is already buffered.
        lastHeard = frameStarted = Clock::now();
      }
      // Looked at after the complete frames have been answered. The reason is sent and the
      // connection ends, as the reader has failed.
      if (open && reader.Failed()) {
        SendAll(fd, EncodeFrame(kFrameFailure, reader.Failure()));
        open = false;
      }
    }
  } catch (const std::exception& error) {
    SendAll(fd, EncodeFrame(kFrameFailure, std::string("Server failure: ") + error.what()));
  }
  ::close(fd);
  // Comes last, with the session destroyed and the socket closed, so Reap(false) hardly waits when
  // it joins this thread.
  done = true;
}

}  // namespace dataserver
