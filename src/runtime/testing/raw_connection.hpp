// A bare connection to a runtime::ipc server, for tests that must misbehave
// as no runtime::ipc::Client does: send calls without reading the answers,
// or read what arrives without answering.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/coding.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/unix_socket.hpp"

namespace runtime::testing {

class RawConnection {
public:
  explicit RawConnection(const std::filesystem::path& socket) : socket_(ConnectSocket(socket)) {
    if (!socket_) throw std::runtime_error("cannot connect to " + socket.string() + ": " + std::strerror(errno));
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // One message as the wire carries it: a 4-byte big-endian length, the body.
  static std::string Frame(std::string_view body) {
    std::string frame;
    AppendBigEndian32(frame, static_cast<uint32_t>(body.size()));
    frame += body;
    return frame;
  }

  // Sends what the connection takes without waiting; the number of bytes sent.
  size_t SendWhatFits(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t written = ::send(socket_.Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      sent += static_cast<size_t>(written);
    }
    return sent;
  }

  // Sends a short message with a descriptor along, as a client hands over
  // its count; false when it did not go out whole.
  bool SendWithDescriptor(std::string_view bytes, int fd) { return runtime::SendWithDescriptor(socket_.Fd(), bytes, fd); }

  // Sends all of `bytes`, waiting for room; false when the deadline passes
  // or the connection fails first.
  bool SendAll(std::string_view bytes, std::chrono::milliseconds deadline) {
    return WriteAll(socket_.Fd(), bytes, std::chrono::steady_clock::now() + deadline) == 0;
  }

  // Reads one message and returns its body; throws when the deadline passes
  // or the connection ends first.
  std::string ReadFrame(std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    const auto whole = [this] {
      if (unread_.size() < 4) return false;
      return unread_.size() >= 4 + Length();
    };
    while (!whole()) {
      if (ReadSome() > 0) continue;
      if (ended_) throw std::runtime_error("the connection ended inside a message");
      if (!Wait(POLLIN, until)) throw std::runtime_error("no whole message arrived in time");
    }
    const size_t length = Length();
    std::string body = unread_.substr(4, length);
    unread_.erase(0, 4 + length);
    return body;
  }

  // Waits, reading nothing, until the server closes the connection; then
  // returns the bytes it had sent. Throws when the deadline passes first.
  std::string ReadAfterClose(std::chrono::milliseconds deadline) {
    if (!Wait(POLLRDHUP, std::chrono::steady_clock::now() + deadline)) {
      throw std::runtime_error("the server did not close the connection in time");
    }
    while (ReadSome() > 0) {
    }
    return std::exchange(unread_, {});
  }

private:
  // Appends what has arrived to unread_; 0 when nothing has (or the
  // connection has ended).
  size_t ReadSome() {
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::recv(socket_.Fd(), chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        return 0;
      }
      unread_.append(chunk, static_cast<size_t>(got));
      return static_cast<size_t>(got);
    }
  }

  size_t Length() const { return DecodeBigEndian32(unread_); }

  bool Wait(short events, std::chrono::steady_clock::time_point until) {
    return WaitForDescriptor(socket_.Fd(), events, until);
  }

  Socket socket_;
  std::string unread_;
  bool ended_ = false;
};

}  // namespace runtime::testing
