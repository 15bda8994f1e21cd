/*
 * Keeps one TCP connection on a non-blocking socket and reports its failures as Winsock numbers
 * translated from errno. Connect raises when it fails, whereas Write and the reads return what
 * they achieved and leave the number in lastError_. ReadAvailable takes only what has already
 * arrived; Read adds the waiting and runs the thread's event loop meanwhile, so other work goes
 * on. That work may close this socket, so fd_, negative while closed, is looked at again after
 * each wait.
 */
#include "markupworks/csocketx.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

#include "markupworks/mxmlproc.hpp"
#include "runtime/abandon.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/event_loop.hpp"

namespace markupworks {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kWsaTimedOut = 10060;

// The room for a read when none is reported queued: the end of the stream,
// nothing yet, or bytes that came just after the question.
constexpr int kSmallRead = 4096;

[[noreturn]] void RaiseWinsock(int32_t number) {
  throw runtime::ComError(number, "CSocketX.Connect", std::string(MXMLProc::WinsockErrorText(number)));
}

int32_t ResolverError(int error) {
  switch (error) {
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_NODATA: return 11004;
    // The real reason is in errno, which must be read before another call changes it.
    case EAI_SYSTEM: return WinsockErrorOf(errno);
    default: return 11001;
  }
}

// Zero or a negative value selects the fallback: Seconds(0, 10) is ten seconds, not an immediate
// time-out.
std::chrono::seconds Seconds(int32_t value, int32_t fallback) {
  return std::chrono::seconds(value > 0 ? value : fallback);
}

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const noexcept { freeaddrinfo(info); }
};

}  // namespace

// Errors without an entry of their own become 10022, the same number as EINVAL. EWOULDBLOCK is not
// listed because on Linux it equals EAGAIN, and a second case with the same value would not
// compile.
int32_t WinsockErrorOf(int error) noexcept {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE:
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return kWsaTimedOut;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 10022;
  }
}

CSocketX::~CSocketX() { Close(); }

void CSocketX::Close() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  // Marks the socket closed, so a second Close does nothing; closing the old number again could
  // hit a descriptor opened since.
  fd_ = -1;
}

void CSocketX::Connect() {
  // The old connection goes first, so a Connect that raises, even for a bad port, leaves the
  // socket closed.
  Close();
  lastError_ = 0;
  if (port_ < 0 || port_ > 65535) runtime::RaisePlatformError(runtime::errOverflow, "CSocketX.Connect");

  addrinfo hints{};
  // Both IPv4 and IPv6 addresses are wanted; they are tried in the resolver's order.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int error = getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found); error != 0) {
    lastError_ = ResolverError(error);
    RaiseWinsock(lastError_);
  }
  // Owned from here on, so the list is freed on the early return and when the failure is raised.
  std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

  const auto deadline = SteadyClock::now() + Seconds(connectTimeout_, 10);
  int32_t failure = 10061;
  for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
    // Non-blocking, so that connect returns at once and the wait can be held to the deadline;
    // close-on-exec keeps the descriptor out of programs this process starts.
    int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      failure = WinsockErrorOf(errno);
      continue;
    }
    int error = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      if (!runtime::WaitForDescriptor(fd, POLLOUT, deadline)) {
        error = ETIMEDOUT;
      } else {
        socklen_t length = sizeof error;
        // Writable only means that the attempt is over. SO_ERROR tells how it ended, with 0 for
        // connected.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
    if (error == 0) {
      const int on = 1;
      // Without this, small writes could be held back until earlier data is acknowledged.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      fd_ = fd;
      return;
    }
    ::close(fd);
    // Each address overwrites the failure of the one before, so the last one is raised: refused
    // (10061) and then unreachable (10065) raises 10065.
    failure = WinsockErrorOf(error);
    if (failure == kWsaTimedOut) break;  // the time-out covers all addresses
  }
  lastError_ = failure;
  RaiseWinsock(failure);
}

CSocketX::Arrived CSocketX::Unread() const noexcept {
  if (fd_ < 0) return Arrived::Nothing;
  // A look that neither waits nor takes bytes out of the queue.
  pollfd look{fd_, POLLIN | POLLRDHUP, 0};
  while (::poll(&look, 1, 0) < 0) {
    if (errno != EINTR) return Arrived::Nothing;
  }
  // The end is tested first, so a peer that sent bytes and then closed is reported as End, not
  // Bytes.
  if ((look.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return Arrived::End;
  return (look.revents & POLLIN) != 0 ? Arrived::Bytes : Arrived::Nothing;
}

// May take fewer bytes than given, and that is no error: if the system accepts 60000 of 100000,
// the result is 60000 and the caller sends the rest. lastError_ is set only on failure and not
// cleared on success.
size_t CSocketX::Write(std::string_view bytes) {
  if (fd_ < 0) {
    lastError_ = 10057;
    return 0;
  }
  const auto deadline = SteadyClock::now() + Seconds(sendTimeout_, 15);
  size_t written = 0;
  while (written < bytes.size()) {
    // MSG_NOSIGNAL makes a connection closed by the peer come back as EPIPE; by default the signal
    // would end the process.
    const ssize_t sent = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (sent > 0) {
      written += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // What was taken is reported at once; only a write that took nothing waits.
      if (written > 0) break;
      // Once there is room again the send is repeated, still under the deadline set at the start.
      if (runtime::WaitForDescriptor(fd_, POLLOUT, deadline)) continue;
      lastError_ = kWsaTimedOut;
      break;
    }
    lastError_ = WinsockErrorOf(sent < 0 ? errno : EPIPE);
    break;
  }
  return written;
}

CSocketX::ReadResult CSocketX::Fail(int error) {
  lastError_ = WinsockErrorOf(error);
  return ReadResult::Failed;
}

// Reads until the room is full or nothing more is queued, without waiting. TimedOut here means
// only that nothing has arrived yet. A room of 0 gives Data with got at 0.
CSocketX::ReadResult CSocketX::ReadAvailable(char* into, size_t room, size_t& got) {
  got = 0;
  if (fd_ < 0) return Fail(ENOTCONN);
  room = std::min(room, kReadLimit);
  while (got < room) {
    const ssize_t read = ::recv(fd_, into + got, room - got, 0);
    if (read > 0) {
      got += static_cast<size_t>(read);
      continue;
    }
    const int error = read < 0 ? errno : 0;
    if (error == EINTR) continue;
    // Bytes already taken are delivered first; a closed stream is then reported by the next call.
    if (got > 0) return ReadResult::Data;
    if (read == 0) return ReadResult::Closed;
    if (error == EAGAIN || error == EWOULDBLOCK) return ReadResult::TimedOut;
    return Fail(error);
  }
  return ReadResult::Data;
}

CSocketX::ReadResult CSocketX::ReadAvailable(std::string& into, size_t most) {
  if (fd_ < 0) return Fail(ENOTCONN);
  // At least 1, so the block computed below is never empty and the loop always moves on or
  // returns.
  most = std::clamp<size_t>(most, 1, kReadLimit);
  const size_t start = into.size();
  for (;;) {
    const size_t before = into.size();
    // Room is zero-filled as it is made, so make only as much as has arrived:
    // a whole block for every read cost more than the bytes it took.
    int queued = 0;
    if (::ioctl(fd_, FIONREAD, &queued) != 0 || queued <= 0) queued = kSmallRead;
    // The middle bound is what the caller still allows: with most at 5000 and 3000 bytes taken, it
    // is 2000.
    const size_t block = std::min({kReadBlock, most - (before - start), static_cast<size_t>(queued)});
    into.resize(before + block);
    size_t got = 0;
    const ReadResult result = ReadAvailable(into.data() + before, block, got);
    // Cuts off the zero bytes that were not filled, so after a failure the string is as long as
    // before.
    into.resize(before + got);
    if (result != ReadResult::Data) return into.size() == start ? result : ReadResult::Data;
    // A block that was not filled means the queue ran dry; a full one may have more behind it, so
    // the loop asks again.
    if (got < block || into.size() - start == most) return ReadResult::Data;
  }
}

// Tries once without the event loop, so bytes already here are returned without running other
// work.
CSocketX::ReadResult CSocketX::Read(const std::function<ReadResult()>& readAvailable) {
  ReadResult result = readAvailable();
  if (result != ReadResult::TimedOut) return result;

  runtime::EventLoop& loop = runtime::EventLoop::Current();
  const auto deadline = loop.clock().Now() + Seconds(receiveTimeout_, 30);
  bool ready = false;
  // Removed again on every way out of the function, which matters because its callback refers to
  // the local flag.
  const runtime::ScopedWatch watch(loop, fd_, runtime::ioRead, [&ready](unsigned) { ready = true; });

  while (loop.run_until([&ready] { return ready || runtime::RequestAbandoned(); }, deadline)) {
    // The loop stopped without the socket being ready, so the request was abandoned. If both hold,
    // the read goes first.
    if (!ready) return ReadResult::Abandoned;
    // Whoever ran the loop meanwhile may have closed the socket.
    if (fd_ < 0) return Fail(ENOTCONN);
    result = readAvailable();
    if (result != ReadResult::TimedOut) return result;
    // Woken with nothing to read: wait again, with the deadline unchanged.
    ready = false;
  }
  return ReadResult::TimedOut;
}

CSocketX::ReadResult CSocketX::Read(std::string& into, size_t most) {
  return Read([&] { return ReadAvailable(into, most); });
}

}  // namespace markupworks
