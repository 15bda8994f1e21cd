/*
 * Checks the state data set from single values up to whole saved texts and placed forms. Most
 * tests build sets with the Set helper, change some values and compare the result with exact
 * variants, so a wrong type fails as well as a wrong value. Saving and loading are tested as a
 * pair: the text of one set is loaded into a second one built with the same names and defaults.
 * In-memory forms stand for windows, which lets the placement tests work with plain coordinates.
 */
#include "toolbase/capp_state_data.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/date.hpp"
#include "runtime/form.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "toolbase/gutility_settings.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using runtime::ui::InMemoryForm;

const GUtilitySettings kUtility;

// Builds a set whose values are also their defaults, so nothing in it counts as modified until a
// test assigns a value. The type given here is the one that loaded values are later coerced to.
std::shared_ptr<CAppStateData> Set(std::initializer_list<std::pair<const char*, Variant>> data,
                                   std::string_view name = "State") {
  auto set = kUtility.AppStateData(name);
  for (const auto& [datumName, value] : data) set->Add(kUtility.AppStateDatum(datumName, value));
  return set;
}

TEST(AppStateData, ANewDatumHoldsItsValueAsDefault) {
  const auto datum = kUtility.AppStateDatum("Width", 12.5f);
  EXPECT_EQ(datum->Name(), "Width");
  EXPECT_EQ(datum->Value(), Variant(12.5f));
  EXPECT_EQ(datum->DefaultValue(), Variant(12.5f));
  EXPECT_FALSE(datum->IsAggregate());
  EXPECT_FALSE(datum->IsModified());
  // Assigning changes the value alone; the default stays 12.5, which is what GetValue(true)
  // returns and Reset goes back to.
  datum->Value(3.0f);
  EXPECT_TRUE(datum->IsModified());
  EXPECT_EQ(datum->GetValue(), Variant(3.0f));
  EXPECT_EQ(datum->GetValue(true), Variant(12.5f));
  datum->Reset();
  EXPECT_FALSE(datum->IsModified());
}

TEST(AppStateData, ModifiedComparesNumbersByValueAndTextsExactly) {
  // Numeric kinds compare by value: 5 equals 5.0, True equals -1, an Empty default equals 0 and a
  // date equals its serial number. A text differs from a number even when it reads the same, and
  // letter case counts. Null matches Null but not an empty text.
  const struct {
    Variant defaultValue;
    Variant value;
    bool modified;
  } cases[] = {
      {int32_t{5}, 5.0, false},          {int32_t{5}, "5", true},      {"abc", "ABC", true},
      {"abc", "abc", false},             {true, int32_t{-1}, false},   {Variant(), int32_t{0}, false},
      {Variant::Null(), Variant::Null(), false}, {Variant::Null(), "", true}, {runtime::Date(2.0), 2.0, false},
  };
  for (const auto& c : cases) {
    const auto datum = kUtility.AppStateDatum("d", c.defaultValue);
    datum->Value(c.value);
    EXPECT_EQ(datum->IsModified(), c.modified)
        << runtime::TypeName(c.defaultValue) << " " << runtime::TypeName(c.value);
  }
}

TEST(AppStateData, OnlyModifiedDataAreWritten) {
  const auto set = Set({{"a", int32_t{1}}, {"b", int32_t{2}}});
  // An unmodified set still writes its own element, but with no count and no data inside.
  EXPECT_EQ(set->XML(), "<PropertyBag><CAppStateData/></PropertyBag>");
  set->Item("a")->Value(int32_t{5});
  // Only a differs from its default, so the count is 1 and b is absent. D_1 is the position among
  // the modified data, and the datum's name is in the N element.
  EXPECT_EQ(set->XML(),
            "<PropertyBag><CAppStateData><D_Ct>1</D_Ct><CAppStateDatum name=\"D_1\"><N>a</N><T>O</T><V>5</V>"
            "</CAppStateDatum></CAppStateData></PropertyBag>");
}

TEST(AppStateData, ValuesReloadWithTheTypesOfTheLiveSet) {
  // A comma as decimal symbol would turn 12.5 into "12,5" if the text followed the regional
  // settings. The expected forms below show a point, so a text saved under one setting can be
  // loaded under another.
  const runtime::testing::ScopedRegional regional({.DigitGroupingSymbol = ".", .DecimalSymbol = ","});
  const auto saved = Set({{"Flag", false},
                          {"Width", 1.0f},
                          {"Ratio", 0.5},
                          {"When", runtime::Date(1.0)},
                          {"Note", ""},
                          {"Count", int32_t{0}}});
  saved->Item("Flag")->Value(true);
  saved->Item("Width")->Value(12.5f);
  saved->Item("Ratio")->Value(0.25);
  // Serial 38000.5 is 14 January 2004 at noon: 38000 days after 30 December 1899 and half a day.
  saved->Item("When")->Value(runtime::Date(38000.5));
  // The text contains the sequence that ends a CDATA section. It is written with an escaped
  // bracket and must come back unchanged.
  saved->Item("Note")->Value("a <b> ]]> c");
  saved->Item("Count")->Value(int32_t{7});
  const std::string xml = saved->XML();
  for (const char* form : {"<N>Flag</N><T>O</T><V>True</V>", "<N>Width</N><T>S</T><V>12.5</V>",
                           "<N>Ratio</N><T>R</T><V>0.25</V>", "<N>When</N><T>D</T><V>2004/01/14 12:00:00</V>",
                           "<N>Note</N><T>O</T><V><![CDATA[a <b> ]]&gt; c]]></V>"}) {
    EXPECT_NE(xml.find(form), std::string::npos) << form << "\n" << xml;
  }

  // A second set with the same names, types and defaults, as a client would build at its next
  // start. Its types decide what the loaded text becomes.
  const auto live = Set({{"Flag", false},
                         {"Width", 1.0f},
                         {"Ratio", 0.5},
                         {"When", runtime::Date(1.0)},
                         {"Note", ""},
                         {"Count", int32_t{0}}});
  live->XML(xml);
  EXPECT_EQ(live->Item("Flag")->Value(), Variant(true));
  EXPECT_EQ(live->Item("Width")->Value(), Variant(12.5f));
  EXPECT_EQ(live->Item("Ratio")->Value(), Variant(0.25));
  EXPECT_EQ(live->Item("When")->Value(), Variant(runtime::Date(38000.5)));
  EXPECT_EQ(live->Item("Note")->Value(), Variant("a <b> ]]> c"));
  EXPECT_EQ(live->Item("Count")->Value(), Variant(int32_t{7}));
  // CompareData walks the live set, which holds the same six names, so this covers the whole set
  // once more.
  EXPECT_TRUE(live->CompareData(*saved));
}

TEST(AppStateData, LoadingTouchesOnlyTheNamesThatConvert) {
  // The text offers one value that does not convert to a Long and one name the set lacks. Neither
  // may change a value, add a datum or raise an error.
  const auto live = Set({{"Count", int32_t{3}}, {"Other", "x"}});
  live->XML("<PropertyBag><CAppStateData><D_Ct>2</D_Ct>"
            "<CAppStateDatum name=\"D_1\"><N>Count</N><T>O</T><V>many</V></CAppStateDatum>"
            "<CAppStateDatum name=\"D_2\"><N>Missing</N><T>O</T><V>1</V></CAppStateDatum>"
            "</CAppStateData></PropertyBag>");
  EXPECT_EQ(live->Item("Count")->Value(), Variant(int32_t{3}));
  EXPECT_EQ(live->Count(), 2);
  // A set without data, a bag holding some other element and an empty text all load as nothing.
  for (const char* text : {"<PropertyBag><CAppStateData/></PropertyBag>", "<PropertyBag><Other/></PropertyBag>", ""}) {
    live->XML(text);
    EXPECT_EQ(live->Item("Count")->Value(), Variant(int32_t{3})) << text;
  }
  // An element that is not closed is no valid XML, and unlike the texts above it raises.
  EXPECT_EQ(ErrorOf([&] { live->XML("<PropertyBag>"); }), runtime::ComNumber(0x3E7));
}

TEST(AppStateData, OnlyTheSavedValuesThereAreReadWhateverTheirCount) {
  const auto live = Set({{"Count", int32_t{3}}, {"Other", "x"}});
  // The count claims 200 million data while two are present, so reading must follow the elements
  // found rather than count up to the claim. They also stand out of order, D_3 before D_1, and
  // both are taken.
  live->XML("<PropertyBag><CAppStateData><D_Ct>200000000</D_Ct>"
            "<CAppStateDatum name=\"D_3\"><N>Other</N><T>O</T><V>y</V></CAppStateDatum>"
            "<CAppStateDatum name=\"D_1\"><N>Count</N><T>O</T><V>5</V></CAppStateDatum>"
            "</CAppStateData></PropertyBag>");
  EXPECT_EQ(live->Item("Count")->Value(), Variant(int32_t{5}));
  EXPECT_EQ(live->Item("Other")->Value(), Variant("y"));
  // The count also acts as an upper limit: with a count of 1, D_2 is ignored and the 5 from the
  // first load stays.
  live->XML("<PropertyBag><CAppStateData><D_Ct>1</D_Ct>"
            "<CAppStateDatum name=\"D_2\"><N>Count</N><T>O</T><V>6</V></CAppStateDatum>"
            "</CAppStateData></PropertyBag>");
  EXPECT_EQ(live->Item("Count")->Value(), Variant(int32_t{5})) << "past the count";
  EXPECT_EQ(live->Count(), 2);
}

TEST(AppStateData, AggregatesNestAWholeSet) {
  const auto inner = Set({{"x", int32_t{1}}, {"y", int32_t{2}}, {"z", int32_t{3}}}, "Inner");
  const auto outer = Set({{"a", int32_t{0}}, {"b", int32_t{0}}});
  EXPECT_EQ(outer->AddData(inner), inner);
  const auto aggregate = outer->Item("Inner");
  EXPECT_TRUE(aggregate->IsAggregate());
  // The aggregate is one datum beside a and b, which makes 3. The deep count replaces it by the
  // three data of the inner set: 1 + 1 + 3 = 5.
  EXPECT_EQ(outer->Count(), 3);
  EXPECT_EQ(outer->Count(true), 5);
  EXPECT_FALSE(aggregate->IsModified());
  // The change goes through the test's own pointer, and the aggregate sees it because it holds
  // that same set.
  inner->Item("y")->Value(int32_t{20});
  EXPECT_TRUE(aggregate->IsModified());
  aggregate->Reset();
  EXPECT_EQ(inner->Item("y")->Value(), Variant(int32_t{20})) << "value and default are the same set";

  const std::string xml = outer->XML();
  // The nested set is saved by the same rule as the outer one: it has its own count of 1 and holds
  // y alone, since x and z still have their defaults.
  EXPECT_NE(xml.find("<N>Inner</N><T>A</T><CAppStateData name=\"V\"><D_Ct>1</D_Ct><CAppStateDatum name=\"D_1\">"
                     "<N>y</N><T>O</T><V>20</V>"),
            std::string::npos)
      << xml;
  const auto fresh = Set({{"a", int32_t{0}}, {"b", int32_t{0}}});
  // The aggregate must be there before loading, because loading fills existing data and adds none.
  fresh->AddData(Set({{"x", int32_t{1}}, {"y", int32_t{2}}, {"z", int32_t{3}}}, "Inner"));
  fresh->XML(xml);
  EXPECT_EQ(fresh->Item("Inner")->NestedData()->Item("y")->Value(), Variant(int32_t{20}));
  EXPECT_TRUE(fresh->CompareData(*outer));
}

TEST(AppStateData, CompareDataIsOneWay) {
  const auto small = Set({{"a", int32_t{1}}});
  const auto large = Set({{"a", 1.0}, {"b", int32_t{2}}});
  // The large set's 1.0 is coerced to the Long of the small one and equals 1. The other direction
  // fails on b, which the small set lacks.
  EXPECT_TRUE(small->CompareData(*large));
  EXPECT_FALSE(large->CompareData(*small));
  // The text "2" does convert to a Long, so the comparison fails on the value, 2 against 1, not on
  // the type.
  large->Item("a")->Value("2");
  EXPECT_FALSE(small->CompareData(*large));
  // CoerceData has no conversion to Empty, and its Empty result is read as a failure.
  EXPECT_FALSE(Set({{"e", Variant()}})->CompareData(*Set({{"e", Variant()}}))) << "an empty value never equals";
}

TEST(AppStateData, CoerceDataNeverRaises) {
  // Empty is expected where the conversion fails or does not exist: "x" is no number, 70000
  // exceeds the 32767 of an Integer, Null has no text, and Object and Currency are not among the
  // supported types. 2.5 becomes 2 because halves round to the even number.
  const struct {
    int32_t type;
    Variant value;
    Variant expected;
  } cases[] = {
      {runtime::vbInteger, "12", int16_t{12}},   {runtime::vbLong, 2.5, int32_t{2}},
      {runtime::vbSingle, "1.5", 1.5f},          {runtime::vbDouble, int32_t{3}, 3.0},
      {runtime::vbDate, 2.0, runtime::Date(2.0)}, {runtime::vbString, true, "True"},
      {runtime::vbBoolean, "False", false},      {runtime::vbLong, "x", Variant()},
      {runtime::vbInteger, int32_t{70000}, Variant()}, {runtime::vbObject, int32_t{1}, Variant()},
      {runtime::vbCurrency, int32_t{1}, Variant()}, {runtime::vbString, Variant::Null(), Variant()},
  };
  for (const auto& c : cases) EXPECT_EQ(CAppStateData::CoerceData(c.type, c.value), c.expected) << c.type;
}

TEST(AppStateData, TheCollection) {
  const auto set = Set({{"a", int32_t{1}}, {"b", int32_t{2}}});
  EXPECT_EQ(set->Item(2)->Name(), "b");
  // Names are matched without regard to case, which is also why adding B next to b raises the
  // duplicate key error below.
  EXPECT_EQ(set->Item("A")->Name(), "a");
  EXPECT_EQ(set->Item("c"), nullptr);
  EXPECT_EQ(set->Item(3), nullptr);
  EXPECT_EQ(ErrorOf([&] { set->Add(kUtility.AppStateDatum("B", 1)); }), runtime::errDuplicateKey);
  EXPECT_EQ(ErrorOf([&] { set->Add(nullptr); }), runtime::ComNumber(0x3E7));
  EXPECT_EQ(ErrorOf([&] { set->AddData(nullptr); }), runtime::ComNumber(0x3E7));
  // Looking up a missing name gives null, but deleting one raises.
  EXPECT_EQ(ErrorOf([&] { set->Delete("c"); }), runtime::errInvalidProcedureCall);
  set->Delete("A");
  EXPECT_EQ(set->Count(), 1);

  const auto owner = std::make_shared<InMemoryForm>();
  auto empty = kUtility.AppStateData("e");
  empty->Owner(owner);
  empty->OwnerCorner(appFormBottomLeft);
  empty->Clear();
  EXPECT_EQ(empty->Owner(), owner) << "an empty set keeps its owner";
  set->Owner(owner);
  set->OwnerCorner(appFormBottomLeft);
  // One datum, b, is left after the deletion, so the set is not empty and Clear also drops its
  // owner and corner, unlike the empty set above.
  set->Clear();
  EXPECT_EQ(set->Count(), 0);
  EXPECT_EQ(set->Owner(), nullptr);
  EXPECT_EQ(set->OwnerCorner(), appFormTopLeft);
}

TEST(AppStateData, CloneCopiesEveryDatum) {
  const auto inner = Set({{"x", int32_t{1}}}, "Inner");
  const auto set = Set({{"a", int32_t{1}}});
  set->AddData(inner);
  set->Item("a")->Value(int32_t{9});
  set->OwnerCorner(appFormTopRight);
  const auto copy = set->Clone();
  EXPECT_EQ(copy->Name(), "State");
  EXPECT_EQ(copy->OwnerCorner(), appFormTopRight);
  // Value and default are copied separately, so the copy of a is still modified: 9 against a
  // default of 1.
  EXPECT_EQ(copy->Item("a")->Value(), Variant(int32_t{9}));
  EXPECT_EQ(copy->Item("a")->DefaultValue(), Variant(int32_t{1}));
  EXPECT_NE(copy->Item("a"), set->Item("a"));
  const auto copiedAggregate = copy->Item("Inner");
  EXPECT_NE(copiedAggregate->NestedData(), inner);
  EXPECT_NE(copiedAggregate->Value(), copiedAggregate->DefaultValue()) << "separate clones";
  // In the original aggregate value and default are one set; in the clone they are two. Changing x
  // in the clone therefore makes it differ from its default, and the original inner set keeps 1.
  copiedAggregate->NestedData()->Item("x")->Value(int32_t{5});
  EXPECT_EQ(inner->Item("x")->Value(), Variant(int32_t{1}));
  EXPECT_TRUE(copiedAggregate->IsModified());
}

TEST(AppStateData, NotifyRaisesStateChange) {
  const auto set = kUtility.AppStateData("s");
  int calls = 0;
  const auto id = set->OnStateChange([&] { ++calls; });
  set->Notify();
  set->RemoveHandler(id);
  // The second call comes after the handler was removed, so the counter must stay at 1.
  set->Notify();
  EXPECT_EQ(calls, 1);
}

TEST(AppStateData, FormsArePlacedRelativeToTheOwnersCorner) {
  // The owner's bottom right corner lies at 1000 + 3000 = 4000 and 2000 + 4000 = 6000. With stored
  // offsets of 0 the form lands exactly there.
  const auto owner = std::make_shared<InMemoryForm>(1000, 2000, 3000, 4000);
  const auto set = Set({{"Left", 0.0f}, {"Top", 0.0f}, {"Width", 500.0f}, {"Height", 600.0f}});
  set->Owner(owner);
  set->OwnerCorner(appFormBottomRight);
  InMemoryForm form(10, 20, 30, 40);
  set->SetFormSize(form);
  EXPECT_EQ(form.Left(), 4000);
  EXPECT_EQ(form.Top(), 6000);
  EXPECT_EQ(form.Width(), 500);
  EXPECT_EQ(form.Height(), 600);

  // Reading back subtracts the same corner: 4100 - 4000 = 100 and 6200 - 6000 = 200. The size is
  // stored as it is.
  form.Move(4100, 6200, 700, 800);
  set->GetFormSize(form);
  EXPECT_EQ(set->Item("Left")->Value(), Variant(100.0f));
  EXPECT_EQ(set->Item("Top")->Value(), Variant(200.0f));
  EXPECT_EQ(set->Item("Width")->Value(), Variant(700.0f));

  set->OwnerCorner(7);  // no corner: absolute positions
  set->SetFormSize(form);
  EXPECT_EQ(form.Left(), 100);
}

TEST(AppStateData, AMaximizedFormGetsItsRestoredRectangle) {
  // Placing and reading a maximized form both work on its restored rectangle. The new position and
  // width therefore show on the form itself once it returns to the normal state.
  InMemoryForm form(10, 20, 30, 40);
  form.WindowState(runtime::ui::vbMaximized);
  Set({{"Left", 150.0f}, {"Top", 300.0f}, {"Width", 1500.0f}, {"Height", 3000.0f}})->SetFormSize(form);
  const auto stored = Set({{"Left", 0.0f}, {"Top", 0.0f}, {"Width", 0.0f}, {"Height", 0.0f}});
  stored->GetFormSize(form);
  EXPECT_EQ(stored->Item("Left")->Value(), Variant(150.0f));
  EXPECT_EQ(stored->Item("Height")->Value(), Variant(3000.0f));
  form.WindowState(runtime::ui::vbNormal);
  EXPECT_EQ(form.Left(), 150);
  EXPECT_EQ(form.Width(), 1500);
}

TEST(AppStateData, OnlyTheStoredPartsOfThePlacementApply) {
  InMemoryForm form(10, 20, 30, 40);
  Set({{"Width", 500.0f}, {"Height", 600.0f}})->SetFormSize(form);
  EXPECT_EQ(form.Left(), 10);
  EXPECT_EQ(form.Width(), 500);
  Set({{"Left", 1.0f}, {"Width", 1.0f}, {"Height", 2.0f}})->SetFormSize(form);
  EXPECT_EQ(form.Left(), 10) << "Left without Top moves nothing";
  EXPECT_EQ(form.Width(), 1);
  // The text fails to convert before the form is touched, so Top stays at 20 although its own
  // value is a valid number.
  Set({{"Left", "far"}, {"Top", 5.0f}})->SetFormSize(form);
  EXPECT_EQ(form.Top(), 20) << "a value that is no number changes nothing";

  // Neither pair is complete, as Top and Height are missing, so GetFormSize reads nothing from the
  // form and Left keeps its 0.
  const auto onlyLeft = Set({{"Left", 0.0f}, {"Width", 0.0f}});
  onlyLeft->GetFormSize(form);
  EXPECT_EQ(onlyLeft->Item("Left")->Value(), Variant(0.0f));
  EXPECT_FALSE(onlyLeft->Exists("Top")) << "data are never created";
}

}  // namespace
}  // namespace toolbase
