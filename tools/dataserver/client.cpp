/*
 * Talks to a data server over a non-blocking TCP socket. Calls that find the socket not ready wait
 * in WaitFor, which polls until a deadline and also watches the cancel descriptor. Received bytes
 * go from ReadSome into reader_, and ReadFrame takes whole frames out of it. Exchange sends a
 * request and takes the next frame as its answer, so frames still unread from earlier requests
 * must be read first; Login is built on Exchange.
 */
#include "dataserver/client.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "markupworks/data_server_frame.hpp"
#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_password.hpp"

namespace dataserver {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSource = "dataserver.Client";

[[noreturn]] void Fail(const std::string& what) {
  throw runtime::ComError(runtime::errDeviceIO, kSource, what);
}

[[noreturn]] void FailErrno(const std::string& what) { Fail(what + ": " + std::strerror(errno)); }

int MillisecondsUntil(Clock::time_point deadline) {
  // The remaining time is cut to whole milliseconds, and a passed deadline gives 0, which makes
  // poll look once without waiting. The cap keeps the value within an int.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Waits for `events` on fd until the deadline; false when it passed.
bool WaitFor(int fd, short events, Clock::time_point deadline, int cancelFd) {
  for (;;) {
    // The time left is worked out anew in each round, so signals that interrupt poll do not
    // lengthen the wait. Without a cancel descriptor poll sees only the first entry, and revents
    // of the second stays 0.
    pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    const int rc = ::poll(p, cancelFd >= 0 ? 2 : 1, MillisecondsUntil(deadline));
    // Cancellation is looked at first, so it wins even when fd is ready too.
    if (rc > 0 && p[1].revents != 0) Fail("Cancelled: the server is stopping");
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) FailErrno("poll");
  }
}

// Tries the addresses of the host one after another and returns the first socket that connects,
// which the caller then owns. They share one deadline, and the final error names the last problem
// met.
int ConnectTo(const std::string& host, uint16_t port, Clock::time_point deadline, int cancelFd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    Fail("Cannot resolve " + host + ": " + ::gai_strerror(rc));
  }
  std::string problem = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      bool connected = false;
      try {
        connected = WaitFor(fd, POLLOUT, deadline, cancelFd);
      } catch (...) {
        ::close(fd);
        ::freeaddrinfo(found);
        throw;
      }
      if (!connected) {
        // Set by hand because poll leaves no error on a time-out; the common path below turns
        // errno into the problem text.
        errno = ETIMEDOUT;
      } else {
        // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        errno = error;
        rc = error == 0 ? 0 : -1;
      }
    }
    if (rc == 0) {
      ::freeaddrinfo(found);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    // Read before close, which may change errno.
    problem = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  Fail("Cannot connect to " + host + ":" + service + ": " + problem);
}

}  // namespace

std::string SqlRequest(std::string_view sql) {
  std::string request = "<QUERY Type='DB'><SET_VALUE Name='DB.DataSeparator' Value='|'/><SQL><![CDATA[";
  // The cut falls after the first bracket: "a]]>b" puts "a]" into one section and "]>b" into the
  // next, so neither holds the end mark and a parser joins them to the same text.
  for (size_t end = sql.find("]]>"); end != std::string_view::npos; end = sql.find("]]>")) {
    request.append(sql.substr(0, end + 1));
    request += "]]><![CDATA[";
    sql.remove_prefix(end + 1);
  }
  request.append(sql);
  request += "]]></SQL></QUERY>";
  return request;
}

Client::Client(std::string_view host, uint16_t port, Timeout timeout, int cancelFd)
    : fd_(ConnectTo(std::string(host), port, Clock::now() + timeout, cancelFd)),
      cancelFd_(cancelFd),
      reader_(kDefaultMaxPayload, FrameReader::Answers) {}

Client::~Client() { Close(); }

Client::Client(Client&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), cancelFd_(other.cancelFd_), reader_(std::move(other.reader_)) {}

void Client::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Client::Send(std::string_view bytes) {
  if (fd_ < 0) Fail("The connection is closed");
  // One deadline covers the whole text, however many partial sends it takes.
  const Clock::time_point deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
    // that would end the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, deadline, cancelFd_)) Fail("The server takes no more bytes");
      continue;
    }
    FailErrno("Cannot send");
  }
}

void Client::SendRequest(std::string_view payload) { Send(EncodeFrame(kFrameRequest, payload)); }

bool Client::ReadSome(std::string& into, Clock::time_point deadline) {
  if (fd_ < 0) return false;
  // Receives before it waits, so bytes already there are returned even when the deadline has
  // passed. A reset counts as the end of the stream, like an orderly close, while a time-out
  // raises.
  for (;;) {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return false;
    if (errno != EAGAIN && errno != EWOULDBLOCK) FailErrno("Cannot receive");
    if (!WaitFor(fd_, POLLIN, deadline, cancelFd_)) Fail("No answer within the time-out");
  }
}

Frame Client::ReadFrame(Timeout timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // A frame already complete in reader_ is returned without touching the socket, since one read
    // may bring several frames or just a part of one.
    if (auto frame = reader_.Next()) return std::move(*frame);
    if (reader_.Failed()) Fail(reader_.Failure());
    std::string bytes;
    if (!ReadSome(bytes, deadline)) {
      Fail("The server closed the connection after " + std::to_string(reader_.Buffered()) + " bytes of a frame");
    }
    reader_.Feed(bytes);
  }
}

std::string Client::ReadBytes(size_t count, Timeout timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string bytes = reader_.TakeBuffered();
  try {
    // ReadSome appends whole chunks, so the result may be longer than count.
    while (bytes.size() < count && ReadSome(bytes, deadline)) {
    }
  } catch (const runtime::ComError&) {
    // The time-out passed: what came is the answer.
  }
  return bytes;
}

bool Client::WaitClosed(Timeout timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  reader_.TakeBuffered();
  try {
    std::string ignored;
    while (ReadSome(ignored, deadline)) ignored.clear();
    return true;
  } catch (const runtime::ComError&) {
    return false;
  }
}

std::string Client::Exchange(std::string_view request, Timeout timeout) {
  SendRequest(request);
  Frame frame = ReadFrame(timeout);
  switch (frame.type) {
    case kFrameAnswer:
    case 4:
    case 19: return std::move(frame.payload);
    case kFrameCompressed: {
      auto text = Inflate(frame.payload);
      if (!text) Fail("The compressed answer is not a zlib stream");
      return std::move(*text);
    }
    case kFrameFailure: Fail("Server failure: " + frame.payload);
    default: Fail("Unexpected message type (" + std::to_string(frame.type) + ")");
  }
}

bool Client::Login(std::string_view user, std::string_view password, Timeout timeout) {
  const std::string answer = Exchange(markupworks::LoginRequest(user, toolbase::MUtility::EncryptUserPassword(password)), timeout);
  runtime::xml::Document doc;
  if (!doc.loadXML(answer)) Fail("The login answer is not XML: " + answer);
  return !doc.selectSingleNode("/RESPONSE/ERROR");
}

}  // namespace dataserver
