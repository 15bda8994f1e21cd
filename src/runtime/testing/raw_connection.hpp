// A bare connection to a runtime::ipc server, for tests that must misbehave
// as no runtime::ipc::Client does: send calls without reading the answers,
// or read what arrives without answering.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace runtime::testing {

class RawConnection {
public:
  explicit RawConnection(const std::filesystem::path& socket)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) throw std::runtime_error("cannot make a socket");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
    }
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // One message as the wire carries it: a 4-byte big-endian length, the body.
  static std::string Frame(std::string_view body) {
    const auto length = static_cast<uint32_t>(body.size());
    std::string frame{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                      static_cast<char>(length >> 8), static_cast<char>(length)};
    frame += body;
    return frame;
  }

  // Sends what the connection takes without waiting; the number of bytes sent.
  size_t SendWhatFits(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      sent += static_cast<size_t>(written);
    }
    return sent;
  }

  // Sends all of `bytes`, waiting for room; false when the deadline passes
  // or the connection fails first.
  bool SendAll(std::string_view bytes, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!bytes.empty()) {
      bytes.remove_prefix(SendWhatFits(bytes));
      if (bytes.empty()) break;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!Wait(POLLOUT, until)) return false;
    }
    return true;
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
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        return 0;
      }
      unread_.append(chunk, static_cast<size_t>(got));
      return static_cast<size_t>(got);
    }
  }

  size_t Length() const {
    const auto byte = [this](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(unread_[i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  }

  bool Wait(short events, std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiter{fd_, events, 0};
    return ::poll(&waiter, 1, static_cast<int>(left.count())) > 0;
  }

  int fd_;
  std::string unread_;
  bool ended_ = false;
};

}  // namespace runtime::testing
