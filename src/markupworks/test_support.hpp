// Helpers of this library's tests (included by *_test.cpp only).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "markupworks/isocketerror.hpp"
#include "markupworks/mxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/cerror_handlers.hpp"
#include "toolbase/mutility_errors.hpp"

namespace markupworks::testing {

// Registers the thread's transport error handler at its range, as the
// clients do before they log in; once per thread.
inline void RegisterTransportErrors() {
  if (toolbase::MUtility::ErrorHandlers()->Item(runtime::Variant(MXMLProc::kProject))) return;
  toolbase::MUtility::RegisterErrorHandler(MXMLProc::ErrorHandler(), kTransportErrorBase, kTransportErrorSize);
}

// The number a transport code is raised as through the registered handler.
constexpr int32_t TransportError(int32_t code) { return runtime::ComNumber(kTransportErrorBase + code); }

// The socket-error callback's calls, in order.
class RecordingSocketError : public ISocketError {
public:
  void SocketError(bool fShutDown) override { calls.push_back(fShutDown); }
  std::vector<bool> calls;
};

// A private prefix for a test whose calls log: the message handler of the
// thread that ends the test (and with it the writer program the handler
// started) goes before the prefix does.
class PrivateLogs {
public:
  PrivateLogs() = default;
  ~PrivateLogs() { noticedesk::GMsgHandler.KillMsgHandler(); }
  PrivateLogs(const PrivateLogs&) = delete;
  PrivateLogs& operator=(const PrivateLogs&) = delete;

private:
  runtime::testing::TempPrefix prefix_;
};

// A listening socket on a free port of 127.0.0.1. With a backlog of 0 and
// one connection waiting in it, further connects get no answer at all.
class Listener {
public:
  explicit Listener(int backlog = 4) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, backlog) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int32_t Port() const { return port_; }
  int Accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

private:
  int fd_ = -1;
  int32_t port_ = 0;
};

// A port of 127.0.0.1 that nobody listens on.
inline int32_t ClosedPort() { return Listener().Port(); }

}  // namespace markupworks::testing
