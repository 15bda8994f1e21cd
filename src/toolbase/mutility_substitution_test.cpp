/*
 * Checks the marker rule of FillTemplate with a table of templates, then what SubstituteArgs adds
 * to it: the text forms of values, the empty result without arguments and the error for Null.
 */
#include "toolbase/mutility_substitution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"
#include "runtime/testing/errors.hpp"

namespace toolbase::MUtility {
namespace {

struct FillCase {
  std::string tmpl;
  std::vector<std::string> args;
  std::string expected;
};

// The row "$1" with the argument "$2" must give "$2", which shows that inserted text is not
// scanned again. In "$$1" the first two bytes form one pair, so the "1" is plain text. "$<"
// selects index 11 ('<' is 60, '1' is 49), one past the last of the eleven arguments, and so
// stays.
TEST(FillTemplate, FollowsTheMarkerRule) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "tenth", "eleventh"};
  const FillCase cases[] = {
      {"<QUERY Id='$1'/>", {"7"}, "<QUERY Id='7'/>"},
      {"<QUERY Type='$1'><REFRESH QueryId='$2'/></QUERY>", {"DB", "12"},
       "<QUERY Type='DB'><REFRESH QueryId='12'/></QUERY>"},
      {"$1.$1", {"x"}, "x.x"},
      {"$$1", {"x"}, "$1"},
      {"a$$b$$", {"x"}, "a$b$"},
      {"$3", {"x", "y"}, "$3"},
      {"$0 $x $", {"x"}, "$0 $x $"},
      {"a$", {"x"}, "a$"},
      {"$", {"x"}, "$"},
      {"$1", {"$2", "y"}, "$2"},
      {"$2$1", {"$1", "$2"}, "$2$1"},
      {"no markers", {"x"}, "no markers"},
      {"", {"x"}, ""},
      {"$1", {}, "$1"},
      {"$9|$:|$;", ten, "i|tenth|eleventh"},
      {"$<", ten, "$<"},
      {"caf\xC3\xA9 $1", {"\xE2\x82\xAC"}, "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const FillCase& c : cases) EXPECT_EQ(FillTemplate(c.tmpl, c.args), c.expected) << c.tmpl;
}

TEST(FillTemplate, TakesAnyOneByteMarker) {
  const std::vector<std::string> args = {"x"};
  // With '#' as the marker, "$1" is ordinary text and "##" gives one "#".
  EXPECT_EQ(FillTemplate("#1 $1 ##", args, '#'), "x $1 #");
}

TEST(SubstituteArgs, FillsWithTheTextFormsOfItsArguments) {
  // The last argument is an empty Variant, whose text is "", so nothing follows the final hyphen.
  EXPECT_EQ(SubstituteArgs("$1-$2-$3-$4", {7, "s", true, runtime::Variant()}), "7-s-True-");
  EXPECT_EQ(SubstituteArgs("<SQL><![CDATA[$1]]></SQL>", {"SELECT 1 FROM DUAL"}),
            "<SQL><![CDATA[SELECT 1 FROM DUAL]]></SQL>");
}

TEST(SubstituteArgs, WithoutArgumentsGivesTheEmptyText) {
  EXPECT_EQ(SubstituteArgs("keep $1 me"), "");
  EXPECT_EQ(SubstituteArgs("keep me", {}), "");
}

TEST(SubstituteArgs, NullHasNoTextForm) {
  const runtime::ComError e = runtime::testing::ErrorRaisedBy([] { SubstituteArgs("$1", {runtime::Variant::Null()}); });
  EXPECT_EQ(e.Number(), runtime::errInvalidUseOfNull);
}

}  // namespace
}  // namespace toolbase::MUtility
