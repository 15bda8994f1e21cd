// Helpers of this library's tests (included by *_test.cpp only): the
// workbook logger's world of Bookforge's tests, and the stand-in data server
// with jobs whose tasks failed, its request journal on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "bookforge/test_support.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/data_server_frame.hpp"
#include "storekit/test_support.hpp"
#include "toolbase/mutility_password.hpp"

namespace bookkit::testing {

using bookforge::testing::kSetupKey;
using bookforge::testing::kStatusSettingsKey;
using bookforge::testing::LogWorld;
using bookforge::testing::RemoveValue;
using bookforge::testing::SetValue;
using storekit::testing::ScriptedBoxes;

// Job 17: one task done, one failed, one still running. Job 18: one failed
// task without a status message. Job 19: every task done.
inline constexpr std::string_view kJobs = R"sql(
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, STATUS_CODE, STATUS_MESSAGE) VALUES
  (17, 'Busy hour reports', 'demo', 1002, 'Running'),
  (18, 'Night reports', 'demo', 5, 'Job Group download failed'),
  (19, 'Morning reports', 'demo', 4, 'Job Group download done');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORT_NAME, REPORT_TYPE, REPORTKIND, STATUS_CODE, STATUS_MESSAGE) VALUES
  (1701, 17, 'Cell traffic', 'TRAFFIC', 'X', 4, 'Done'),
  (1702, 17, 'Dropped calls', 'TRAFFIC', 'X', 5, 'Failed: no data for the period'),
  (1703, 17, 'Handover summary', 'TRAFFIC', 'X', 1002, 'Running'),
  (1801, 18, 'Top users', 'UDR', 'X', 5, NULL),
  (1901, 19, 'Cell map', 'TRAFFIC', 'X', 4, 'Done'),
  (1902, 19, 'Entity list', 'TRAFFIC', 'X', 4, 'Done');
)sql";

// The stand-in with the demo fixture and the jobs above, its journal on and
// a refused login answered at once.
class JobsServer {
public:
  JobsServer() : server_(Options(fixture_)) {}

  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests() { return server_.server().Requests(); }
  void ClearRequests() { server_.server().ClearRequests(); }
  void SetFaults(std::vector<dataserver::Fault> faults) { server_.server().SetFaults(std::move(faults)); }

private:
  static dataserver::ServerOptions Options(const storekit::testing::FixtureScript& fixture) {
    dataserver::ServerOptions options = fixture.Options();
    options.loginFailureDelay = std::chrono::milliseconds(0);
    return options;
  }

  storekit::testing::FixtureScript fixture_{kJobs};
  dataserver::testing::TestServer server_;
};

// The login request the transport sends for a plain password.
inline std::string Login(std::string_view user, std::string_view password) {
  return markupworks::LoginRequest(user, toolbase::MUtility::EncryptUserPassword(password));
}

}  // namespace bookkit::testing
