// A report macro's task status on the data server: Init logs the thread's
// one data-server connection in, StatusMsg records a done task (or job) with
// its message through the procedure status.update_status.
//
//   bookkit::CStatus status;
//   status.Init("dataserver", 6444, "demo", "demo");    // plain password
//   status.StatusMsg("17", "", "Report built");         // the job's status
//
// The connection (host, port, time-outs, login) is the thread's, shared with
// everything else on it; destroying any CStatus closes it, and the next
// request connects and logs in again.
//
// Failures raise with the source "Bookkit.CStatus.<member>" and the caught
// description. A transport failure keeps the transport's own code as its
// number (29 for a refused login); any other failure keeps its own number.
// A failed Init leaves the socket closed.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/object.hpp"

namespace bookkit {

class CStatus : public runtime::Object {
public:
  CStatus() = default;
  ~CStatus() override;
  CStatus(const CStatus&) = delete;
  CStatus& operator=(const CStatus&) = delete;

  void Init(std::string_view sHostName, int32_t lHostPort, std::string_view sUser, std::string_view sPassword);
  // An empty sTaskID, like "NULL", sends a NULL task id. True once the
  // server took the call, or may have (its answer never came); a refusal or
  // a call that did not go out raises.
  bool StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sMsg);
};

// The transport set-up and login that CStatus.Init and the mail code share:
// the transport's error range registered (once per thread), host and port
// resolved, time-outs 60/30/30, login with the scrambled password. A failure
// closes the socket and raises the transport's code with `source`.
void LoginDataServer(std::string_view sHostName, int32_t lHostPort, std::string_view sUser,
                     std::string_view sPassword, std::string_view source);

}  // namespace bookkit
