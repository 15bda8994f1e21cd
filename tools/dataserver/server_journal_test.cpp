// The request journal: what the stand-in received, as it received it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataserver/client.hpp"
#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"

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
