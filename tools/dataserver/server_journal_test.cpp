// The request journal: what the stand-in received, as it received it, which
// of those its answer has gone out for, and which its client hung up on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/com_error.hpp"

namespace dataserver {
namespace {

using testing::TestServer;

ServerOptions Journalled() {
  ServerOptions options = testing::DemoOptions();
  options.journal = true;
  return options;
}

TEST(ServerJournal, KeepsTheRequestsOfEveryConnectionInArrivalOrder) {
  TestServer server(Journalled());
  Client first = server.LoggedIn();
  Client second = server.LoggedIn();
  first.Exchange(SqlRequest("SELECT 1 FROM DUAL"));
  second.Exchange(SqlRequest("SELECT 2 FROM DUAL"));
  first.Exchange(SqlRequest("SELECT * FROM NOTHING"));

  const std::vector<std::string> requests = server.server().Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_NE(requests[0].find("<LOGIN"), std::string::npos);
  EXPECT_NE(requests[1].find("<LOGIN"), std::string::npos);
  EXPECT_EQ(requests[2], SqlRequest("SELECT 1 FROM DUAL"));
  EXPECT_EQ(requests[3], SqlRequest("SELECT 2 FROM DUAL"));
  EXPECT_EQ(requests[4], SqlRequest("SELECT * FROM NOTHING")) << "failed requests are kept too";

  server.server().ClearRequests();
  EXPECT_TRUE(server.server().Requests().empty());
  first.Exchange(SqlRequest("SELECT 3 FROM DUAL"));
  EXPECT_EQ(server.server().Requests(), std::vector<std::string>{SqlRequest("SELECT 3 FROM DUAL")});
}

// A test waits for this, not for a guessed time, to know a delayed answer
// has gone: it shows once the delay is over, and never for a request left
// unanswered or answered in part.
TEST(ServerJournal, KeepsARequestAsAnsweredOnlyOnceItsWholeAnswerGoesOut) {
  using namespace std::chrono_literals;
  TestServer server(Journalled());
  server.server().SetFaults({ParseFault("delay=400@SELECT 2"), ParseFault("no-answer@SELECT 3"),
                             ParseFault("close-mid-frame@SELECT 4")});
  Client client = server.LoggedIn();
  server.server().ClearRequests();
  client.SendRequest(SqlRequest("SELECT 2 FROM DUAL"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.server().Requests().empty()) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_TRUE(server.server().Answered().empty()) << "the answer is still held back";
  client.ReadFrame();
  EXPECT_EQ(server.server().Answered(), std::vector<std::string>{SqlRequest("SELECT 2 FROM DUAL")});

  client.SendRequest(SqlRequest("SELECT 3 FROM DUAL"));
  EXPECT_THROW(client.ReadFrame(300ms), runtime::ComError);
  Client cut = server.LoggedIn();
  cut.SendRequest(SqlRequest("SELECT 4 FROM DUAL"));
  EXPECT_TRUE(cut.WaitClosed(10s));
  EXPECT_NE(client.Exchange(SqlRequest("SELECT 5 FROM DUAL")).find("<RESPONSE"), std::string::npos);
  const std::vector<std::string> answered = server.server().Answered();
  ASSERT_FALSE(answered.empty());
  EXPECT_EQ(answered.back(), SqlRequest("SELECT 5 FROM DUAL"));
  for (const std::string& request : answered) {
    EXPECT_EQ(request.find("SELECT 3"), std::string::npos) << "never answered";
    EXPECT_EQ(request.find("SELECT 4"), std::string::npos) << "answered in part";
  }
  server.server().ClearRequests();
  EXPECT_TRUE(server.server().Answered().empty());
}

// A client gone while its answer is held back: the stand-in ends the
// connection at once, and the journal says so, so a test knows the client
// closed it.
TEST(ServerJournal, KeepsARequestWhoseClientHungUpDuringItsDelayAndClosesAtOnce) {
  using namespace std::chrono_literals;
  TestServer server(Journalled());
  server.server().SetFaults({ParseFault("delay=60000@SELECT 2")});
  Client client = server.LoggedIn();
  Client other = server.LoggedIn();
  server.server().ClearRequests();
  client.SendRequest(SqlRequest("SELECT 2 FROM DUAL"));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.server().Requests().empty()) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  client.Close();
  while (server.server().HungUpOn().empty()) ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(server.server().HungUpOn(), std::vector<std::string>{SqlRequest("SELECT 2 FROM DUAL")});
  EXPECT_TRUE(server.server().Answered().empty());
  // The other connections go on.
  EXPECT_NE(other.Exchange(SqlRequest("SELECT 3 FROM DUAL")).find("<RESPONSE"), std::string::npos);
  server.server().ClearRequests();
  EXPECT_TRUE(server.server().HungUpOn().empty());
}

TEST(ServerJournal, KeepsTheLastThousandOnly) {
  TestServer server(Journalled());
  Client client = server.LoggedIn();
  for (int i = 1; i <= 1001; ++i) client.Exchange(SqlRequest("SELECT " + std::to_string(i) + " FROM DUAL"));
  const std::vector<std::string> requests = server.server().Requests();
  ASSERT_EQ(requests.size(), 1000u);
  EXPECT_EQ(requests.front(), SqlRequest("SELECT 2 FROM DUAL")) << "the login and the first query have gone";
  EXPECT_EQ(requests.back(), SqlRequest("SELECT 1001 FROM DUAL"));
}

TEST(ServerJournal, IsEmptyWithoutTheOption) {
  TestServer server;
  Client client = server.LoggedIn();
  client.Exchange(SqlRequest("SELECT 1 FROM DUAL"));
  EXPECT_TRUE(server.server().Requests().empty());
}

}  // namespace
}  // namespace dataserver
