/*
 * Calls Dispatch in the test's own process, without a server, on a private table and a virtual
 * clock. The tests set state through calls by name and check it through further calls, the table
 * itself or the log file.
 */
#include "noteledger/dispatch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace noteledger {
namespace {

using runtime::ipc::Json;

class DispatchTest : public ::testing::Test {
protected:
  // Without arguments the call carries an empty array, which reads a property.
  Json Call(std::string_view object, std::string_view member, const Json& args = Json::array()) {
    return Dispatch(table_, object, member, args);
  }

  runtime::testing::TempPrefix prefix_;
  // The clock comes before the table, whose writers keep reading it.
  runtime::VirtualClock clock_;
  WriterTable table_{clock_};
};

TEST_F(DispatchTest, GetMessageLoggerNamesTheWriterOfATypeOrNothing) {
  // A braced list becomes a JSON array, so {0} is the argument list [0].
  EXPECT_EQ(Call("GMsgLogger", "GetMessageLogger", {0}), "CMsgLogger.0");
  EXPECT_EQ(Call("gmsglogger", "getmessagelogger", {2}), "CMsgLogger.2");
  EXPECT_EQ(Call("GMsgLogger", "GetMessageLogger", {"1"}), "CMsgLogger.1");
  EXPECT_EQ(Call("GMsgLogger", "GetMessageLogger", {3}), nullptr);
  EXPECT_EQ(Call("GMsgLogger", "GetMessageLogger", {-1}), nullptr);
}

TEST_F(DispatchTest, PropertiesGetAndLetOnTheSharedWriter) {
  EXPECT_EQ(Call("CMsgLogger.2", "LogDir"), "c:\\");
  EXPECT_EQ(Call("CMsgLogger.2", "LogDir", {(prefix_.Path() / "logs").string()}), nullptr);
  EXPECT_EQ(Call("CMsgLogger.2", "LogBaseName", {"Status"}), nullptr);
  EXPECT_EQ(Call("CMsgLogger.2", "MaxLogs", {"7"}), nullptr);
  EXPECT_EQ(Call("CMsgLogger.2", "LogFile"), "");
  // The folder does not exist yet, and Initialize needs only its name to fix the path.
  EXPECT_EQ(Call("CMsgLogger.2", "Initialize"), nullptr);

  // Taking the writer from the table shows that the calls by name changed the shared object and
  // not a copy.
  const auto writer = table_.GetMessageLogger(2);
  EXPECT_EQ(writer->LogFile(), (prefix_.Path() / "logs").string() + "\\Status.log");
  EXPECT_EQ(Call("cmsglogger.2", "logfile"), writer->LogFile());
  EXPECT_EQ(Call("CMsgLogger.2", "MaxLogs"), 7);
  // Another type has its own writer, so the settings made on type 2 do not show here.
  EXPECT_EQ(Call("CMsgLogger.0", "LogBaseName"), "MsgLog");
}

TEST_F(DispatchTest, WriteToLogAppendsAndNeverFails) {
  // WriteToLog answers null whether or not a record was written, so only the file can prove
  // success, and it needs an existing folder.
  std::filesystem::create_directories(prefix_.Path() / "logs");
  Call("CMsgLogger.1", "LogDir", {(prefix_.Path() / "logs").string()});
  EXPECT_EQ(Call("CMsgLogger.1", "WriteToLog", {"one", true}), nullptr);
  // Both arguments are converted: 42 becomes the text "42" and 1 becomes True, which selects the
  // one-line form.
  EXPECT_EQ(Call("CMsgLogger.1", "WriteToLog", {42, 1}), nullptr);
  // No argument, a text that is an array, a flag that is no Boolean and one argument too many: the
  // file read below shows that none of them left a record.
  for (const Json& args : {Json::array(), Json{Json::array({1})}, Json{"a", "not a Boolean"}, Json{"a", true, 3}}) {
    EXPECT_EQ(Call("CMsgLogger.1", "WriteToLog", args), nullptr) << args.dump();
  }
  std::ifstream in(prefix_.Path() / "logs" / "MsgLog.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "2024-01-01 00:00:00 one\r\n2024-01-01 00:00:00 42\r\n");
}

TEST_F(DispatchTest, CallsThatCannotBeServedAreNumberedErrors) {
  struct Case {
    const char* object;
    const char* member;
    Json args;
    int32_t error;
  };
  // 40000 is beyond the 16-bit maximum of 32767. RotateLogs is a method of the writer but not
  // offered by name. Type 3 is an unknown object here, whereas asking GetMessageLogger for it
  // gives null.
  const Case cases[] = {
      {"GMsgLogger", "GetMessageLogger", {"two"}, runtime::errTypeMismatch},
      {"GMsgLogger", "GetMessageLogger", Json::array(), 450},
      {"GMsgLogger", "Shutdown", Json::array(), runtime::errMemberNotSupported},
      {"CMsgLogger.2", "MaxLogs", {40000}, runtime::errOverflow},
      {"CMsgLogger.2", "MaxLogs", {1, 2}, 450},
      {"CMsgLogger.2", "LogFile", {"x"}, 450},
      {"CMsgLogger.2", "RotateLogs", Json::array(), runtime::errMemberNotSupported},
      {"CMsgLogger.3", "LogDir", Json::array(), runtime::errObjectRequired},
      {"CMsgLogger.", "LogDir", Json::array(), runtime::errObjectRequired},
      {"Other", "LogDir", Json::array(), runtime::errObjectRequired},
      {"CMsgLogger.2", "LogDir", Json::object(), 450},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::testing::ErrorOf([&] { Call(c.object, c.member, c.args); }), c.error) << c.object << "." << c.member << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace noteledger
