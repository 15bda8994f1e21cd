// A descriptor closed with its holder, and the two blocking steps every
// connection of ours takes: waiting for descriptors, and writing all of a
// message to a socket, each with a deadline.
//
//   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
//   if (const int err = runtime::WriteAll(fd, frame, deadline); err != 0) ...   // ETIMEDOUT, EPIPE, ...
//   if (!runtime::WaitForDescriptor(fd, POLLIN, deadline)) ...                   // timed out
#pragma once

#include <poll.h>

#include <chrono>
#include <span>
#include <string_view>
#include <utility>

namespace runtime {

class Descriptor {
public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int Fd() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void Close() noexcept;

private:
  int fd_;
};

using Deadline = std::chrono::steady_clock::time_point;

// The time-out poll() takes for `deadline`: the milliseconds left, rounded up
// so that a wait never ends before the deadline; 0 once it has passed.
int PollTimeout(Deadline deadline);

// Waits until one of `waiters` is ready for its events (poll()'s revents are
// set); false only when the deadline passes first. A signal does not end the
// wait. An error or hang-up of a descriptor, and a poll() that fails, count
// as ready, so the caller's next read or write meets the fault.
bool WaitForDescriptors(std::span<pollfd> waiters, Deadline deadline);
bool WaitForDescriptor(int fd, short events, Deadline deadline);

// Sends all of `bytes` on the socket `fd`, blocking or not, waiting for room
// until the deadline, and never raises SIGPIPE. Returns 0 when all went out,
// ETIMEDOUT when the deadline passed first, or the error of the send that
// failed (EPIPE: the peer has gone). After a failure part of the bytes may
// have gone out.
int WriteAll(int fd, std::string_view bytes, Deadline deadline);

}  // namespace runtime
