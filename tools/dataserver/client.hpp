// A plain client of the data server's wire protocol over one TCP connection:
// raw bytes, frames and whole exchanges, every wait bounded by a time-out.
// Tests speak to the stand-in through it, our demo command logs in and
// queries with it, and the stand-in forwards remote requests with it.
//
//   Client client("127.0.0.1", port);
//   if (!client.Login("demo", "secret")) ...
//   std::string answer = client.Exchange(request);  // inflated; type 0 raises
//
// Failures raise runtime::ComError 57 (device I/O) with a description that
// says what happened: refused, timed out, closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataserver/frame.hpp"

namespace dataserver {

class Client {
public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout kDefaultTimeout{10000};

  // `cancelFd`, when given, ends every wait of the client with an error as
  // soon as it is readable (the stand-in's stop signal, when it forwards).
  Client(std::string_view host, uint16_t port, Timeout timeout = kDefaultTimeout, int cancelFd = -1);
  ~Client();
  Client(Client&& other) noexcept;
  Client& operator=(Client&&) = delete;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Send(std::string_view bytes);
  void SendRequest(std::string_view payload);  // as one type 2 frame

  // The next frame as it arrived (a type 5 payload still compressed).
  Frame ReadFrame(Timeout timeout = kDefaultTimeout);
  // Whatever arrives until `count` bytes are in, the server closes or the
  // time-out passes; bytes already read past the last frame come first.
  std::string ReadBytes(size_t count, Timeout timeout);
  // True when the server closes the connection within the time-out; what
  // arrives before is dropped.
  bool WaitClosed(Timeout timeout);

  // A request and its answer text: types 1, 4 and 19 as they are, type 5
  // inflated, type 0 and any other raised.
  std::string Exchange(std::string_view request, Timeout timeout = kDefaultTimeout);
  // The LOGIN request with the password scrambled as the system does; false
  // when the server refuses the login.
  bool Login(std::string_view user, std::string_view password, Timeout timeout = kDefaultTimeout);

  void Close();

private:
  // Reads what is there within the deadline into `into`; false at the end of
  // the stream.
  bool ReadSome(std::string& into, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  int cancelFd_ = -1;
  FrameReader reader_;
};

// A DB request for one SQL text, as the system's query object writes it
// (values separated by "|", "]]>" in the SQL split across CDATA sections).
std::string SqlRequest(std::string_view sql);

}  // namespace dataserver
