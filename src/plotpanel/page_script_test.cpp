/*
 * Feeds script lines to a real control and compares the JSON lines that come back, mostly
 * character by character. The fixture joins one control and one script and collects their output;
 * the tests cover successful calls, rejected lines and the resize question. Where the text alone
 * would not prove the effect, the control's state is checked too.
 */
#include "plotpanel/page_script.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plotpanel/tvq_chart_x.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"

namespace plotpanel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The order of the members matters: the regional settings and the presenter are in place before
// the control is made, and the script comes last because it needs the control and writes to out_.
// Destruction runs the other way, so the script disconnects while the control is still there.
class Script : public ::testing::Test {
protected:
  Script() { control_->Panel().CreateWnd(); }

  // Returns the lines of this run alone. The script object stays the same, so its line numbers and
  // failure count carry on from one run to the next.
  std::vector<std::string> Run(const std::vector<std::string>& lines) {
    out_.clear();
    for (const std::string& line : lines) script_.RunLine(line);
    return out_;
  }

  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter_;
  std::shared_ptr<TVQChartX> control_ = std::make_shared<TVQChartX>();
  std::vector<std::string> out_;
  PageScript script_{control_, [this](const std::string& line) { out_.push_back(line); }};
};

TEST_F(Script, CallsGetsAndLetsAnswerOneLineEach) {
  const auto out = Run({
      R"({"call": "BeginColumnUpdate"})",
      R"({"call": "DataColumnAdd", "args": ["When", "When", 11, 0, 0, 0, "", true, 0, 1]})",
      R"({"call": "DataColumnAdd", "args": ["Cell", "Cell", 1, 20, 0, 0, "", true, 0, 1]})",
      R"({"call": "DataColumnAdd", "args": ["Calls", "Calls", 3, 0, 1, 1, "0", true, 1, 0]})",
      R"({"call": "EndColumnUpdate"})",
      "",
      R"({"call": "DataAddColumnOrder", "args": ["When;Cell;Calls", ";"]})",
      R"({"call": "BeginUpdate"})",
      R"({"call": "DataAddRowData", "args": ["2004-03-07 00:00:00;c1;12", ";"]})",
      R"({"call": "DataAddRowData", "args": ["2004-03-07 01:00:00;c2;lots", ";"]})",
      R"({"call": "EndUpdate"})",
      R"({"let": "View", "value": 2})",
      R"({"get": "View"})",
      R"({"call": "DataColumnCount"})",
      R"({"call": "VisibleObjects"})",
  });
  // Fifteen lines go in and fourteen come out, since the blank one answers nothing. Indexes after
  // it are therefore one lower than the line's place in the list.
  ASSERT_EQ(out.size(), 14u);
  EXPECT_EQ(out[0], R"({"member":"BeginColumnUpdate","value":true})");
  // The second row carries "lots" where the Calls column expects a number.
  EXPECT_EQ(out[8], R"({"member":"DataAddRowData","hresult":"0x80004005","description":"Datatype missmatch on column CALLS"})");
  EXPECT_EQ(out[10], R"({"member":"View"})");
  EXPECT_EQ(out[11], R"({"member":"View","value":2})");
  EXPECT_EQ(out[12], R"({"member":"DataColumnCount","value":7})");
  // VisibleObjects is a property, so calling it without arguments falls back to reading it.
  EXPECT_EQ(out[13], R"({"member":"VisibleObjects","value":12})");
  EXPECT_EQ(script_.Failures(), 0);  // a member's failure is output, not a script failure
  EXPECT_EQ(control_->Panel().View(), gwBoth);
  // Of the two rows sent, only the one with a numeric last value was kept.
  EXPECT_EQ(control_->Panel().RowTable().RecordCount(), 1);

  // The null is a placeholder for an argument the member fills; its text comes back under "out",
  // and only the beginning of it is compared.
  const auto report = Run({R"({"call": "GetReportXML", "args": [false, null]})"});
  ASSERT_EQ(report.size(), 1u);
  EXPECT_THAT(report[0], HasSubstr(R"("out":["<?xml)"));
}

TEST_F(Script, LinesItCannotUnderstandAnswerAnErrorAndTheScriptGoesOn) {
  // Each line breaks a different check, except the last, which is valid and shows that the script
  // still runs after twelve errors. 100000 fits 32 bits but not the 16 of VisibleObjects, and
  // InUpdate exists but cannot be assigned.
  const auto out = Run({
      "not json",
      "[1, 2]",
      R"({"hello": 1})",
      R"({"call": "NoSuchMember"})",
      R"({"call": "DataAddRowData", "args": ["a"]})",
      R"({"call": "DataAddRowData", "args": ["a", 5]})",
      R"({"let": "VisibleObjects", "value": 100000})",
      R"({"let": "Grouping", "value": "yes"})",
      R"({"let": "InUpdate", "value": true})",
      R"({"let": "Font", "value": "Arial"})",
      R"({"call": "DataAddRow", "args": {"a": 1}})",
      R"({"resize": [1, 2, 3]})",
      R"({"get": "Swappable"})",
  });
  EXPECT_THAT(out, ElementsAre(R"({"error":"the line is not JSON","line":1})",
                               R"({"error":"the line is not a JSON object","line":2})",
                               R"({"error":"the line names no member: call, get or let","line":3})",
                               R"({"error":"no member NoSuchMember","line":4})",
                               R"({"error":"DataAddRowData takes 2 argument(s), not 1","line":5})",
                               R"({"error":"argument 2 of DataAddRowData must be a string","line":6})",
                               R"({"error":"argument 1 of VisibleObjects must be an integer","line":7})",
                               R"({"error":"argument 1 of Grouping must be true or false","line":8})",
                               R"({"error":"member InUpdate cannot be called so","line":9})",
                               R"({"error":"argument 1 of Font must be an object","line":10})",
                               R"({"error":"args must be an array","line":11})",
                               R"({"error":"resize takes [width, height] in integers","line":12})",
                               R"({"member":"Swappable","value":true})"));
  EXPECT_EQ(script_.Failures(), 12);
}

TEST_F(Script, TheNextResizeQuestionTakesTheScriptsAnswer) {
  const auto out = Run({
      R"({"answer": "OnCanResize", "Resize": false})",
      R"({"resize": [300, 200]})",
      R"({"answer": "OnCanResize", "NewWidth": 500})",
      R"({"resize": [300, 200]})",
  });
  // The refused resize ends with its question. The second question shows Resize true again, so the
  // first answer was used up, and its height stays 200 because only a width was answered; the two
  // further events follow from its being accepted.
  EXPECT_THAT(out, ElementsAre(R"({"event":"OnCanResize","NewWidth":300,"NewHeight":200,"Resize":false})",
                               R"({"event":"OnCanResize","NewWidth":500,"NewHeight":200,"Resize":true})",
                               R"({"event":"OnConstrainedResize","MinWidth":0,"MinHeight":0,"MaxWidth":0,"MaxHeight":0})",
                               R"({"event":"OnResize"})"));
  // The width is the script's 500, not the 300 that was asked for.
  EXPECT_EQ(control_->Panel().Width(), 500);
  EXPECT_EQ(script_.Failures(), 0);
}

}  // namespace
}  // namespace plotpanel
