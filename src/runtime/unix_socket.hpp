// The Unix domain sockets through which this user's programs reach each other
// (the runtime::ipc servers, the desktop's windows): one rule for the length
// of their paths, one way to publish a listener and one to connect.
//
//   runtime::PublishedSocket listener(RunDir() / "service.sock");   // a server
//   runtime::Socket peer = runtime::ConnectSocket(RunDir() / "service.sock");
//   if (!peer) ...   // nobody listens there
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "runtime/descriptor.hpp"

namespace runtime {

// The longest socket path. A Unix domain socket's path holds 107 bytes, and a
// listener is first bound under its path followed by "." and its process id
// (up to 10 digits).
inline constexpr size_t kMaxSocketPathBytes = 96;

// Raises 75, naming the path and the limit, when `path` is longer than
// kMaxSocketPathBytes: no server could publish it and no client reach it.
void CheckSocketPath(const std::filesystem::path& path);

// A socket is a descriptor closed with its holder.
using Socket = Descriptor;

// A connection to the socket at `path`, non-blocking and closed on exec; an
// empty Socket when nobody listens there. A listener whose backlog is full
// (its server stopped, or not accepting) is waited for: until `deadline` when
// one is given, and then an empty Socket with errno EAGAIN. Raises 75 for a
// path past the limit or when no socket can be made.
Socket ConnectSocket(const std::filesystem::path& path,
                     std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Sends `bytes` with the descriptor `fd` passed along, in one sendmsg
// (flags as send's; MSG_NOSIGNAL is always added). True when all of `bytes`
// went out: only short messages, which always fit, are sent this way.
bool SendWithDescriptor(int socket, std::string_view bytes, int fd, int flags = 0);

// A listening socket published at `path`, non-blocking and closed on exec.
// It is bound under a private name and renamed into place, so that a client
// never meets a half-made socket and a stale one is replaced at once. Raises
// 75 for a path past the limit or when it cannot be published.
class PublishedSocket {
public:
  PublishedSocket() = default;
  explicit PublishedSocket(std::filesystem::path path, int backlog = 64);
  ~PublishedSocket() { Withdraw(); }
  PublishedSocket(PublishedSocket&& other) noexcept { *this = std::move(other); }
  PublishedSocket& operator=(PublishedSocket&& other) noexcept;

  int Fd() const noexcept { return listener_.Fd(); }

  // Closes the listener and removes its path, unless a newer listener has
  // replaced it there meanwhile.
  void Withdraw() noexcept;

private:
  std::filesystem::path path_;
  Socket listener_;
  ino_t inode_ = 0;
};

}  // namespace runtime
