// What one client connection of the stand-in holds, and how it answers one
// request: the logged-in user, the open transactions (in its Database) and
// the request counter that numbers the answers.
//
// Request kinds (root QUERY): Type="USER" (LOGIN), Type="DB" (SQL, a BEGIN
// block, TRANSACTION, PROCEDURE, BULKINSERT, RerunQuery, or forwarded to a
// remote server), Type="SYSTEM" ("download"), a stored request by Id, and the
// status gateways GATEWAY_STATUS and GATEWAY_GROUP_STATUS. PROTOCOL.md tells
// the forms. Anything the server cannot take is answered, never thrown: an
// ERROR answer, or a type 0 answer for a request it cannot read at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "dataserver/frame.hpp"

namespace dataserver {

class Database;

struct SessionOptions {
  std::filesystem::path spool;  // the folder "download" serves; empty: none
  bool forwarding = true;       // false: requests for a remote server are refused
  size_t maxSpoolFile = SIZE_MAX;  // a larger spool file is refused, not read
  size_t maxAnswer = SIZE_MAX;     // a longer answer becomes an ERROR answer
  int cancelFd = -1;               // readable: a forwarded request stops waiting
  bool serveEmptySpool = false;    // an empty file: an empty answer, not "Empty Spool File"
};

struct Answer {
  uint8_t type = kFrameAnswer;  // kFrameAnswer or kFrameFailure
  std::string payload;
};

class Session {
public:
  Session(std::unique_ptr<Database> database, SessionOptions options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // `refuseLogin`: a LOGIN is refused whatever its password (a fault switch).
  Answer Handle(std::string_view request, bool refuseLogin = false);

  bool LoggedIn() const noexcept { return !user_.empty(); }
  // The client has a transaction open (which holds back other writers).
  bool InTransaction() const noexcept;
  // Refused LOGIN requests so far.
  int64_t FailedLogins() const noexcept { return failedLogins_; }

private:
  class Request;

  std::unique_ptr<Database> db_;
  SessionOptions options_;
  std::string user_;
  int64_t counter_ = 0;
  int64_t failedLogins_ = 0;
};

}  // namespace dataserver
