/*
 * Checks that regional settings go to the registry of the current prefix and are read back from
 * it, on the same thread, on another thread and in a child process. The tests count on the
 * fixture's prefix holding no settings at first; a nested TempPrefix puts another registry in
 * force until its scope ends.
 */
#include "runtime/regional.hpp"
#include "runtime/testing/scoped_regional.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/registry.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

constexpr const char* kInternational = "\\HKEY_CURRENT_USER\\Control Panel\\International";

// Joins the fields with "|" in the order RegionalSettings declares them; the strings expected of
// the child below rely on that order.
NERIMO_CHILD_ACTION(PrintRegional) {
  const RegionalSettings s = Regional();
  std::printf("%s|%s|%s|%s|%s|%s|%s|%s|%s", s.DigitGroupingSymbol.c_str(), s.NegativeSign.c_str(),
              s.DecimalSymbol.c_str(), s.ListSeparator.c_str(), s.TimeSeparator.c_str(), s.ShortTimeFormat.c_str(),
              s.ShortDateFormat.c_str(), s.DateSeparator.c_str(), s.LongDateFormat.c_str());
  return 0;
}

// A decimal-comma user with a long date of his own and a minus sign that is
// not ASCII.
RegionalSettings German() {
  RegionalSettings s = testing::Continental();
  s.LongDateFormat = "dddd, d. MMMM yyyy";
  s.NegativeSign = "−";
  return s;
}

class RegionalTest : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
};

TEST_F(RegionalTest, DefaultsUntilSomethingIsStored) {
  EXPECT_EQ(Regional(), RegionalSettings{});
  // Load opens the key without creating it, so falling back to the defaults leaves no trace in the
  // registry.
  EXPECT_FALSE(RegistryStore::Current()->OpenKey(kInternational)) << "reading stores nothing";
}

TEST_F(RegionalTest, SetRegionalStoresOneValuePerField) {
  SetRegional(German());
  auto store = RegistryStore::Current();
  const auto key = store->OpenKey(kInternational);
  ASSERT_TRUE(key);
  EXPECT_EQ(store->FindValue(*key, "sDecimal"), ",");
  EXPECT_EQ(store->FindValue(*key, "sShortDate"), "dd.MM.yyyy");
  // Save writes every field, changed or not, so this count grows with each field added to the
  // table.
  EXPECT_EQ(store->Values(*key).size(), 9u);
}

TEST_F(RegionalTest, StoredSettingsAreSeenByANewProcess) {
  const auto before = runtime::testing::RunChild("PrintRegional");
  EXPECT_EQ(before.output, ",|-|.|,|:|hh:mm:ss|MM/dd/yyyy|/|DDDD, MMMM DD, YYYY");

  SetRegional(German());
  const auto after = runtime::testing::RunChild("PrintRegional");
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_EQ(after.output, ".|−|,|;|.|HH.mm.ss|dd.MM.yyyy|.|dddd, d. MMMM yyyy");
}

TEST_F(RegionalTest, MissingFieldsKeepTheirDefaults) {
  auto store = RegistryStore::Current();
  // Written before Regional() first reads this prefix: once the settings are in force, a write
  // straight to the store goes unnoticed until the prefix changes or SetRegional runs.
  store->SetValue(store->CreateKey(kInternational), "sDecimal", ",");
  RegionalSettings expected;
  expected.DecimalSymbol = ",";
  EXPECT_EQ(Regional(), expected);
}

TEST_F(RegionalTest, EachPrefixHasItsOwnSettings) {
  SetRegional(German());
  EXPECT_EQ(Regional(), German());
  {
    runtime::testing::TempPrefix other;
    EXPECT_EQ(Regional(), RegionalSettings{});
    RegionalSettings mine;
    mine.DecimalSymbol = ",";
    SetRegional(mine);
    EXPECT_EQ(Regional(), mine);
  }
  EXPECT_EQ(Regional(), German()) << "back in the first prefix, its stored settings";
}

TEST_F(RegionalTest, SettingsHandedOutStayAsTheyWereAfterAChange) {
  const RegionalSettings& before = Regional();
  SetRegional(German());
  EXPECT_EQ(before, RegionalSettings{});
  EXPECT_EQ(Regional(), German());
  SetRegional(RegionalSettings{});
  // Compares addresses: PutInForce reuses an equal value from the kept deque, and appending to a
  // deque leaves references to its elements valid.
  EXPECT_EQ(&Regional(), &before) << "a value in force again is the one kept";
}

TEST_F(RegionalTest, AChangeOnAnotherThreadIsSeenAtOnce) {
  // Fills this thread's cached view, so that the read after the other thread's change must notice
  // the new generation and drop it.
  EXPECT_EQ(Regional(), RegionalSettings{});
  runtime::testing::InFreshThread([] {
    EXPECT_EQ(Regional(), RegionalSettings{});
    SetRegional(German());
  });
  EXPECT_EQ(Regional(), German());
  {
    runtime::testing::TempPrefix other;
    runtime::testing::InFreshThread([] { EXPECT_EQ(Regional(), RegionalSettings{}); });
  }
  EXPECT_EQ(Regional(), German()) << "read again from the first prefix's registry";
}

TEST_F(RegionalTest, SubscribersHearOfEveryChangeUntilTheyLeave) {
  int calls = 0;
  RegionalSettings seen;
  const int64_t id = SubscribeRegional([&] {
    ++calls;
    // This call may need the settings mutex, which works because SetRegional releases it before
    // calling the subscribers.
    seen = Regional();
  });
  SetRegional(German());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, German()) << "a subscriber reads the new settings";
  UnsubscribeRegional(id);
  SetRegional(RegionalSettings{});
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace runtime
