// Helpers of the message library's tests: each test runs its handler on a
// thread of its own (all of a thread's library state ends with the thread,
// its connection to the writer program too), in a private prefix, and reads
// back the records the writer program wrote: straight from the file, as a
// record is there once its logging call has returned.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/ipc.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace noticedesk::testing {

using runtime::testing::InFreshThread;
using runtime::testing::ReadFile;

// The messages of a log of full records (date line, message, empty line).
inline std::vector<std::string> FullRecordMessages(const std::filesystem::path& path) {
  const std::string text = ReadFile(path);
  std::vector<std::string> messages;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n\r\n", start)) != std::string::npos; start = end + 4) {
    const size_t afterDate = text.find("\r\n", start) + 2;
    messages.push_back(text.substr(afterDate, end - afterDate));
  }
  return messages;
}

// The running writer program's process, asked on a connection of the test's
// own: a handler's connection gives up on the program after the one second
// a logging call may wait, which a loaded machine's program can take to
// answer. Starts no program.
inline pid_t WriterProcessId() {
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  return static_cast<pid_t>(runtime::ipc::Client(std::move(options)).ServerProcessId());
}

class HandlerTest : public ::testing::Test {
protected:
  HandlerTest() { std::filesystem::create_directories(logDir_); }

  // The thread's handler, logging to Test.log in the test's folder.
  std::shared_ptr<CMsgHandler> LoggingHandler(int32_t msglType = msglMainApp) const {
    auto handler = GMsgHandler.GetMsgHandler(msglType);
    handler->LogDir(logDir_.string());
    handler->LogBaseName("Test");
    return handler;
  }

  std::filesystem::path Log() const { return logDir_ / "Test.log"; }
  std::vector<std::string> Logged() const { return FullRecordMessages(Log()); }

  runtime::testing::TempPrefix prefix_;
  std::filesystem::path logDir_ = prefix_.Path() / "logs";
};

}  // namespace noticedesk::testing
