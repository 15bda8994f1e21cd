// Connection objects made from a profile and copied: what is copied, what
// keeps its default, and that a copy is independent.
#include "storekit/cconnection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime/testing/errors.hpp"
#include "storekit/gdbutil.hpp"

namespace storekit {

namespace {

using toolbase::CProfile;

// The values differ from field to field so that a swapped pair shows up in the compared text. The
// send time-out "abc" is no number on purpose: it must be carried over as text.
std::shared_ptr<CProfile> Profile(std::string_view host, std::string_view timeout, bool autoRotate) {
  auto profile = std::make_shared<CProfile>();
  profile->InitFields(true, "Main", host, "6444", timeout, "abc", "30", "demo", "secret", autoRotate);
  return profile;
}

// The profile fields a connection keeps, in one text.
std::string Fields(const CProfile& p) {
  return p.Name() + "|" + p.RemoteHost() + "|" + p.RemotePort() + "|" + p.ConnectionTimeout() + "|" +
         p.SendTimeout() + "|" + p.ReceiveTimeout() + "|" + p.uId() + "|" + p.PWD() + "|" +
         (p.IsCurrent() ? "current" : "-") + "|" + (p.AutoRotate() ? "rotate" : "-");
}

// Each case builds a connection and compares two texts: the profile's fields, and the folder,
// machine name and flags. AutoRotate goes in as False in the first case but is expected as True,
// so it is not taken from the given profile.
TEST(CConnection, MadeAndCopied) {
  const auto source = GDBUtil.CreateSMConnection(Profile("dbhost", "15", false), "/tmp/dest", "PC17");
  // Built directly, not by a factory, so it has no profile. All five flags are on because the
  // factories leave them off, and only a real copy can then produce EPQSA.
  auto withoutProfile = std::make_shared<CConnection>();
  withoutProfile->DestPath("/d");
  withoutProfile->IsEnterpriseServer(true);
  withoutProfile->PCMDEnabled(true);
  withoutProfile->QudEnabled(true);
  withoutProfile->SoftAlarmsEnabled(true);
  withoutProfile->AggregatorEnabled(true);

  const struct {
    const char* name;
    std::function<std::shared_ptr<CConnection>()> make;
    std::string profile;  // "" for no connection at all
    std::string rest;
  } cases[] = {
      {"from a profile: the nine fields as they are, AutoRotate True, flags False",
       [] { return GDBUtil.CreateSMConnection(Profile("dbhost", "15", false), "/tmp/dest", "PC17"); },
       "Main|dbhost|6444|15|abc|30|demo|secret|current|rotate", "/tmp/dest|PC17|-----"},
      {"time-outs that are no numbers are copied unchanged",
       [] { return GDBUtil.CreateSMConnection(Profile("h", "abc", true), "", ""); },
       "Main|h|6444|abc|abc|30|demo|secret|current|rotate", "||-----"},
      {"a copy of a made connection", [&] { return GDBUtil.CopyConnection(source); },
       "Main|dbhost|6444|15|abc|30|demo|secret|current|rotate", "/tmp/dest|PC17|-----"},
      {"a copy of one without a profile: default profile, the flags copied",
       [&] { return GDBUtil.CopyConnection(withoutProfile); }, "|||60|120|120|||-|rotate", "/d||EPQSA"},
      {"a copy of Nothing is Nothing", [] { return GDBUtil.CopyConnection(nullptr); }, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<CConnection> made = c.make();
    // An empty profile text marks the case where Nothing must come back; the rest of the loop
    // would follow a null pointer.
    if (c.profile.empty()) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->Profile(), nullptr);
    EXPECT_EQ(Fields(*made->Profile()), c.profile);
    // One letter per flag in the order E, P, Q, S, A, with a dash for a flag that is off, so a
    // failure shows which flag differs.
    const std::string flags = std::string(made->IsEnterpriseServer() ? "E" : "-") + (made->PCMDEnabled() ? "P" : "-") +
                              (made->QudEnabled() ? "Q" : "-") + (made->SoftAlarmsEnabled() ? "S" : "-") +
                              (made->AggregatorEnabled() ? "A" : "-");
    EXPECT_EQ(made->DestPath() + "|" + made->MachineName() + "|" + flags, c.rest);
  }
}

TEST(CConnection, ProfilesAreNeverShared) {
  const auto profile = Profile("dbhost", "15", true);
  const auto connection = GDBUtil.CreateSMConnection(profile, "", "");
  // Compares the pointers: equal contents are not enough, the connection needs a profile object of
  // its own.
  EXPECT_NE(connection->Profile(), profile);
  profile->RemoteHost("changed");
  EXPECT_EQ(connection->Profile()->RemoteHost(), "dbhost");

  const auto copy = GDBUtil.CopyConnection(connection);
  EXPECT_NE(copy->Profile(), connection->Profile());
  // Changes the copy and looks at the original, the opposite direction to the check above.
  copy->Profile()->RemoteHost("elsewhere");
  EXPECT_EQ(connection->Profile()->RemoteHost(), "dbhost");
}

// A missing profile is an error when making a connection, whereas copying a missing connection
// just gives Nothing.
TEST(CConnection, NoProfileToMakeOneFromRaises91) {
  runtime::testing::ExpectError(runtime::errObjectNotSet, [] { GDBUtil.CreateSMConnection(nullptr, "", ""); });
}

}  // namespace
}  // namespace storekit
