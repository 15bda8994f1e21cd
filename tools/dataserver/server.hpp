// The stand-in data server: listens on TCP, gives every connection its own
// thread, session and database connection (so one connection's requests are
// answered in order, and its transaction is its own), and answers each
// request frame with exactly one answer frame, compressed above a size.
// Limits bound what any client can take (connections and their threads,
// memory, time, locks); each has a default fit for the demo and the tests.
//
//   ServerOptions options;
//   options.port = 0;                               // a free port
//   options.scripts = {schema, fixture};
//   Server server(options);
//   server.Start();                                 // ComError when it cannot
//   Client client("127.0.0.1", server.Port());
//
// Fault switches make it misbehave on purpose, for the clients' tests; each
// applies to the requests whose text contains its trigger (all when empty).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/frame.hpp"

namespace dataserver {

struct Fault {
  enum Kind {
    NoAnswer,       // read the request, never answer
    CloseMidFrame,  // send the header and half the payload, then close
    Split,          // send the answer in chunks of `value` bytes
    Trailing,       // `value` bytes more after the answer frame
    FrameType,      // the answer frame's type byte is `value`
    FrameLength,    // the answer frame's length field is `value`
    BadZlib,        // type 5 with a payload that is no zlib stream
    Refuse,         // refuse every connection (bound, not listening; at start)
    LoginFails,     // every LOGIN is refused
    Delay,          // wait `value` milliseconds before answering
    Drop,           // close the connection without handling the request
  };
  Kind kind = NoAnswer;
  int64_t value = 0;
  std::string trigger;
};

// "no-answer", "close-mid-frame", "split=N", "trailing=N", "frame-type=N",
// "frame-length=N", "bad-zlib", "refuse", "login-fails", "delay=MS",
// "drop", each optionally followed by "@" and a trigger text. Raises
// ComError 5 for anything else.
Fault ParseFault(std::string_view text);

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6444;  // 0: a free port
  // ":memory:" is a private database that goes when the server stops.
  std::filesystem::path database = ":memory:";
  // Run once at start, in order (the schema, then fixtures).
  std::vector<std::filesystem::path> scripts;
  std::filesystem::path spool;  // the folder "download" serves
  // An empty spool file is served as an empty wrapped answer instead of
  // "Empty Spool File" (a missing one still gets that).
  bool serveEmptySpool = false;
  size_t compressAbove = 16 * 1024;
  size_t maxPayload = kDefaultMaxPayload;
  // A frame that has begun must be complete within this time.
  std::chrono::milliseconds frameTimeout{30000};
  std::vector<Fault> faults;

  // Connections served at once; one more is answered "Too many
  // connections" and closed.
  size_t maxConnections = 64;
  // Until its login a connection may announce this many payload bytes.
  size_t maxLoginPayload = 64 * 1024;
  // A connection without a request for this long is closed: before its
  // login, and after it.
  std::chrono::milliseconds loginIdleTimeout{60000};
  std::chrono::milliseconds idleTimeout{30 * 60 * 1000};
  // A connection this long idle inside an open transaction is rolled back
  // and closed, so that other writers do not wait on it.
  std::chrono::milliseconds transactionIdleTimeout{5000};
  // A statement running longer is stopped (ORA-01013).
  std::chrono::milliseconds statementTimeout{60000};
  // An answer longer than this (its text, before compression) is an ERROR
  // answer instead; a larger spool file is refused without being read.
  size_t maxAnswer = 256u * 1024u * 1024u;
  size_t maxSpoolFile = 256u * 1024u * 1024u;
  // A refused login is answered this much later (the connection's own
  // thread waits; others are served meanwhile).
  std::chrono::milliseconds loginFailureDelay{500};
  // Requests naming another data server (RemoteHost) are forwarded only
  // when set; otherwise they get an ERROR answer.
  bool allowForward = false;
  // Packages and routines ("PKG", "PKG.NAME", "NAME") hidden from calls and
  // from user_arguments/user_objects, as on an older server.
  std::vector<std::string> omitted;
  // Time limits of 0 are off; a negative one is refused at Start.
  // Keep the texts of the requests received, for Server::Requests.
  bool journal = false;
};

class Server {
public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Checks the options, prepares the database, runs the scripts, binds and
  // starts serving.
  void Start();
  uint16_t Port() const noexcept;
  // Closes every connection (rolling back what they left open, stopping
  // the statements that run) and waits for their threads.
  void Stop();
  // Replaces the fault switches for the requests that follow (Refuse only
  // counts at Start).
  void SetFaults(std::vector<Fault> faults);
  // With ServerOptions::journal: the texts of the last 1000 requests
  // received, on every connection, in the order they arrived (else none).
  std::vector<std::string> Requests() const;
  // The same for the requests whose whole answer is going out, kept just
  // before it is sent (after a delay fault; never for one left unanswered).
  std::vector<std::string> Answered() const;
  // The same for the requests whose client hung up while a delay fault held
  // their answer back: the connection is closed then, the answer never sent.
  std::vector<std::string> HungUpOn() const;
  // Empties the three.
  void ClearRequests();

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dataserver
