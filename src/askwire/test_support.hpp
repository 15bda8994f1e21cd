// Helpers of this library's tests (included by *_test.cpp only): the
// stand-in on loopback with the demo fixture and its request journal, and
// the thread's transport logged in to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/test_support.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_password.hpp"

namespace askwire::testing {

using markupworks::GXMLProc;

inline dataserver::ServerOptions JournalledOptions() {
  dataserver::ServerOptions options = dataserver::testing::DemoOptions();
  options.journal = true;
  return options;
}

// A stand-in with the journal on; the thread's transport logs in to it (and
// lets go of its connection at the end). The journal starts after the login.
class StandIn {
public:
  explicit StandIn(dataserver::ServerOptions options = JournalledOptions()) : server_(std::move(options)) {
    markupworks::testing::RegisterTransportErrors();
    GXMLProc.InitializeSocket();
    GXMLProc.ResolveINETAddress("127.0.0.1", server_.Port());
    if (!GXMLProc.LoginToDataServer("demo", toolbase::MUtility::EncryptUserPassword("demo"))) {
      ADD_FAILURE() << "the demo login was refused";
    }
    server_.server().ClearRequests();
  }
  ~StandIn() {
    GXMLProc.InitializeSocket();
    EXPECT_FALSE(toolbase::GUtility.IsConnectionBusy());
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  dataserver::Server& server() { return server_.server(); }
  uint16_t Port() const { return server_.Port(); }
  std::vector<std::string> Requests() { return server().Requests(); }
  // The one request the server received since the last ClearRequests.
  std::string OnlyRequest() {
    const std::vector<std::string> requests = Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? std::string() : requests.back();
  }
  void ClearRequests() { server().ClearRequests(); }

private:
  dataserver::testing::TestServer server_;
};

}  // namespace askwire::testing

#include <filesystem>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace askwire::testing {

// The thread's message handler writing every severity, sent data included,
// to Test.log in a folder of a private prefix; read the log once the thread
// that logged has ended (its end hands the records to the writer).
class LoggingThread {
public:
  LoggingThread() { std::filesystem::create_directories(folder_); }

  // Call on the logging thread, before anything logs.
  void StartLogging() const {
    const auto handler = noticedesk::GMsgHandler.GetMsgHandler();
    handler->LogDir(folder_.string());
    handler->LogBaseName("Test");
    handler->LogSeverity(noticedesk::msghSeverityDiagnostic);
    handler->WriteLogFlag(true);
    handler->EnableSentLogging(true);
  }
  std::vector<std::string> Messages() const { return noticedesk::testing::FullRecordMessages(folder_ / "Test.log"); }
  // The messages that begin with `prefix`.
  std::vector<std::string> MessagesStartingWith(std::string_view prefix) const {
    std::vector<std::string> found;
    for (std::string& message : Messages()) {
      if (message.starts_with(prefix)) found.push_back(std::move(message));
    }
    return found;
  }

private:
  runtime::testing::TempPrefix prefix_;
  std::filesystem::path folder_ = prefix_.Path() / "logs";
};

}  // namespace askwire::testing
