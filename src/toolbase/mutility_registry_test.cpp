/*
 * Runs the key tree functions against the registry store of a TempPrefix and compares the exact
 * set of keys left behind. The cases go from a Software key with nothing below it, through a
 * product root that already exists, to a Software key that is gone, and end with errors passed on
 * to the caller. The keys are listed from the store directly, so these checks do not rest on the
 * functions under test.
 */
#include "toolbase/mutility_registry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/gutility_settings.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

constexpr const char* kSoftware = "\\HKEY_CURRENT_USER\\Software";
constexpr const char* kProduct = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo";

// Every key below \HKEY_CURRENT_USER\Software, as paths relative to it.
std::vector<std::string> KeysBelowSoftware() {
  auto store = runtime::RegistryStore::Current();
  std::vector<std::string> paths;
  // The lambda is handed to itself as self, since it has no name to call within its own body; the
  // written void return type allows that call before the body is complete.
  const auto walk = [&](const auto& self, const runtime::RegistryKey& key, const std::string& path) -> void {
    for (const auto& sub : store->SubKeys(key)) {
      const std::string subPath = path.empty() ? sub.Name() : path + "\\" + sub.Name();
      // A key is listed before the keys below it, which fixes the order the expected lists must
      // follow.
      paths.push_back(subPath);
      self(self, sub, subPath);
    }
  };
  walk(walk, *store->OpenKey(kSoftware), "");
  return paths;
}

TEST(ProductKeyTree, TheFirstUseCreatesTheTreeAndGivesTheProfilesKey) {
  const runtime::testing::TempPrefix prefix;
  const auto profiles = GUtilitySettings{}.ProfilesRootKey();
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(profiles->Name(), "Profiles");
  EXPECT_EQ(profiles->Key()->Handle.FullPath(), std::string(kProduct) + "\\Profiles");
  EXPECT_EQ(KeysBelowSoftware(),
            (std::vector<std::string>{"Velquor", "Velquor\\Nerimo", "Velquor\\Nerimo\\AppGroupRootVBObject",
                                      "Velquor\\Nerimo\\AppGroupRootVBObject\\QudStateRoot",
                                      "Velquor\\Nerimo\\Profiles", "Velquor\\Nerimo\\StatusMonitor",
                                      "Velquor\\Nerimo\\StatusMonitor\\Settings"}));
}

TEST(ProductKeyTree, AnExistingProductRootGetsOnlyTheProfilesKey) {
  const runtime::testing::TempPrefix prefix;
  runtime::RegistryStore::Current()->CreateKey(kProduct);
  EXPECT_EQ(ProductRootKey()->Name(), "Nerimo");
  // The root loads at once, so CreateProductKeyTree does not run, and StatusMonitor and
  // AppGroupRootVBObject stay missing.
  EXPECT_EQ(KeysBelowSoftware(), (std::vector<std::string>{"Velquor", "Velquor\\Nerimo"}));
  ProfilesRootKey();
  // The second call finds the key the first one made.
  ProfilesRootKey();
  EXPECT_EQ(KeysBelowSoftware(), (std::vector<std::string>{"Velquor", "Velquor\\Nerimo", "Velquor\\Nerimo\\Profiles"}));
}

TEST(ProductKeyTree, WithoutTheSoftwareKeyNothingIsCreatedAndTheProductRootIsAnError) {
  const runtime::testing::TempPrefix prefix;
  auto store = runtime::RegistryStore::Current();
  // With Software gone both loads in ProductRootKey fail, and CreateProductKeyTree gives up before
  // its first step.
  store->RemoveSubKey(*store->OpenKey("\\HKEY_CURRENT_USER"), "Software");
  EXPECT_FALSE(CreateProductKeyTree());
  const runtime::ComError error = ErrorRaisedBy([] { ProfilesRootKey(); });
  EXPECT_EQ(error.Number(), runtime::ComNumber(0x3E7)) << "the uninitialised global handler's error";
  // Neither call may have brought Software back.
  EXPECT_TRUE(store->SubKeys(*store->OpenKey("\\HKEY_CURRENT_USER")).empty());
}

TEST(ProductKeyTree, ErrorsCarryTheirSourceAndArgument) {
  const runtime::testing::TempPrefix prefix;
  InFreshThread([] {
    RegisterErrorHandler(GlobalErrorHandler(), 1000, 10);
    auto store = runtime::RegistryStore::Current();
    store->RemoveSubKey(*store->OpenKey("\\HKEY_CURRENT_USER"), "Software");
    const runtime::ComError missingRoot = ErrorRaisedBy([] { ProductRootKey(); });
    // The registered 1000 is added to the error's own number: 1000 + 3 = 1003 here, 1000 + 2 =
    // 1002 for the internal error below.
    EXPECT_EQ(missingRoot.Number(), COMError(1000 + gblInitializationError));
    EXPECT_EQ(missingRoot.Source(), "Utilities.MUtility.ProductRootKey");

    // A sub key that exists in another letter case can be neither found nor
    // created under the requested name.
    store->CreateKey(std::string(kProduct) + "\\PROFILES");
    const runtime::ComError noProfiles = ErrorRaisedBy([] { ProfilesRootKey(); });
    EXPECT_EQ(noProfiles.Number(), COMError(1000 + gblInternalError));
    EXPECT_EQ(noProfiles.Source(), "Utilities.Mutility.GetSubKey");
    EXPECT_EQ(noProfiles.Description(), "Internal error (cannot create Registry key Profiles).");
  });
}

TEST(ProductKeyTree, FailuresOfTheStoreWhileCreatingReachTheCaller) {
  const runtime::testing::TempPrefix prefix;
  // A name with a backslash is refused with an error, which GetSubKey passes on where the tree's
  // steps would swallow it.
  EXPECT_EQ(ErrorRaisedBy([] { GetSubKey(ProductRootKey(), "a\\b"); }).Number(), runtime::errInvalidProcedureCall);
  // The null parent is caught by Deref, before a key is looked up.
  EXPECT_EQ(ErrorRaisedBy([] { GetSubKey(nullptr, "Profiles"); }).Number(), runtime::errObjectNotSet);
}

}  // namespace
}  // namespace toolbase::MUtility
