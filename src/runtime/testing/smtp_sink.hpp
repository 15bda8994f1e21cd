// A real SMTP server for tests: smtp_sink.py (Python's aiosmtpd, run with
// Debian's /usr/bin/python3) on 127.0.0.1 and a free port, started as a child
// process and stopped by its process id. What it accepted is read back after
// Python's own e-mail parser has looked at it: envelope, headers, body text
// and each attachment decoded, so a test checks the message as a mail reader
// would see it.
//
//   runtime::testing::SmtpSink sink({.refuse = {"nobody@example.org"}});
//   ... send to 127.0.0.1:sink.Port() and wait for the outcome ...
//   const std::vector<runtime::testing::SinkMessage> got = sink.Messages();
//
// A message is readable as soon as the server has answered its data, so a
// test that saw the client's completion finds it at once. The constructor
// waits at most 20 s for the server's port and throws std::runtime_error
// without it. Uses no GoogleTest, so a benchmark can use it too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace runtime::testing {

struct SmtpSinkOptions {
  std::vector<std::string> refuse{};  // recipients answered with 550
  std::string authUser{};             // when set, AUTH (without TLS) is required
  std::string authPassword{};
  bool hangUpAfterData = false;  // closes the connection after the data, with no reply
  bool discard = false;          // accepts messages and stores none
};

struct SinkAttachment {
  std::string filename;  // as the parser decoded it
  std::string contentType;
  std::string data;  // decoded bytes
};

struct SinkMessage {
  std::string mailFrom;
  std::vector<std::string> recipients;  // the envelope's, in order
  std::string authLogin;                // empty without AUTH
  std::vector<std::pair<std::string, std::string>> headers;  // decoded, in order
  std::string rawHeaders;  // the header block as received
  std::string contentType;
  std::string body;  // the decoded text of the text/plain part
  std::vector<SinkAttachment> attachments;
  std::vector<std::string> defects;  // what the parser found wrong
  int64_t longestLine = 0;           // bytes, without the CR LF
  bool bareLineBreak = false;        // a CR or LF outside a CR LF pair
  bool eightBitHeader = false;
  std::string raw;

  // The decoded values of every header of that name (case ignored).
  std::vector<std::string> Header(std::string_view name) const;
};

class SmtpSink {
public:
  explicit SmtpSink(SmtpSinkOptions options = {});
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  uint16_t Port() const { return port_; }
  // The messages stored so far, in the order they arrived.
  std::vector<SinkMessage> Messages() const;
  int MessageCount() const;
  // What the server wrote on its standard error (for a failure's message).
  std::string ServerLog() const;

private:
  void Stop() noexcept;

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int pidFd_ = -1;
  int input_ = -1;   // the server's standard input: closing it ends the server
  int output_ = -1;  // its standard output, where it prints the port
  uint16_t port_ = 0;
};

}  // namespace runtime::testing
