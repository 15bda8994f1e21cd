// The TCP client socket under the data-server connection: a non-blocking
// connect bounded by the connect time-out, writes bounded by the send
// time-out, and reads that wait for data by running the thread's event loop
// (timers and other watches are served meanwhile) at most the receive
// time-out. Failures carry the Winsock error numbers of the original
// platform (10061 refused, 10060 timed out, 11001 host not found, ...).
//
//   CSocketX socket;
//   socket.RemoteHost("127.0.0.1");
//   socket.RemotePort(6444);
//   socket.Connect();                      // ComError 10061, 10060, ...
//   socket.Write(frame);                   // bytes taken; 0 when none could be
//   std::string chunk;
//   if (socket.Read(chunk) == CSocketX::ReadResult::Data) ...
//
// Time-outs are in seconds; a receive time-out of 0 or less waits 30 s, a
// connect or send time-out of 0 or less the defaults 10 and 15 s.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace markupworks {

class CSocketX {
public:
  static constexpr int32_t kStateClosed = 0;
  static constexpr int32_t kStateConnected = 4;
  // One read appends at most kReadLimit bytes, so the event loop gets its
  // turn during a long answer, and never grows the string beyond what it
  // may append: reading into reserved room moves nothing.
  static constexpr size_t kReadLimit = 4 * 1024 * 1024;
  static constexpr size_t kReadBlock = 256 * 1024;

  CSocketX() = default;
  ~CSocketX();
  CSocketX(const CSocketX&) = delete;
  CSocketX& operator=(const CSocketX&) = delete;

  void ConnectTimeout(int32_t seconds) noexcept { connectTimeout_ = seconds; }
  void SendTimeout(int32_t seconds) noexcept { sendTimeout_ = seconds; }
  int32_t ReceiveTimeout() const noexcept { return receiveTimeout_; }
  void ReceiveTimeout(int32_t seconds) noexcept { receiveTimeout_ = seconds; }
  void RemoteHost(std::string_view host) { host_ = host; }
  // 0 to 65535; another value fails the connect with the overflow error 6.
  void RemotePort(int32_t port) noexcept { port_ = port; }

  // Resolves the host and connects to the first address that answers. Raises
  // the Winsock number with the source "CSocketX.Connect" and its text.
  void Connect();

  int32_t State() const noexcept { return fd_ >= 0 ? kStateConnected : kStateClosed; }
  // The Winsock number of the last failure, 0 when there was none.
  int32_t LastError() const noexcept { return lastError_; }
  int Descriptor() const noexcept { return fd_; }

  // Writes as much of `bytes` as the socket takes now, waiting at most the
  // send time-out for room when it takes nothing; the number of bytes taken
  // (0 when none could be written).
  size_t Write(std::string_view bytes);

  enum class ReadResult {
    Data,      // bytes were read
    TimedOut,  // nothing arrived within the receive time-out
    Closed,     // the peer closed the connection
    Failed,     // a socket error (LastError)
    Abandoned,  // the wait's request was given up (runtime/abandon.hpp)
  };
  // Appends what has arrived, at most `most` bytes (at least one, at most
  // kReadLimit), waiting at most the receive time-out, and no longer once
  // the thread's current request is given up.
  ReadResult Read(std::string& into, size_t most = kReadLimit);
  // Appends what has arrived, at most `most` bytes, without waiting;
  // TimedOut when nothing has.
  ReadResult ReadAvailable(std::string& into, size_t most = kReadLimit);
  // Reads what has arrived into `into`, at most `room` bytes (and kReadLimit),
  // without waiting: `got` says how many. For room made once and filled by
  // many reads, where a string grown for each read would zero it first.
  ReadResult ReadAvailable(char* into, size_t room, size_t& got);
  // Runs `readAvailable`, a read without waiting, until it is no longer
  // TimedOut, waiting for data in between as Read does. Where it reads to is
  // asked again after every wait: a handler the wait runs may change it.
  ReadResult Read(const std::function<ReadResult()>& readAvailable);

  // What has arrived since the last read, looked at without waiting or
  // taking anything: nothing, bytes, or the peer's end of the connection (or
  // its failure), whatever came before it. Nothing when not connected.
  enum class Arrived { Nothing, Bytes, End };
  Arrived Unread() const noexcept;

  // Never fails; the socket can connect again.
  void Close() noexcept;

private:
  ReadResult Fail(int error);

  std::string host_;
  int32_t port_ = 0;
  int32_t connectTimeout_ = 10;
  int32_t sendTimeout_ = 15;
  int32_t receiveTimeout_ = 30;
  int fd_ = -1;
  int32_t lastError_ = 0;
};

// The Winsock number of a system error number (errno), 10022 for one it has
// no counterpart for.
int32_t WinsockErrorOf(int error) noexcept;

}  // namespace markupworks
