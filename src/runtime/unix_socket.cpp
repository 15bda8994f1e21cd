/*
 * Publishes and connects Unix domain stream sockets and passes descriptors over them. Both ends
 * check the path length first, so an over-long path fails alike for server and client. A listener
 * is already listening under a private name before a rename puts it at the public path, and the
 * inode noted then decides at withdrawal whether that path still belongs to it. A failed connect
 * comes back as an empty Socket with errno set, whereas a bad path or a failed socket() raises.
 */
#include "runtime/unix_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/com_error.hpp"

namespace runtime {

namespace {

constexpr const char* kSource = "runtime.UnixSocket";

// The 10 is the longest process id and the final 1 the terminating zero: 96 + 1 + 10 = 107. A
// change to the limit or to the private name's pattern must keep this sum.
static_assert(kMaxSocketPathBytes + 1 + 10 == sizeof(sockaddr_un::sun_path) - 1);

[[noreturn]] void RaiseSystemError(const std::string& what, int err) {
  RaisePlatformError(errPathFileAccess, kSource, what + ": " + std::strerror(err));
}

// `path` must fit: checked, or a listener's private name.
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Socket NewSocket(int flags) {
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
  if (!socket) RaiseSystemError("socket()", errno);
  return socket;
}

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

bool SendWithDescriptor(int socket, std::string_view bytes, int fd, int flags) {
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  // The buffer is read as a cmsghdr, so it needs that alignment. CMSG_SPACE includes the trailing
  // padding that CMSG_LEN leaves out.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof(control);
  cmsghdr* part = CMSG_FIRSTHDR(&header);
  part->cmsg_level = SOL_SOCKET;
  part->cmsg_type = SCM_RIGHTS;
  part->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(part), &fd, sizeof(int));
  for (;;) {
    const ssize_t sent = ::sendmsg(socket, &header, flags | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // A partial send counts as failure and is not resumed: a second sendmsg with this header would
    // pass the descriptor again.
    return sent == static_cast<ssize_t>(bytes.size());
  }
}

void CheckSocketPath(const std::filesystem::path& path) {
  if (const size_t length = path.string().size(); length > kMaxSocketPathBytes) {
    RaisePlatformError(errPathFileAccess, kSource,
                       "The socket path " + path.string() + " has " + std::to_string(length) +
                           " bytes; a server's socket path may have at most " + std::to_string(kMaxSocketPathBytes) +
                           ", so NERIMO_PREFIX must be shorter");
  }
}

Socket ConnectSocket(const std::filesystem::path& path,
                     std::optional<std::chrono::steady_clock::time_point> deadline) {
  CheckSocketPath(path);
  const sockaddr_un address = AddressOf(path.string());
  Socket socket = NewSocket(0);
  if (deadline) {
    // The send time-out bounds a blocking connect; zero would be none.
    const auto now = std::chrono::steady_clock::now();
    const auto left = *deadline > now ? std::chrono::ceil<std::chrono::microseconds>(*deadline - now)
                                      : std::chrono::microseconds::zero();
    const auto wait = std::max(left, std::chrono::microseconds(1));
    const timeval limit{static_cast<time_t>(wait.count() / 1000000), static_cast<suseconds_t>(wait.count() % 1000000)};
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  }
  // Connected while blocking: a listener whose backlog is full is waited
  // for, not taken for one that is missing.
  if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // Closing may change errno, which tells the caller a time-out from a missing listener.
    const int err = errno;
    socket.Close();
    errno = err;
    return Socket();
  }
  ::fcntl(socket.Fd(), F_SETFL, ::fcntl(socket.Fd(), F_GETFL) | O_NONBLOCK);
  return socket;
}

PublishedSocket::PublishedSocket(std::filesystem::path path, int backlog) {
  CheckSocketPath(path);
  const std::string staging = path.string() + "." + std::to_string(::getpid());
  const sockaddr_un address = AddressOf(staging);
  Socket listener = NewSocket(SOCK_NONBLOCK);
  ::unlink(staging.c_str());
  // Listening comes before the rename, since a client that found a bound socket not yet listening
  // would be refused.
  if (::bind(listener.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener.Fd(), backlog) != 0 || ::rename(staging.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(staging.c_str());
    RaiseSystemError("Cannot publish " + path.string(), err);
  }
  inode_ = InodeOf(path);
  path_ = std::move(path);
  listener_ = std::move(listener);
}

PublishedSocket& PublishedSocket::operator=(PublishedSocket&& other) noexcept {
  // What this object published is removed first, because its path and inode are overwritten next.
  // The move constructor comes here too, holding no listener, and passes straight through.
  Withdraw();
  path_ = std::exchange(other.path_, {});
  listener_ = std::move(other.listener_);
  inode_ = std::exchange(other.inode_, 0);
  return *this;
}

void PublishedSocket::Withdraw() noexcept {
  if (!listener_) return;
  // An inode of 0 means the stat after publishing failed; ownership cannot be shown then, and the
  // file is left in place.
  if (!path_.empty() && inode_ != 0 && InodeOf(path_) == inode_) ::unlink(path_.c_str());
  listener_.Close();
}

}  // namespace runtime
