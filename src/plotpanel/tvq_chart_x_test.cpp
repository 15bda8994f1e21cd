/*
 * Drives the chart control the way a page's script does, by late-bound calls, and checks results,
 * failures, events and the member table. The Control fixture holds a control with a window, and
 * its Call helper sends steps by name and by identifier in turn; LoadPage uses it to define
 * columns and then rows. Tests that need by-reference answers call the control directly with their
 * own argument vector. Events travel the other way, from the panel to a RecordingSink, which can
 * write answers into the arguments.
 */
#include "plotpanel/tvq_chart_x.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace plotpanel {
namespace {

using runtime::Variant;
using runtime::ui::ScopedPresenter;
using runtime::ui::ScriptedPresenter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The page's event handler: records each event and answers by-reference
// arguments with what the test asked for.
class RecordingSink : public IVQChartXEvents {
public:
  // The line is built before any answer is written, so events shows what the panel sent: with
  // refuse set, a resize to 300 by 200 is logged as "201 300 200 True" although args[2] then
  // becomes false.
  void Invoke(int32_t dispId, std::vector<Variant>& args) override {
    std::string line = std::to_string(dispId);
    for (const Variant& arg : args) line += " " + runtime::CStr(arg);
    events.push_back(line);
    if (dispId == dispOnCanResize) {
      if (refuse) args[2] = false;
      if (width) args[0] = *width;
    }
    if (dispId == dispOnConstrainedResize && maxWidth) args[2] = *maxWidth;
  }

  std::vector<std::string> events;
  bool refuse = false;
  std::optional<int32_t> width;
  std::optional<int32_t> maxWidth;
};

class Control : public ::testing::Test {
protected:
  Control() { control_->Panel().CreateWnd(); }

  // By name or by dispatch identifier, alternately, so both paths carry
  // every step of a page's load.
  HRESULT Call(std::string_view name, std::vector<Variant> args, Variant* result = nullptr,
               int32_t kind = DISPATCH_METHOD) {
    // args is a copy, so values written into by-reference arguments do not reach the caller of
    // Call.
    Variant ignored;
    Variant& out = result ? *result : ignored;
    // Flipped before use, so the first call goes by name and the second by identifier. The eleven
    // calls of LoadPage start and end by name, and DataColumnAdd and DataAddRowData are each sent
    // both ways.
    byName_ = !byName_;
    if (byName_) return control_->InvokeByName(name, kind, args, out);
    return control_->InvokeByDispId(TVQChartX::DispIdOf(name), kind, args, out);
  }

  Variant Get(std::string_view name) {
    Variant result;
    // Script engines send both flags for a read in an expression, because the syntax does not tell
    // a property from a method. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    EXPECT_EQ(Call(name, {}, &result, DISPATCH_PROPERTYGET | DISPATCH_METHOD), S_OK) << name;
    return result;
  }

  // Columns come first, since the order text names them and the rows follow that order. A failed
  // ASSERT leaves only this function, and the calling test goes on.
  void LoadPage() {
    ASSERT_EQ(Call("DataColumnsClear", {}), S_OK);
    ASSERT_EQ(Call("BeginColumnUpdate", {}), S_OK);
    ASSERT_EQ(Call("DataColumnAdd", {"When", "When", int32_t{ftDateTime}, 0, int32_t{gfNA}, int32_t{gfNA}, "", true,
                                     int32_t{gaNA}, 1}),
              S_OK);
    ASSERT_EQ(Call("DataColumnAdd", {"Cell", "Cell", int32_t{ftString}, 20, int32_t{gfNA}, int32_t{gfNA}, "", true,
                                     int32_t{gaNA}, 1}),
              S_OK);
    ASSERT_EQ(Call("DataColumnAdd", {"Calls", "Calls", int32_t{ftInteger}, 0, int32_t{gfSum}, int32_t{gfSum}, "0",
                                     true, int32_t{gaY1}, 0}),
              S_OK);
    ASSERT_EQ(Call("EndColumnUpdate", {}), S_OK);
    // The order text and the rows line up field by field, so 12 in the first row belongs to Calls.
    ASSERT_EQ(Call("DataAddColumnOrder", {"When;Cell;Calls", ";"}), S_OK);
    ASSERT_EQ(Call("BeginUpdate", {}), S_OK);
    ASSERT_EQ(Call("DataAddRowData", {"2004-03-07 00:00:00;c1;12", ";"}), S_OK);
    ASSERT_EQ(Call("DataAddRowData", {"2004-03-07 01:00:00;c2;7", ";"}), S_OK);
    ASSERT_EQ(Call("EndUpdate", {}), S_OK);
  }

  // Members are destroyed in reverse order, so control_ lets go of its control before the window
  // system, presenter and regional settings go away. Keep it below them.
  const runtime::testing::ScopedRegional regional_{runtime::RegionalSettings{}};
  ScopedPresenter<ScriptedPresenter> presenter_;
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows_;
  std::shared_ptr<TVQChartX> control_ = std::make_shared<TVQChartX>();
  bool byName_ = false;
};

TEST(IVQChartXMembers, AreTheInterfacesNinetySixEntriesInOrder) {
  const auto members = IVQChartXMembers();
  ASSERT_EQ(members.size(), 96u);
  std::set<std::string> hidden;
  std::map<int32_t, std::string> names;
  std::map<MemberKind, int32_t> kinds;
  for (const MemberEntry& entry : members) {
    ASSERT_FALSE(entry.Name.empty());
    if (entry.Hidden) hidden.insert(std::string(entry.Name));
    // emplace keeps the first name stored for an identifier and returns that entry, so a later
    // entry with another name fails the comparison. Entries may share an identifier, as the Get
    // and Let of one property do.
    const auto [named, added] = names.emplace(entry.DispId, entry.Name);
    EXPECT_EQ(named->second, entry.Name) << "one name per identifier";
    ++kinds[entry.Kind];
  }
  EXPECT_EQ(hidden, (std::set<std::string>{"ChartMode", "Grouping", "GroupBy", "Sorting", "SortBy", "View",
                                           "VisibleObservation", "VisibleObjects", "Swappable", "InUpdate",
                                           "GridFilter", "GridGrouping", "RunMode", "DoubleBuffered", "AlignDisabled",
                                           "VisibleDockClientCount"}));
  EXPECT_EQ(kinds[MemberKind::Get], 36);
  EXPECT_EQ(kinds[MemberKind::Let], 33);
  EXPECT_EQ(kinds[MemberKind::Set], 1);
  EXPECT_EQ(kinds[MemberKind::Method], 26);
  struct Place {
    size_t Number;  // 1-based, as the interface lists them
    std::string_view Name;
    MemberKind Kind;
    int32_t DispId;
  };
  // Places spread from 1 to 96 pin the order, since an entry inserted or dropped moves those after
  // it. The negative identifiers are the standard OLE ones for caption, font and about box.
  for (const Place& place : {Place{1, "ChartMode", MemberKind::Get, 201}, Place{19, "InUpdate", MemberKind::Get, 210},
                             Place{24, "GetReportXML", MemberKind::Method, 213},
                             Place{37, "EndUpdate", MemberKind::Method, 226},
                             Place{38, "Alignment", MemberKind::Get, 227}, Place{49, "Caption", MemberKind::Let, -518},
                             Place{68, "Font", MemberKind::Set, -512}, Place{81, "AlignDisabled", MemberKind::Get, 244},
                             Place{88, "SetSubComponent", MemberKind::Method, 251},
                             Place{89, "AboutBox", MemberKind::Method, -552},
                             Place{94, "RunMode", MemberKind::Let, 255},
                             Place{96, "CurrentChartInstallType", MemberKind::Method, 257}}) {
    const MemberEntry& entry = members[place.Number - 1];
    EXPECT_EQ(entry.Name, place.Name) << place.Number;
    EXPECT_EQ(entry.Kind, place.Kind) << place.Number;
    EXPECT_EQ(entry.DispId, place.DispId) << place.Number;
  }
  EXPECT_EQ(TVQChartX::DispIdOf("dataaddrowdata"), 222);
  EXPECT_EQ(TVQChartX::DispIdOf("NoSuchMember"), -1);
}

TEST_F(Control, APageLoadsColumnsAndRowsByNameAndByIdentifier) {
  LoadPage();
  Variant count;
  ASSERT_EQ(Call("DataColumnCount", {}, &count), S_OK);
  EXPECT_EQ(runtime::CLng(count), 7);  // the row key, three built-in columns and the page's three
  EXPECT_EQ(control_->Panel().RowTable().RecordCount(), 2);
  EXPECT_EQ(runtime::CStr(Get("FileVersion")), "0.1.0.28");

  // By now the alternation sends each property write by identifier and the read after it by name,
  // so both paths must reach the same state.
  ASSERT_EQ(Call("View", {int32_t{gwTable}}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(runtime::CLng(Get("View")), gwTable);
  ASSERT_EQ(Call("GroupBy", {"Cell"}, nullptr, DISPATCH_PROPERTYPUT), S_OK);
  EXPECT_EQ(runtime::CStr(Get("GroupBy")), "Cell");
  EXPECT_FALSE(runtime::CBool(Get("InUpdate")));

  // Held here rather than passed through Call, whose copy would keep the report text from coming
  // back.
  std::vector<Variant> args{true, Variant()};
  Variant ignored;
  ASSERT_EQ(control_->InvokeByName("GetReportXML", DISPATCH_METHOD, args, ignored), S_OK);
  const std::string report = runtime::CStr(args[1]);  // the by-reference argument
  EXPECT_THAT(report, HasSubstr("CommonProperites"));
  auto fresh = std::make_shared<TVQChartX>();
  fresh->Panel().CreateWnd();
  ASSERT_EQ(fresh->SetReportXML(report), S_OK);
  EXPECT_EQ(fresh->Panel().View(), gwTable);

  Variant templateText{""};
  std::vector<Variant> templateArgs{templateText};
  ASSERT_EQ(control_->InvokeByDispId(216, DISPATCH_METHOD, templateArgs, ignored), S_OK);
  EXPECT_GT(runtime::CStr(templateArgs[0]).size(), 10u);
}

TEST_F(Control, FailuresBecomeAFailureResultWithTheMessageAndNothingIsThrown) {
  LoadPage();
  ASSERT_EQ(Call("BeginUpdate", {}), S_OK);
  // The third field belongs to the integer column Calls, so the whole row is refused. The update
  // still has to be closed, and the count stays at the two rows of LoadPage.
  EXPECT_EQ(Call("DataAddRowData", {"2004-03-07 02:00:00;c3;many", ";"}), E_FAIL);
  EXPECT_THAT(control_->LastErrorInfo().Description, HasSubstr("Datatype missmatch on column CALLS"));
  ASSERT_EQ(Call("EndUpdate", {}), S_OK);
  EXPECT_EQ(control_->Panel().RowTable().RecordCount(), 2);

  bool ok = true;
  EXPECT_EQ(control_->DataAddRowData("2004-03-07 02:00:00;c3;x", ";", ok), E_FAIL);
  EXPECT_EQ(control_->put_View(7), E_FAIL);
  EXPECT_THAT(control_->LastErrorInfo().Description, HasSubstr("Invalid property value"));

  struct Case {
    std::string_view Name;
    int32_t Kind;
    std::vector<Variant> Args;
    HRESULT Result;
  };
  // The first two rows fail on the lookup: one name is unknown, the other has no write form. The
  // other three find their member and fail on the arguments: one of two given, text for a number,
  // a number for an object. Each Case is copied so that the call gets arguments it may change.
  for (Case c : std::vector<Case>{{"NoSuchMember", DISPATCH_METHOD, {}, DISP_E_UNKNOWNNAME},
                                  {"InUpdate", DISPATCH_PROPERTYPUT, {true}, DISP_E_MEMBERNOTFOUND},
                                  {"DataAddRowData", DISPATCH_METHOD, {"a"}, E_FAIL},
                                  {"ChartMode", DISPATCH_PROPERTYPUT, {"not a number"}, E_FAIL},
                                  {"Font", DISPATCH_PROPERTYPUTREF, {12}, E_FAIL}}) {
    Variant result;
    EXPECT_EQ(control_->InvokeByName(c.Name, c.Kind, c.Args, result), c.Result) << c.Name;
  }

  // A call by name inside the process raises what the page's script sees.
  std::vector<Variant> args{"2004-03-07 02:00:00;c3;x", ";"};
  // Unlike InvokeByName, Invoke throws, and the error carries the same number and message. FAIL is
  // reached only when nothing was thrown.
  try {
    control_->Invoke("DataAddRowData", args);
    FAIL() << "no error";
  } catch (const runtime::ComError& e) {
    EXPECT_EQ(e.Number(), E_FAIL);
    EXPECT_THAT(e.Description(), HasSubstr("Datatype missmatch on column CALLS"));
  }
}

// Calls each listed member with empty values, on a control without a window and on one with it.
// Only S_OK and E_FAIL are accepted, so a table entry that dispatch cannot find fails too.
TEST_F(Control, EveryMemberInAnyStateAnswersAResult) {
  runtime::VirtualClock clock;
  runtime::EventLoop loop(clock);
  for (const bool created : {false, true}) {
    auto control = std::make_shared<TVQChartX>();
    if (created) control->Panel().CreateWnd();
    // The second round meets the state the first one left, with every member already called once.
    for (int32_t round = 0; round < 2; ++round) {
      for (const MemberEntry& entry : IVQChartXMembers()) {
        std::vector<Variant> args(entry.Arguments.size());
        Variant result;
        const int32_t kind = entry.Kind == MemberKind::Get   ? DISPATCH_PROPERTYGET
                             : entry.Kind == MemberKind::Let ? DISPATCH_PROPERTYPUT
                             : entry.Kind == MemberKind::Set ? DISPATCH_PROPERTYPUTREF
                                                             : DISPATCH_METHOD;
        HRESULT hr = S_OK;
        EXPECT_NO_THROW(hr = control->InvokeByDispId(entry.DispId, kind, args, result)) << entry.Name;
        EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << entry.Name;
        if (hr == E_FAIL) {
          EXPECT_FALSE(control->LastErrorInfo().Description.empty()) << entry.Name;
        }
      }
    }
    bool inUpdate = true;
    EXPECT_EQ(control->get_InUpdate(inUpdate), S_OK);
  }
}

TEST_F(Control, EventsReachOnlyAConnectedSinkWhichCanVetoOrAlterAResize) {
  TVQChart& panel = control_->Panel();
  panel.ChangeBounds(500, 400);
  panel.Click();
  EXPECT_EQ(panel.Width(), 500);

  auto sink = std::make_shared<RecordingSink>();
  control_->EventSinkChanged(sink);
  panel.ChangeBounds(800, 600);
  panel.Click();
  panel.DblClick();
  // A resize asks 201 first, then 203 for limits, and ends with 205; the clicks give 202 and 204.
  EXPECT_THAT(sink->events, ElementsAre("201 800 600 True", "203 0 0 0 0", "205", "202", "204"));
  EXPECT_EQ(panel.Width(), 800);

  sink->events.clear();
  sink->refuse = true;
  // Refusal in 201 stops the resize at once: neither 203 nor 205 follows.
  EXPECT_FALSE(panel.ChangeBounds(300, 200));
  EXPECT_EQ(panel.Width(), 800);
  EXPECT_EQ(panel.Height(), 600);
  EXPECT_THAT(sink->events, ElementsAre("201 300 200 True"));

  sink->refuse = false;
  // Width answers apply in event order, 201 before 203, so the maximum has the last word. args[1]
  // is not touched, so the height stays as asked.
  sink->width = 640;
  sink->maxWidth = 600;
  EXPECT_TRUE(panel.ChangeBounds(300, 200));
  EXPECT_EQ(panel.Width(), 600);  // altered to 640, then held to the maximum
  EXPECT_EQ(panel.Height(), 200);

  auto next = std::make_shared<RecordingSink>();
  control_->EventSinkChanged(next);
  panel.Click();
  control_->EventSinkChanged(nullptr);
  panel.Click();
  EXPECT_THAT(next->events, ElementsAre("202"));
}

TEST_F(Control, SafetyOptionsPropertyBagAndAboutBox) {
  struct Case {
    std::string_view Iid;
    uint32_t Mask, Enabled;
    HRESULT SetResult;
    uint32_t Supported, Reported;
    HRESULT GetResult;
  };
  const std::string_view unknown = "{00000000-1111-2222-3333-444444444444}";
  // In the accepted rows the reported options are Mask & Enabled & Supported: 7 & 6 & 3 gives 2.
  // Options set in one row do not show in the next.
  for (const Case& c : {Case{IID_IDispatch, 3, 3, S_OK, 3, 3, S_OK}, Case{IID_IVQChartX, 1, 3, S_OK, 3, 1, S_OK},
                        Case{IID_IPersistPropertyBag, 7, 6, S_OK, 3, 2, S_OK},
                        Case{unknown, 3, 3, E_NOINTERFACE, 0, 0, E_NOINTERFACE}}) {
    EXPECT_EQ(control_->SetInterfaceSafetyOptions(c.Iid, c.Mask, c.Enabled), c.SetResult) << c.Iid;
    // 99 is none of the expected values, so a 0 for the unknown interface proves that the outputs
    // are written on failure too.
    uint32_t supported = 99;
    uint32_t enabled = 99;
    EXPECT_EQ(control_->GetInterfaceSafetyOptions(c.Iid, supported, enabled), c.GetResult) << c.Iid;
    EXPECT_EQ(supported, c.Supported) << c.Iid;
    EXPECT_EQ(enabled, c.Reported) << c.Iid;
  }

  // Parameters on the page's object tag are ignored.
  auto tag = std::make_shared<TVQChartX>();  // any object stands for the bag
  EXPECT_EQ(control_->InitNew(), S_OK);
  EXPECT_EQ(control_->Load(tag), S_OK);
  EXPECT_EQ(control_->Save(tag, true, true), S_OK);
  EXPECT_EQ(control_->Panel().VisibleObservation(), 24);
  std::string clsid;
  EXPECT_EQ(control_->GetClassID(clsid), S_OK);
  EXPECT_EQ(clsid, "{5FF5C207-FECF-4C97-913B-B8229B2408B0}");

  std::vector<Variant> none;
  Variant result;
  // The call succeeds without opening a dialog: the presenter has recorded nothing.
  EXPECT_EQ(control_->InvokeByDispId(-552, DISPATCH_METHOD, none, result), S_OK);
  EXPECT_THAT(presenter_->Record(), IsEmpty());
}

TEST_F(Control, PassThroughPropertiesAndTheFontBoundToThePanel) {
  struct Case {
    std::string_view Name;
    Variant Default;
    Variant Other;
  };
  // Values are compared as text, so the integer width a property returns does not matter. Each
  // default is read before the write, while the property is still untouched.
  for (const Case& c : std::vector<Case>{{"Alignment", int32_t{taCenter}, int32_t{taRightJustify}},
                                         {"BevelOuter", int32_t{bvRaised}, int32_t{bvLowered}},
                                         {"Caption", "", "Traffic"},
                                         {"Color", clBtnFace, int32_t{0xFF}},
                                         {"DragCursor", crDrag, int16_t{0}},
                                         {"Enabled", true, false},
                                         {"DoubleBuffered", false, true},
                                         {"Visible", true, false}}) {
    EXPECT_EQ(runtime::CStr(Get(c.Name)), runtime::CStr(c.Default)) << c.Name;
    ASSERT_EQ(Call(c.Name, {c.Other}, nullptr, DISPATCH_PROPERTYPUT), S_OK) << c.Name;
    EXPECT_EQ(runtime::CStr(Get(c.Name)), runtime::CStr(c.Other)) << c.Name;
  }
  EXPECT_EQ(control_->Panel().Properties().Caption, "Traffic");
  EXPECT_FALSE(runtime::CBool(Get("AlignDisabled")));

  const std::shared_ptr<runtime::Object> font = Get("Font").AsObject();
  runtime::CallByName(font, "Name", {"Arial"});
  runtime::CallByName(font, "Bold", {true});
  EXPECT_EQ(control_->Panel().Properties().Font->Name, "Arial");
  EXPECT_TRUE(control_->Panel().Properties().Font->Bold);

  // After the assignment two font objects exist side by side: the one read earlier follows the
  // panel, while other keeps a font of its own.
  auto other = std::make_shared<OleFont>(std::make_shared<PanelFont>(PanelFont{"Courier New", 12}));
  std::vector<Variant> args{Variant(other)};
  Variant ignored;
  ASSERT_EQ(control_->InvokeByDispId(-512, DISPATCH_PROPERTYPUTREF, args, ignored), S_OK);
  EXPECT_EQ(control_->Panel().Properties().Font->Name, "Courier New");
  EXPECT_EQ(runtime::CStr(runtime::CallByName(font, "Name")), "Courier New");  // still bound
  other->Font()->Size = 20;
  EXPECT_EQ(control_->Panel().Properties().Font->Size, 12);  // copied, not shared
}

// Runs without the fixture and never creates a window, so these properties must work without one.
// RegisterClasses has to come first, or CreateObject finds no class under that name.
TEST(VQChartXClass, IsCreatedByItsProgId) {
  RegisterClasses();
  const auto object = runtime::CreateObject("plotpanel.vqchartx");
  ASSERT_NE(std::dynamic_pointer_cast<TVQChartX>(object), nullptr);
  EXPECT_EQ(runtime::CStr(runtime::CallByName(object, "FileVersion")), "0.1.0.28");
  EXPECT_EQ(runtime::CLng(runtime::CallByName(object, "VisibleObjects")), 12);
  runtime::CallByName(object, "VisibleObjects", {int16_t{5}});
  EXPECT_EQ(runtime::CLng(runtime::CallByName(object, "VisibleObjects")), 5);
}

}  // namespace
}  // namespace plotpanel
