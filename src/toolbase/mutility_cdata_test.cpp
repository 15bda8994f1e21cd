/*
 * Checks the CDATA helpers on plain strings and on parsed documents. Split text is wrapped in a
 * real section, parsed and joined again, so the XML parser itself confirms that the split form is
 * valid. The failing documents are run twice over: once through the library's error, with and
 * without a registered error range, and once through a handler of the test's own that throws the
 * step number.
 */
#include "toolbase/mutility_cdata.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"
#include "toolbase/mutility_errors.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::testing::InFreshThread;
using runtime::testing::ErrorRaisedBy;

// The member element of a document parsed from `xml`.
runtime::xml::Node Member(runtime::xml::Document& document, const std::string& xml) {
  EXPECT_TRUE(document.loadXML(xml)) << xml;
  return document.documentElement();
}

// In "]]]>>" the end mark starts at the second bracket, so the first bracket and the last ">" stay
// outside the replacement.
TEST(CDATA, ProtectionRoundTrips) {
  const struct {
    std::string text, protectedText;
  } cases[] = {
      {"a]]>b", "a]]&gt;b"},
      {"]]>]]>", "]]&gt;]]&gt;"},
      {"]]]>>", "]]]&gt;>"},
      {"no end", "no end"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProtectCDATA(c.text), c.protectedText);
    EXPECT_EQ(RestoreCDATA(ProtectCDATA(c.text)), c.text);
  }
}

TEST(CDATA, SplitTextReadsBackJoined) {
  EXPECT_EQ(SplitCDATA("a]]>b"), "a]]]><![CDATA[]>b");
  EXPECT_EQ(SplitCDATA("plain"), "plain");
  // The list covers a mark alone, two marks in a row, extra brackets around a mark and a trailing
  // "]" after one; the text without a mark takes the single-section shortcut of the join.
  for (const std::string text : {"a]]>b", "]]>", "x]]>]]>y", "SELECT 1 FROM DUAL", "a]]]>>b", "]]>]"}) {
    runtime::xml::Document document;
    const auto member = Member(document, "<M><![CDATA[" + SplitCDATA(text) + "]]></M>");
    EXPECT_EQ(ConcatCdataNodes(member), text) << text;
  }
  runtime::xml::Document document;
  const auto sections = Member(document, "<M><![CDATA[a]]]><![CDATA[]>b]]></M>");
  // ASSERT is used because the two item reads below need both sections to exist.
  ASSERT_EQ(sections.childNodes().length(), 2);
  EXPECT_EQ(sections.childNodes().item(0).nodeValue(), "a]");
  EXPECT_EQ(sections.childNodes().item(1).nodeValue(), "]>b");
}

// Four children go in and two sections remain. The comment between the sections does not count as
// a break: "x]" and "]>y" are still checked as neighbours. An element without children joins to an
// empty string.
TEST(CDATA, ConcatDropsCommentsAndJoinsNothingToEmpty) {
  runtime::xml::Document document;
  const auto member = Member(document, "<M><!--a--><![CDATA[x]]]><!--b--><![CDATA[]>y]]></M>");
  EXPECT_EQ(ConcatCdataNodes(member), "x]]>y");
  EXPECT_EQ(member.childNodes().length(), 2) << "the comments are removed from the node";
  runtime::xml::Document empty;
  EXPECT_EQ(ConcatCdataNodes(Member(empty, "<M/>")), "");
}

TEST(CDATA, ConcatRefusesWhatSplitCannotHaveWritten) {
  InFreshThread([] {
    // Without a range the text would not show: the global handler gets one.
    RegisterErrorHandler(GlobalErrorHandler(), 1000, 10);
    const struct {
      std::string xml;
      int step;
      int childrenLeft;
    } cases[] = {
        {"<M><!--c-->text<![CDATA[x]]></M>", 1, 2},
        {"<M><![CDATA[x]]><E/></M>", 1, 2},
        {"<M><![CDATA[ab]]><![CDATA[]>cd]]></M>", 2, 2},
        {"<M><![CDATA[a]]]><!--c--><![CDATA[cd]]></M>", 3, 2},
    };
    // The children left show how far the join came. In the first row the comment before the text
    // is already gone when step 1 fails; in the last row the comment is gone because all children
    // are sorted before any seam is checked.
    for (const auto& c : cases) {
      runtime::xml::Document document;
      const auto member = Member(document, c.xml);
      const runtime::ComError e = ErrorRaisedBy([&] { ConcatCdataNodes(member); });
      EXPECT_EQ(e.Number(), COMError(1000 + gblInternalError)) << c.xml;
      EXPECT_EQ(e.Source(), "Utilities.MUtility.ConcatCdataNodes");
      EXPECT_EQ(e.Description(), "Internal error (Error Parsing Nested CDATA(" + std::to_string(c.step) + ")).");
      EXPECT_EQ(member.childNodes().length(), c.childrenLeft) << c.xml;
    }
  });
}

// A caller's own error: the step reaches it, and nothing is joined past it.
TEST(CDATA, JoinHandsTheStepToTheCallersError) {
  struct Nested {
    int step;
  };
  const struct {
    std::string xml;
    int step;
  } cases[] = {
      {"<M><![CDATA[x]]>text</M>", 1},
      {"<M><![CDATA[ab]]><![CDATA[]>cd]]></M>", 2},
      {"<M><![CDATA[a]]]><![CDATA[cd]]></M>", 3},
  };
  for (const auto& c : cases) {
    runtime::xml::Document document;
    const auto member = Member(document, c.xml);
    try {
      // The lambda captures nothing, so it converts to the plain function pointer that the join
      // takes. Its exception leaves the join unchanged and reaches the catch below with the step.
      JoinCdataSections(member, [](int step) { throw Nested{step}; });
      ADD_FAILURE() << c.xml << " was joined";
    } catch (const Nested& e) {
      EXPECT_EQ(e.step, c.step) << c.xml;
    }
  }
  runtime::xml::Document document;
  // The handler would throw here as well, so getting a result proves that it is not called for
  // properly split sections.
  EXPECT_EQ(JoinCdataSections(Member(document, "<M><![CDATA[a]]]><![CDATA[]>b]]></M>"), [](int) { throw Nested{0}; }),
            "a]]>b");
}

// No range is registered in this fresh thread, so the seam failure at "ab" surfaces as error 999
// from the error handler itself, without the step.
TEST(CDATA, ConcatFailsWithinTheSystemAsTheInitializationError) {
  InFreshThread([] {
    runtime::xml::Document document;
    const runtime::ComError e =
        ErrorRaisedBy([&] { ConcatCdataNodes(Member(document, "<M><![CDATA[ab]]><![CDATA[cd]]></M>")); });
    EXPECT_EQ(e.Number(), COMError(999));
    EXPECT_EQ(e.Source(), "Utilities.CErrorHandler.Raise");
  });
}

}  // namespace
}  // namespace toolbase::MUtility
