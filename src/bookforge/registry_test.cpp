/*
 * Checks both registry readers against values written into a temporary prefix, covering stored,
 * blank and missing data.
 */
#include "bookforge/registry.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bookforge/test_support.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace bookforge {
namespace {

using testing::kSetupKey;

// Stops above "Setup", unlike kSetupKey, because GetRegValue joins the subkey itself.
constexpr const char* kProductKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";

TEST(Registry, GetRegValueReadsByFullKeyPathAndIsEmptyForWhatIsMissing) {
  // Must exist before the first SetValue, so that the values are written to and read from this
  // prefix.
  const runtime::testing::TempPrefix prefix;
  testing::SetValue(kSetupKey, "AppRootFolder", "C:\\App");
  testing::SetValue(kSetupKey, "Blank", "");

  const runtime::Variant folder = Registry::GetRegValue(kProductKey, "Setup", "AppRootFolder");
  EXPECT_EQ(folder.Type(), runtime::vbString);
  EXPECT_EQ(runtime::CStr(folder), "C:\\App");
  EXPECT_EQ(runtime::CStr(Registry::GetRegValue("\\hkey_local_machine\\software\\velquor\\nerimo", "SETUP",
                                                "appRootFolder")),
            "C:\\App")
      << "letter case does not matter";
  // A blank value keeps the string type, which is how a caller tells it from a missing one.
  EXPECT_EQ(Registry::GetRegValue(kProductKey, "Setup", "Blank").Type(), runtime::vbString);
  EXPECT_TRUE(runtime::IsEmpty(Registry::GetRegValue(kProductKey, "Setup", "Missing")));
  EXPECT_TRUE(runtime::IsEmpty(Registry::GetRegValue(kProductKey, "NoSuchKey", "AppRootFolder")));
}

TEST(Registry, GetAppRootFolderEndsInExactlyOneBackslash) {
  struct Case {
    std::optional<std::string> stored;  // nothing: the value is missing
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\App", "C:\\App\\"},
      {"C:\\App\\", "C:\\App\\"},
      {"", "\\"},
      {std::nullopt, "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    // A new prefix for each case keeps the folder stored by an earlier case from answering for the
    // missing one.
    const runtime::testing::TempPrefix prefix;
    // For nullopt nothing is written, so the lookup itself fails, whereas "" is stored and read
    // back; both end as "\".
    if (c.stored) testing::SetValue(kSetupKey, "AppRootFolder", *c.stored);
    EXPECT_EQ(Registry::GetAppRootFolder(), c.expected);
  }
  const runtime::testing::TempPrefix noKey;
  EXPECT_EQ(Registry::GetAppRootFolder(), "\\");
}

}  // namespace
}  // namespace bookforge
