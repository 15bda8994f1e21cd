// The writer program itself, reached as its clients reach it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/raw_connection.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace noteledger {
namespace {

using runtime::Variant;
using runtime::ipc::Json;

// Each call makes a separate client. The options name both the service to reach and the program
// that provides it, so the first client can start the writer and later ones join it.
std::shared_ptr<runtime::ipc::Client> Connect() {
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  return std::make_shared<runtime::ipc::Client>(options);
}

TEST(NoteledgerProgramTest, ClientsShareWritersUntilTheLastLeavesAndThenStartAfresh) {
  runtime::testing::TempPrefix prefix;
  const std::string folder = (prefix.Path() / "logs").string();
  pid_t firstServer = 0;
  {
    // The enclosing block sets the lifetime of the clients. The remote objects share ownership of
    // them, so they have to go out of scope here too before the program loses its last client.
    auto first = Connect();
    auto second = Connect();
    firstServer = static_cast<pid_t>(first->ServerProcessId());
    EXPECT_EQ(second->ServerProcessId(), firstServer);

    EXPECT_EQ(first->Call("GMsgLogger", "GetMessageLogger", {3}), nullptr);
    EXPECT_EQ(first->Call("GMsgLogger", "GetMessageLogger", {-1}), nullptr);
    const Json name = first->Call("GMsgLogger", "GetMessageLogger", {2});
    ASSERT_EQ(name, "CMsgLogger.2");
    EXPECT_EQ(second->Call("GMsgLogger", "GetMessageLogger", {2}), name);

    // Two objects on two connections carry the same name. What is set through one is read through
    // the other, which works only if both reach the same writer in the program.
    auto writer = std::make_shared<runtime::ipc::RemoteObject>(first, name.get<std::string>());
    auto sameWriter = std::make_shared<runtime::ipc::RemoteObject>(second, name.get<std::string>());
    runtime::CallByName(writer, "LogDir", {Variant(folder)});
    runtime::CallByName(writer, "MaxLogs", {Variant(int16_t{5})});
    runtime::CallByName(sameWriter, "Initialize");
    EXPECT_EQ(runtime::CallByName(sameWriter, "LogFile"), Variant(folder + "\\MsgLog.log"));
    // The limit was sent as a 16-bit number and comes back as a 32-bit one, because JSON carries
    // the value without its width.
    EXPECT_EQ(runtime::CallByName(sameWriter, "MaxLogs"), Variant(int32_t{5}));
  }
  // The old program must be gone before the next client connects, or that client could join it and
  // find the old settings.
  ASSERT_TRUE(runtime::testing::EndsWithin(firstServer, std::chrono::seconds(10)));

  auto next = Connect();
  EXPECT_NE(next->ServerProcessId(), firstServer);
  // Settings live only in the memory of the program, so a new one begins with the defaults again.
  EXPECT_EQ(next->Call("CMsgLogger.2", "LogDir", Json::array()), "c:\\");
  EXPECT_EQ(next->Call("CMsgLogger.2", "LogFile", Json::array()), "");
  EXPECT_EQ(next->Call("CMsgLogger.2", "MaxLogs", Json::array()), 3);
}

TEST(NoteledgerProgramTest, ClientsThatNeverReadTheirAnswersHoldUpNoOtherClient) {
  runtime::testing::TempPrefix prefix;
  const auto logs = prefix.Path() / "logs";
  std::filesystem::create_directories(logs);
  // This client gets the program running before the raw connections open its socket, and keeps it
  // running until the end of the test.
  auto starter = Connect();
  const auto server = static_cast<pid_t>(starter->ServerProcessId());

  // Far more calls than the answers a connection holds unread.
  std::string calls;
  // The batch is built once and sent on every silent connection; each call in it asks for an
  // answer that nobody will read.
  for (int id = 1; id <= 3000; ++id) {
    calls += runtime::testing::RawConnection::Frame(
        Json{{"id", id}, {"object", "GMsgLogger"}, {"member", "GetMessageLogger"}, {"args", {0}}}.dump());
  }
  std::vector<std::unique_ptr<runtime::testing::RawConnection>> silent;
  for (int i = 0; i < 8; ++i) {
    silent.push_back(std::make_unique<runtime::testing::RawConnection>(runtime::ipc::SocketPath("noteledger")));
    silent.back()->SendWhatFits(calls);
  }

  // Within the normal call deadline, which one stalled client after another
  // would use up.
  auto other = Connect();
  EXPECT_EQ(other->Call("CMsgLogger.1", "LogDir", {logs.string()}), nullptr);
  EXPECT_EQ(other->Call("CMsgLogger.1", "WriteToLog", {"through", true}), nullptr);
  EXPECT_EQ(other->Call("CMsgLogger.1", "LogFile", Json::array()), logs.string() + "\\MsgLog.log");
  // The null answer to WriteToLog does not show whether the record was written, so the file is
  // checked as well.
  EXPECT_NE(runtime::testing::ReadFile(logs / "MsgLog.log").find("through"), std::string::npos);

  // The silent clients, once gone, do not keep the writer alive.
  silent.clear();
  // With the silent connections closed, these two are the last clients, and the program has to end
  // once both are released.
  other.reset();
  starter.reset();
  EXPECT_TRUE(runtime::testing::EndsWithin(server, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace noteledger
