// Connection settings against the stand-in on loopback, the install folder
// and the destination folders used.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dataserver/server.hpp"
#include "dataserver/test_support.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;
using markupworks::GXMLProc;
using testing::InFreshThread;

std::shared_ptr<storekit::CConnection> Connection(std::string_view host, uint16_t port, std::string_view user,
                                                  std::string_view password, std::string_view destPath = "/tmp/d") {
  return testing::TestConnection(host, port, user, password, destPath);
}

// Counts the login requests in the server's journal. The count runs from the server's start, so
// the expected numbers in a test add up from step to step.
size_t Logins(dataserver::Server& server) {
  const std::vector<std::string> requests = server.Requests();
  return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const std::string& request) {
    return request.find("<LOGIN") != std::string::npos;
  }));
}

// Two servers with equal options let a test change the port alone, and the script adds a second
// user so that it can change the user alone. The journal is switched on because Logins reads it.
class ConnectionSettings : public ::testing::Test {
protected:
  ConnectionSettings() {
    const std::filesystem::path script = prefix_.Path() / "other_user.sql";
    std::ofstream(script) << "INSERT INTO DS_USERS (USER_NAME, PASSWORD) VALUES ('other', 'other');\n";
    dataserver::ServerOptions options = dataserver::testing::DemoOptions();
    options.scripts.push_back(script);
    options.journal = true;
    first_ = std::make_unique<dataserver::testing::TestServer>(options);
    second_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  // Declared before the servers and so destroyed after them: the script they are given lies in
  // this folder.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> first_;
  std::unique_ptr<dataserver::testing::TestServer> second_;
};

using testing::WithEngineThread;

TEST_F(ConnectionSettings, LogsInOncePerHostPortAndUser) {
  WithEngineThread([&](std::vector<std::string>& events) {
    // SetConnection records folders only when the collection exists, so the test has to make it
    // first.
    g_DestinationPaths() = std::make_shared<DestinationPaths>();
    const uint16_t port = first_->Port();
    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", port, "demo", "demo", "/tmp/a")));
    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", port, "demo", "demo", "/tmp/b")));
    EXPECT_EQ(Logins(first_->server()), 1u);
    // The second call was served from the remembered login and returned before the recording, so
    // "/tmp/b" is missing.
    ASSERT_EQ(g_DestinationPaths()->Count(), 1) << "the unchanged connection records no folder";
    EXPECT_EQ(*g_DestinationPaths()->Item(1), "/tmp/a");

    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", port, "other", "other", "/tmp/c")));
    EXPECT_EQ(Logins(first_->server()), 2u) << "another user";
    // Host and user equal those of the call before, so only the port can cause this login.
    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", second_->Port(), "other", "other", "/tmp/c")));
    EXPECT_EQ(Logins(second_->server()), 1u) << "the same host, another port";
    EXPECT_TRUE(SetConnection(Connection("localhost", port, "demo", "demo")));
    EXPECT_TRUE(SetConnection(Connection("LocalHost", port, "demo", "demo")));
    // Two earlier logins, one for "localhost" and one for "LocalHost" make four. The change of
    // port in between was counted by the second server.
    EXPECT_EQ(Logins(first_->server()), 4u) << "a host differing in letter case is another host";
    // "/tmp/a", "/tmp/c" and the default "/tmp/d". The last two were each used by two logins and
    // are held once.
    EXPECT_EQ(g_DestinationPaths()->Count(), 3);

    // The connection serves queries.
    const auto rows = OpenRecordset("SELECT 1 FROM DUAL");
    EXPECT_EQ(rows->RowCount(), 1);
    EXPECT_TRUE(events.empty());
  });
}

TEST_F(ConnectionSettings, ARefusedLoginIsOneCriticalErrorPerAttempt) {
  WithEngineThread([&](std::vector<std::string>& events) {
    const uint16_t port = first_->Port();
    EXPECT_FALSE(SetConnection(Connection("127.0.0.1", port, "demo", "wrong")));
    EXPECT_FALSE(SetConnection(Connection("127.0.0.1", port, "demo", "wrong")));
    // Had the first refusal left its host, port and user remembered, the second call would have
    // answered true without asking the server.
    EXPECT_EQ(Logins(first_->server()), 2u) << "a failed attempt leaves nothing cached";
    ASSERT_EQ(events.size(), 2u);
    for (const std::string& text : events) {
      EXPECT_TRUE(text.starts_with("Error: -2147195492 - Connection Error: Could not connect to the Data Server "
                                   "127.0.0.1\r\nInternal Object Error: 26012\r\n"))
          << text;
      EXPECT_TRUE(text.ends_with("Module: Global\r\nRoutine: SetConnection")) << text;
    }
    // A port that is no number: the conversion error, reported the same way.
    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", port, "demo", "demo")));
    events.clear();
    auto bad = Connection("127.0.0.1", port, "demo", "demo");
    // The changed port no longer matches the remembered login, so the call goes past the early
    // return and fails when "x" is converted to a number.
    bad->Profile()->RemotePort("x");
    EXPECT_FALSE(SetConnection(bad));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("Error: 13 - ")) << events[0];
    // These are the settings that worked before the bad port. The failure cleared that login too,
    // so this call has to log in again.
    EXPECT_TRUE(SetConnection(Connection("127.0.0.1", port, "demo", "demo"))) << "and the next call tries again";
  });
}

TEST(InstalledPath, WebFolderFirstThenTheRegistry) {
  runtime::testing::TempPrefix prefix;
  // Web mode belongs to the thread and starts as false, so a fresh thread begins with the registry
  // branch whatever other tests have set.
  InFreshThread([] {
    auto store = runtime::RegistryStore::Current();
    const auto setup = store->CreateKey("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo\\Setup");
    // The key exists but holds no AppRootFolder yet, so the empty default is the answer.
    EXPECT_EQ(InstalledPath(), "") << "no value";
    store->SetValue(setup, "AppRootFolder", "D:\\Nerimo");
    EXPECT_EQ(InstalledPath(), "D:\\Nerimo");

    // Makes sure that the parent folder is missing, or the check below could not show that
    // InstalledPath makes it.
    ASSERT_FALSE(std::filesystem::exists(testing::WebInstallFolder().parent_path()));
    WebMode(true);
    // The registry still holds "D:\\Nerimo" here, which shows that web mode is looked at first.
    EXPECT_EQ(InstalledPath(), "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz") << "whatever the registry says";
    EXPECT_TRUE(std::filesystem::is_directory(testing::WebInstallFolder())) << "made with the folders above it";
    testing::EndEngine();
  });
}

}  // namespace
}  // namespace webfetchwork

namespace webfetchwork {
namespace {

// The second column is the text expected back. "000" keeps one zero, the tab shows that only
// blanks are trimmed, and the eleven-digit id shows that no conversion to a 32-bit number takes
// place.
TEST(WholeNumberId, DigitsWithBlanksAroundAreTheOnlyIds) {
  const struct {
    const char* id;
    const char* read;  // nullptr: refused with 13
  } cases[] = {{"12", "12"},   {" 12 ", "12"}, {"012", "12"},   {"000", "0"},      {"0", "0"},
               {"", nullptr},  {"  ", nullptr}, {"-1", nullptr}, {"+1", nullptr},   {"1 2", nullptr},
               {"1.0", nullptr}, {"\t1", nullptr}, {"1)", nullptr}, {"99999999999", "99999999999"}};
  for (const auto& c : cases) {
    if (c.read) {
      EXPECT_EQ(WholeNumberId(c.id), c.read) << c.id;
      // Accepted ids are done here; the rest of the loop body is for ids that have to be refused.
      continue;
    }
    try {
      WholeNumberId(c.id);
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the remaining cases.
      ADD_FAILURE() << "accepted: '" << c.id << "'";
    } catch (const runtime::ComError& error) {
      EXPECT_EQ(error.Number(), runtime::errTypeMismatch) << c.id;
    }
  }
}

}  // namespace
}  // namespace webfetchwork
