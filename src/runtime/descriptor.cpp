/*
 * Closes descriptors and runs the poll() and send() loops that keep to a deadline; WriteAll sends
 * until the socket is full and waits through WaitForDescriptor only then.
 */
#include "runtime/descriptor.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace runtime {

void Descriptor::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  // The -1 makes a second Close, such as the destructor's, do nothing instead of closing a number
  // that has been given out again.
  fd_ = -1;
}

int PollTimeout(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A negative time-out would make poll() wait without end, so a past deadline gives 0. A wait cut
  // to INT_MAX is taken up again by the loop in WaitForDescriptors.
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
}

bool WaitForDescriptors(std::span<pollfd> waiters, Deadline deadline) {
  for (;;) {
    const int ready = ::poll(waiters.data(), waiters.size(), PollTimeout(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;
    if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool WaitForDescriptor(int fd, short events, Deadline deadline) {
  pollfd waiter{fd, events, 0};
  return WaitForDescriptors(std::span(&waiter, 1), deadline);
}

int WriteAll(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    // Without waiting, so a blocking socket keeps the deadline too.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent == 0) return EPIPE;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    if (!WaitForDescriptor(fd, POLLOUT, deadline)) return ETIMEDOUT;
  }
  return 0;
}

}  // namespace runtime
