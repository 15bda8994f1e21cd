/*
 * Checks the settings object against the registry store: defaults, a full save and reload, Boolean
 * text, and the errors for a missing root or a sub key that cannot be made. Describe flattens an
 * object to one string and StoredOptions lists what the store holds, so most tests compare whole
 * states instead of single fields. The last test registers an error handler in a thread of its own
 * to see the real error numbers and sources.
 */
#include "toolbase/cemail_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/registry.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;

// Has to be the root that the class itself loads, since the tests create or omit this key to steer
// RootKey.
constexpr const char* kProduct = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo";
const std::string kOptions = std::string(kProduct) + "\\EMailOptions";

std::string Describe(const CEMailOptions& o) {
  // Empty fields stay visible between the bars: the defaults read "2000||25||False||".
  return o.MaxEmailSize() + "|" + o.SMTPServer() + "|" + o.SMTPPort() + "|" + o.ReplyEmailAddress() + "|" +
         o.EmailAuthentication() + "|" + o.EmailAccountName() + "|" + o.EmailPassword();
}

std::vector<runtime::RegistryValue> StoredOptions() {
  auto store = runtime::RegistryStore::Current();
  const auto key = store->OpenKey(kOptions);
  // A missing key and a key without values both give an empty list, so a test that cares about the
  // difference must open the key itself.
  return key ? store->Values(*key) : std::vector<runtime::RegistryValue>{};
}

TEST(EMailOptions, ANewObjectHoldsNothingUntilLoadedOrReset) {
  CEMailOptions options;
  EXPECT_EQ(Describe(options), "||||False||");
  options.ResetToDefaults();
  EXPECT_EQ(Describe(options), "2000||25||False||");
}

TEST(EMailOptions, AUserWithoutTheSubKeyGetsTheDefaultsAndAnEmptySubKey) {
  const runtime::testing::TempPrefix prefix;
  runtime::RegistryStore::Current()->CreateKey(kProduct);
  CEMailOptions options;
  // A value set beforehand shows that loading replaces a field with its default when the store has
  // no value for it.
  options.SMTPServer("stale");
  options.LoadData();
  EXPECT_EQ(Describe(options), "2000||25||False||");
  ASSERT_TRUE(runtime::RegistryStore::Current()->OpenKey(kOptions).has_value());
  // The defaults reach the object only; loading does not write them to the new sub key.
  EXPECT_TRUE(StoredOptions().empty());
}

TEST(EMailOptions, SavingRewritesTheSubKeyWithExactlyTheSevenValues) {
  const runtime::testing::TempPrefix prefix;
  auto store = runtime::RegistryStore::Current();
  // Creating the sub key also provides the product root that SaveData needs, and the extra value
  // must be gone after the save.
  store->SetValue(store->CreateKey(kOptions), "Old Setting", "x");
  CEMailOptions options;
  options.ResetToDefaults();
  options.SMTPServer("smtp.example.org");
  options.EmailAuthentication("True");
  options.EmailPassword("plain secret");
  options.SaveData();
  // The whole list is compared, so a leftover, missing or differently ordered value fails the
  // test.
  EXPECT_EQ(StoredOptions(), (std::vector<runtime::RegistryValue>{{"Max Email Size", "2000"},
                                                                   {"SMTP Server", "smtp.example.org"},
                                                                   {"SMTP Port Number", "25"},
                                                                   {"Reply Email Address", ""},
                                                                   {"Email Authentication", "True"},
                                                                   {"Email Account Name", ""},
                                                                   {"Email Password", "plain secret"}}));
  CEMailOptions loaded;
  loaded.LoadData();
  EXPECT_EQ(Describe(loaded), Describe(options));
  EXPECT_EQ(Describe(*loaded.Clone()), Describe(options));
}

TEST(EMailOptions, AuthenticationTakesBooleanText) {
  CEMailOptions options;
  // Lower case is accepted, but the getter gives the fixed spelling "True".
  options.EmailAuthentication("true");
  EXPECT_EQ(options.EmailAuthentication(), "True");
  EXPECT_EQ(ErrorOf([&] { options.EmailAuthentication("maybe"); }), runtime::errTypeMismatch);
  EXPECT_EQ(options.EmailAuthentication(), "True");
}

TEST(EMailOptions, WithoutTheProductRootNothingIsCreatedAndBothRaise) {
  const runtime::testing::TempPrefix prefix;
  CEMailOptions options;
  // 0x3E7 becomes 0x800403E7, the initialisation error that stands in for the global error when no
  // handler is registered.
  EXPECT_EQ(ErrorOf([&] { options.LoadData(); }), runtime::ComNumber(0x3E7));
  EXPECT_EQ(ErrorOf([&] { options.SaveData(); }), runtime::ComNumber(0x3E7));
  EXPECT_FALSE(runtime::RegistryStore::Current()->OpenKey(kProduct).has_value());
}

TEST(EMailOptions, ErrorsNameTheUtilityProject) {
  const runtime::testing::TempPrefix prefix;
  // Registered error texts belong to a thread, so a new thread keeps this handler away from the
  // other tests.
  runtime::testing::InFreshThread([] {
    // With base 1000, global error 3 is expected as 1003 before COMError turns it into a COM
    // number.
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    CEMailOptions options;
    const runtime::ComError noRoot = ErrorRaisedBy([&] { options.LoadData(); });
    EXPECT_EQ(noRoot.Number(), MUtility::COMError(1000 + gblInitializationError));
    EXPECT_EQ(noRoot.Source(), "Utility.CEMailOptions.RootKey");

    // The same name in capitals gets past the root check but leaves the sub key impossible to
    // create, which leads to the second error.
    runtime::RegistryStore::Current()->CreateKey(std::string(kProduct) + "\\EMAILOPTIONS");
    const runtime::ComError noSubKey = ErrorRaisedBy([&] { options.LoadData(); });
    EXPECT_EQ(noSubKey.Number(), MUtility::COMError(1000 + gblInternalError));
    // The member is now GetSubKey, while project and module are still those the options class
    // passed in.
    EXPECT_EQ(noSubKey.Source(), "Utility.CEMailOptions.GetSubKey");
    EXPECT_EQ(noSubKey.Description(), "Internal error (cannot create Registry key EMailOptions).");
  });
}

}  // namespace
}  // namespace toolbase
