// The installation's Setup values from a private registry, the machine's
// identifier on the stand-in, and closing the connection.
#include "storekit/mdbutil_machine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "markupworks/gxmlproc.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::ComError;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;
using testing::ScriptedBoxes;
using testing::SqlTexts;
using testing::StandIn;

// LoadMachineInfo starts from toolbase's own root key, so this path has to name the same key for
// the cases to be found.
constexpr std::string_view kProductKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";

// How much of the registry a case builds: nothing, the product key alone, or the product key with
// Setup and the case's values below it.
enum class Keys { None, ProductOnly, Setup };

// Runs LoadMachineInfo against each registry layout and checks the install path or the error, then
// the three switches. The table covers both missing keys, a missing folder, the defaults, both
// folder endings and texts that are not Boolean.
TEST(LoadMachineInfo, ReadsTheSetupKey) {
  const struct {
    const char* name;
    Keys keys;
    std::map<std::string, std::string> values;
    std::string installPath;  // relative to the prefix unless it begins with "/"; "" for error 1
    // Expected switches after the call, checked for failing cases too.
    bool subclassing, dsMonitor, addInManager;
  } cases[] = {
      {"no product key", Keys::None, {}, "", false, false, false},
      {"no Setup key", Keys::ProductOnly, {}, "", false, false, false},
      {"no folder: the switches are read all the same", Keys::Setup,
       {{"SubclassingOn", "False"}, {"IncludeAddInManager", "True"}}, "", false, true, true},
      {"a folder alone: the switches' defaults", Keys::Setup, {{"AppRootFolder", "C:\\App"}}, "drive_c/App", true,
       true, false},
      {"a folder ending in a backslash", Keys::Setup, {{"AppRootFolder", "C:\\App\\"}}, "drive_c/App", true, true,
       false},
      {"a local folder", Keys::Setup, {{"AppRootFolder", "/opt/nerimo"}}, "/opt/nerimo", true, true, false},
      {"switches that are no Boolean text keep their defaults", Keys::Setup,
       {{"AppRootFolder", "C:\\App"},
        {"SubclassingOn", "maybe"},
        {"IncludeDSMonitor", "False"},
        {"IncludeAddInManager", "yes"}},
       "drive_c/App", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The switches are kept per thread, so a fresh thread gives each case False switches to start
    // from. On a shared thread, the values of one case would still be there in the next.
    InFreshThread([&] {
      runtime::testing::TempPrefix prefix;
      ScriptedBoxes boxes;
      const auto store = runtime::RegistryStore::Current();
      if (c.keys == Keys::ProductOnly) store->CreateKey(kProductKey);
      if (c.keys == Keys::Setup) {
        const runtime::RegistryKey setup = store->CreateKey(std::string(kProductKey) + "\\Setup");
        for (const auto& [name, value] : c.values) store->SetValue(setup, name, value);
      }
      // An empty installPath marks the cases that must raise; the others must return normally.
      if (c.installPath.empty()) {
        const ComError e = ErrorRaisedBy([] { GDBUtil.LoadMachineInfo(); });
        EXPECT_EQ(e.Number(), MDBUtil::DBUtilErrorNumber(dbuProductInstallationError));
        EXPECT_EQ(e.Source(), "DBUtil.MDBUtil.LoadMachineInfo");
        EXPECT_EQ(e.Description(), "Unable to find product installation (Nerimo).");
        // The error is raised before SetAppInstallPath is reached, so no path may have been set.
        EXPECT_EQ(toolbase::GUtility.AppInstallPath(), "");
      } else {
        GDBUtil.LoadMachineInfo();
        // "/opt/nerimo" is expected as it stands, while "drive_c/App" is joined to the temporary
        // prefix. The backslash LoadMachineInfo adds does not show in the result, so "C:\App" and
        // "C:\App\" expect the same path.
        const std::string expected =
            c.installPath.front() == '/' ? c.installPath : (prefix.Path() / c.installPath).string();
        EXPECT_EQ(toolbase::GUtility.AppInstallPath(), expected);
      }
      // These checks follow both branches on purpose. In the case without a folder the call
      // raises, yet the switches read False, True, True because they were stored first; with a key
      // missing they stay at their initial False.
      EXPECT_EQ(GDBUtil.IsSubclassingOn(), c.subclassing);
      EXPECT_EQ(GDBUtil.IncludeDSMonitor(), c.dsMonitor);
      EXPECT_EQ(GDBUtil.IncludeAddInManager(), c.addInManager);
    });
  }
}

// Follows the identifier through its whole life: created on the first call, remembered by the
// thread, then found again by a second thread.
TEST(MachineId, InsertsOneRowOnceAndThenAsksNothing) {
  int32_t id = 0;
  InFreshThread([&] {
    StandIn standIn;
    ScriptedBoxes boxes;
    // The expected SQL is built from the real domain and machine names, so the test does not
    // depend on the computer it runs on.
    const std::string domain = MDBUtil::DBStr(toolbase::GUtility.DomainName())->Value();
    const std::string machine = MDBUtil::DBStr(toolbase::GUtility.MachineName())->Value();
    const std::string select =
        "SELECT Id FROM PM_ClientMachine WHERE Domain = " + domain + " AND MachineName = " + machine;

    id = GDBUtil.MachineId();
    EXPECT_GT(id, 0);
    // The first lookup finds no row, the INSERT makes one, and the repeated lookup reads its
    // number.
    EXPECT_EQ(SqlTexts(standIn.Requests()),
              (std::vector<std::string>{select,
                                        "INSERT INTO PM_ClientMachine (Id, Domain, MachineName) VALUES "
                                        "(SQ_ClientMachine.NEXTVAL," + domain + "," + machine + ")",
                                        select}));
    // Emptying the record here means that any request seen afterwards comes from the calls below,
    // which should be answered from the stored identifier.
    standIn.ClearRequests();
    EXPECT_EQ(GDBUtil.MachineId(), id);
    GDBUtil.LoadMachineId();
    EXPECT_TRUE(standIn.Requests().empty()) << "kept for the thread";
    EXPECT_EQ(GDBUtil.ExecuteQueryReturningLong("SELECT COUNT(*) FROM PM_CLIENTMACHINE"), 1);
    EXPECT_TRUE(boxes.Shown().empty());

    standIn.ClearRequests();
    // The inner thread starts with identifier 0 in its own record, so it has to ask the server,
    // and it logs in first to be able to do so.
    InFreshThread([&] {
      markupworks::GXMLProc.ResolveINETAddress("127.0.0.1", standIn.Port());
      ASSERT_TRUE(markupworks::GXMLProc.LoginToDataServer("demo", toolbase::GUtility.EncryptUserPassword("demo")));
      // Drops whatever the login recorded, so the count below covers MachineId alone.
      standIn.ClearRequests();
      EXPECT_EQ(GDBUtil.MachineId(), id) << "another thread finds the row";
      // One request means the first lookup found the row; an INSERT with its second lookup would
      // have made three.
      EXPECT_EQ(standIn.Requests().size(), 1u);
      markupworks::GXMLProc.InitializeSocket();
    });
  });
}

TEST(MachineInfo, ConnectionTextsAndShutdown) {
  InFreshThread([] {
    GDBUtil.ShutdownDBConnection();  // nothing open
    GDBUtil.DBConnectionName("Main");
    GDBUtil.DBConnectionUID("demo");
    GDBUtil.DBConnectionPWD("secret");
    // Joining the three texts checks them all at once: a setter writing to the wrong field would
    // change the result.
    EXPECT_EQ(GDBUtil.DBConnectionName() + GDBUtil.DBConnectionUID() + GDBUtil.DBConnectionPWD(), "Maindemosecret");
    InFreshThread([] { EXPECT_EQ(GDBUtil.DBConnectionName(), ""); });

    StandIn standIn;
    // Checked before the shutdown as well, so that the False afterwards can only come from closing
    // an open connection.
    EXPECT_TRUE(markupworks::GXMLProc.IsConnectionOk());
    GDBUtil.ShutdownDBConnection();
    EXPECT_FALSE(markupworks::GXMLProc.IsConnectionOk());
  });
}

}  // namespace
}  // namespace storekit
