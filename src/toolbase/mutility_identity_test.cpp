/*
 * Checks the product facts and the install folder, running the bodies that touch them in fresh
 * threads so that each starts from empty values. Expected folders are built from a temporary
 * prefix, under which the path mapper places the drives unless the registry maps one elsewhere.
 * The folder tests go from setting through mapping to the joined names, then cover a folder read
 * from the registry and the refusals, which must leave the old folder in force.
 */
#include "toolbase/mutility_identity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::InFreshThread;

// Each test runs on a thread of its own: the values belong to the thread.
class IdentityTest : public ::testing::Test {
protected:
  // The text passed in brings its own leading slash, since nothing is put between it and the
  // prefix.
  std::string Prefixed(std::string_view rest) const { return prefix_.Path().string() + std::string(rest); }

  runtime::testing::TempPrefix prefix_;
};

TEST_F(IdentityTest, ProductTypeReadsStandardInstallUntilSet) {
  InFreshThread([] {
    EXPECT_EQ(ProductType(), "Standard Install");
    EXPECT_FALSE(IsEnterpriseServer());
    // The rows run in order on one thread, each overwriting the type before it. Letter case and a
    // trailing blank both prevent a match; the final empty text brings the default back.
    const struct {
      const char* type;
      const char* read;
      bool enterprise;
    } cases[] = {
        {"Enterprise Server", "Enterprise Server", true},
        {"enterprise server", "enterprise server", false},
        {"Enterprise Server ", "Enterprise Server ", false},
        {"", "Standard Install", false},
    };
    for (const auto& c : cases) {
      ProductType(c.type);
      EXPECT_EQ(IsEnterpriseServer(), c.enterprise) << c.type;
      EXPECT_EQ(ProductType(), c.read) << c.type;
    }
  });
}

TEST_F(IdentityTest, ValuesStartEmptyAndKeepWhatWasSet) {
  InFreshThread([] {
    EXPECT_EQ(ProductName(), "");
    EXPECT_EQ(ProductRelease(), "");
    EXPECT_EQ(MainAppIconFile(), "");
    EXPECT_EQ(HelpFileSubDir(), "");
    EXPECT_FALSE(IsRunMode());
    EXPECT_EQ(AppInstallPath(), "");

    ProductName("Nerimo");
    ProductRelease("R7.3");
    MainAppIconFile("Nerimo.ico");
    HelpFileSubDir("Help");
    IsRunMode(true);
    EXPECT_EQ(ProductName(), "Nerimo");
    EXPECT_EQ(ProductRelease(), "R7.3");
    EXPECT_EQ(MainAppIconFile(), "Nerimo.ico");
    EXPECT_EQ(HelpFileSubDir(), "Help");
    EXPECT_TRUE(IsRunMode());

    // Another thread has a set of its own.
    InFreshThread([] {
      // Runs while the outer thread's values are still set, so an empty name here shows that
      // nothing is shared.
      EXPECT_EQ(ProductName(), "");
      EXPECT_FALSE(IsRunMode());
    });
    EXPECT_EQ(ProductName(), "Nerimo");
  });
}

TEST_F(IdentityTest, FullNameAndVersionAreTheMessageLibrarysApplicationNameAndVersion) {
  InFreshThread([] {
    ProductFullName("Viz 2.1 Odivuro Zazivoz");
    ProductVersion("2.1.0.14");
    EXPECT_EQ(ProductFullName(), "Viz 2.1 Odivuro Zazivoz");
    EXPECT_EQ(ProductVersion(), "2.1.0.14");
    // Asks the message handler itself, as the getters above would pass even if the setters had
    // only stored the values.
    EXPECT_EQ(noticedesk::GMsgHandler.ApplicationName(), "Viz 2.1 Odivuro Zazivoz");
    EXPECT_EQ(noticedesk::GMsgHandler.ApplicationVersion(), "2.1.0.14");
  });
}

TEST(IdentityConstants, AreTheMakersAndTheProductsRegistryRoots) {
  EXPECT_EQ(kCompanyName, "Velquor");
  EXPECT_EQ(kUserRootKey, "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo");
  EXPECT_EQ(kMachineRootKey, "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo");
  EXPECT_EQ(kBuildNumberTag, "null");
}

TEST_F(IdentityTest, InstallFolderIsMappedAndResolvesRelativeNames) {
  // Trace of "c:\": the backslash is cut, leaving "c:", LocalFolder puts it back for the mapper,
  // and the drive's directory comes out without a trailing slash. "/opt/nerimo/" loses its slash
  // and skips the mapper.
  const struct {
    const char* set;
    std::string folder;
    std::string logs;  // of both "Logs" and "\Logs"
    std::string splash;
  } cases[] = {
      // The web build's fixed folder.
      {"C:\\Program Files\\Viz 2.1 Odivuro Zazivoz", Prefixed("/drive_c/Program Files/Viz 2.1 Odivuro Zazivoz"),
       Prefixed("/drive_c/Program Files/Viz 2.1 Odivuro Zazivoz/Logs"),
       Prefixed("/drive_c/Program Files/Viz 2.1 Odivuro Zazivoz/AppGraphics/Splash.gif")},
      {"C:\\App\\", Prefixed("/drive_c/App"), Prefixed("/drive_c/App/Logs"),
       Prefixed("/drive_c/App/AppGraphics/Splash.gif")},
      // Only one backslash is removed; the path mapper absorbs the second.
      {"C:\\App\\\\", Prefixed("/drive_c/App"), Prefixed("/drive_c/App/Logs"),
       Prefixed("/drive_c/App/AppGraphics/Splash.gif")},
      {"c:\\", Prefixed("/drive_c"), Prefixed("/drive_c/Logs"), Prefixed("/drive_c/AppGraphics/Splash.gif")},
      {"/opt/nerimo/", "/opt/nerimo", "/opt/nerimo/Logs", "/opt/nerimo/AppGraphics/Splash.gif"},
      // A lone separator leaves no folder: relative names come back rooted.
      {"\\", "", "/Logs", "/AppGraphics/Splash.gif"},
  };
  for (const auto& c : cases) {
    InFreshThread([&] {
      // The new thread for each row brings the folder back to empty, so this holds whatever the
      // row before it set.
      EXPECT_EQ(AppInstallPath("AppGraphics\\Splash.gif"), "/AppGraphics/Splash.gif") << "nothing set yet";
      SetAppInstallPath(c.set);
      EXPECT_EQ(AppInstallPath(), c.folder) << c.set;
      EXPECT_EQ(AppInstallPath("Logs"), c.logs) << c.set;
      EXPECT_EQ(AppInstallPath("\\Logs"), c.logs) << c.set;
      EXPECT_EQ(AppInstallPath("AppGraphics\\Splash.gif"), c.splash) << c.set;
      // Replaces the row's folder through the other setter, which writes the same field.
      SetInstallPathQUDLoadSA("D:\\Loader\\");
      EXPECT_EQ(AppInstallPath(), Prefixed("/drive_d/Loader")) << "the loader sets the same folder";
    });
  }
}

TEST_F(IdentityTest, DesktopBuildFolderFromTheRegistryFollowsTheDriveMapping) {
  // What an installer leaves and what the database utilities read and pass on.
  const std::string elsewhere = Prefixed("/elsewhere");
  auto store = runtime::RegistryStore::Current();
  // The drive is mapped before the folder is set, because the path is resolved at that moment:
  // "D:\Nerimo\" then becomes the elsewhere directory plus "/Nerimo" and not a folder under the
  // prefix's own drive_d.
  store->SetValue(store->CreateKey(std::string(runtime::kDrivesKey)), "D", elsewhere);
  const auto setup = store->CreateKey(std::string(kMachineRootKey) + "\\Setup");
  store->SetValue(setup, "AppRootFolder", "D:\\Nerimo\\");

  InFreshThread([&] {
    auto reader = runtime::RegistryStore::Current();
    const auto key = reader->OpenKey(std::string(kMachineRootKey) + "\\Setup");
    // Leaves only the lambda, which is enough to keep an empty key from being read below.
    ASSERT_TRUE(key);
    // A missing value becomes empty text, which the setter refuses with an error instead of
    // quietly leaving no folder.
    SetAppInstallPath(reader->FindValue(*key, "AppRootFolder").value_or(""));
    EXPECT_EQ(AppInstallPath("Logs"), elsewhere + "/Nerimo/Logs");
  });
}

TEST_F(IdentityTest, AFolderThatCannotBeSetLeavesTheOldOne) {
  // The setter itself refuses only the empty text. The other rows fail in the path mapper:
  // climbing above the drive's root, a network share, a folder relative to the drive's current
  // one, and a rooted folder without a drive.
  const struct {
    const char* set;
    int32_t error;
  } cases[] = {
      {"", runtime::errInvalidProcedureCall},
      {"C:\\..\\..\\", runtime::errPathFileAccess},
      {"\\\\server\\share\\", runtime::errPathNotFound},
      {"C:App", runtime::errBadFileNameOrNumber},
      {"\\Program Files\\App", runtime::errBadFileNameOrNumber},
  };
  InFreshThread([&] {
    // Gives the refusals a known folder to leave untouched; as no row changes it, their order does
    // not matter.
    SetAppInstallPath("C:\\App");
    for (const auto& c : cases) {
      EXPECT_EQ(ErrorOf([&] { SetAppInstallPath(c.set); }), c.error) << c.set;
      EXPECT_EQ(ErrorOf([&] { SetInstallPathQUDLoadSA(c.set); }), c.error) << c.set;
      EXPECT_EQ(AppInstallPath(), Prefixed("/drive_c/App")) << c.set;
    }
  });
}

}  // namespace
}  // namespace toolbase::MUtility
