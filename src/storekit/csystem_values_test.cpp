// The system value collection: keys, questions to the stand-in, duplicate
// keys, selection by name and server, and the collection's errors.
#include "storekit/csystem_values.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;
using testing::ScriptedBoxes;
using testing::StandIn;

// Makes a member without asking a server, keyed by KeyOf just as AddNew does it, so that AddValue
// and Values can be tested alone.
std::shared_ptr<CSystemValue> Member(std::string_view name, std::string_view server, int32_t port) {
  auto value = std::make_shared<CSystemValue>();
  value->Name(name);
  value->Value("1");
  value->ServerName(server);
  value->PortId(port);
  value->Key(CSystemValues::KeyOf(name, "1", server, port));
  return value;
}

// Lists the keys in the collection's order, so comparing the result checks the order of adding as
// well.
std::vector<std::string> Keys(const CSystemValues& values) {
  std::vector<std::string> keys;
  for (const auto& member : values) keys.push_back(member->Key());
  return keys;
}

TEST(CSystemValues, AddNewAsksTheServerAndKeepsTheAnswerUnderItsKey) {
  dataserver::ServerOptions options = testing::JournalledOptions();
  options.allowForward = true;
  StandIn standIn(options);
  ScriptedBoxes boxes;
  dataserver::testing::TestServer remote(testing::JournalledOptions());

  CSystemValues values;
  const auto local = values.AddNew("StartOfWeek", "1");
  EXPECT_EQ(local->Key(), "StartOfWeek.1");
  EXPECT_TRUE(local->Exists());
  EXPECT_EQ(local->PortId(), 0);
  EXPECT_EQ(local->ServerName(), "");
  // A count of 0 still arrives as a row, so this takes the comparison with 0 and not the path for
  // an empty answer.
  EXPECT_FALSE(values.AddNew("A", "1")->Exists()) << "a COUNT of 0";

  const auto there = values.AddNew("StartOfWeek", "1", "127.0.0.1", remote.Port(), "demo", "demo", 20);
  EXPECT_EQ(there->Key(), "StartOfWeek.1:127.0.0.1:" + std::to_string(remote.Port()));
  EXPECT_TRUE(there->Exists()) << "the remote server's view";
  EXPECT_EQ(there->TimeOut(), 20);
  EXPECT_EQ(values.Count(), 3);

  // Emptied so that the count below covers only the question of the refused AddNew.
  standIn.ClearRequests();
  // "a.1" meets the stored "A.1". The duplicate is noticed only when the answer is added, hence
  // one request and an unchanged count of 3.
  EXPECT_EQ(ErrorOf([&] { values.AddNew("a", "1"); }), runtime::errDuplicateKey) << "keys ignore letter case";
  EXPECT_EQ(standIn.Requests().size(), 1u) << "asked before the key was refused";
  EXPECT_EQ(values.Count(), 3);
  EXPECT_EQ(values.Item(Variant("startofweek.1")), local);
  EXPECT_EQ(values.Item(Variant(3)), there);
  EXPECT_TRUE(values.Exists("A.1"));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(CSystemValues, AFailedQuestionIsKeptAsNotExisting) {
  StandIn standIn;
  ScriptedBoxes boxes;
  // The fault is tied to the view's name, which AddNew's statement contains, so that question is
  // the one that fails.
  standIn.server().SetFaults({{dataserver::Fault::FrameType, 9, "VQ_SYSTEM_VALUES_V"}});
  CSystemValues values;
  EXPECT_FALSE(values.AddNew("StartOfWeek", "1")->Exists());
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // The failed answer has its key too, so a cache that checks Exists first will not ask, or show
  // the box, a second time.
  EXPECT_TRUE(values.Exists("StartOfWeek.1"));
}

TEST(CSystemValues, ValuesSelectsClonesByNameAndServer) {
  CSystemValues values;
  values.AddValue(Member("A", "", 0));
  values.AddValue(Member("A", "H", 7));
  values.AddValue(Member("A", "H", 8));
  values.AddValue(Member("B", "H", 7));
  // Same key as the second member but another object, so the pointer comparison below can tell
  // whether the first was replaced.
  const auto again = Member("A", "H", 7);
  values.AddValue(again);
  EXPECT_EQ(values.Count(), 4) << "a key that is there leaves the collection as it is";
  EXPECT_NE(values.Item(Variant("A.1:H:7")), again);

  EXPECT_EQ(Keys(*values.Values(Variant("A"))), (std::vector<std::string>{"A.1", "A.1:H:7", "A.1:H:8"}));
  // The port is needed here: two members share the name "A" and the server "H", and only 7 singles
  // one out.
  EXPECT_EQ(Keys(*values.Values(Variant("A"), 7, "H")), std::vector<std::string>{"A.1:H:7"});
  EXPECT_TRUE(Keys(*values.Values(Variant("a"))).empty()) << "names compare with their case";
  // The selection counts its own positions: B is first there and fourth in the source. Different
  // pointers show that it was cloned.
  EXPECT_NE(values.Values(Variant("B"))->Item(Variant(1)), values.Item(Variant(4))) << "clones";

  EXPECT_EQ(values.Item(Variant("none")), nullptr);
  EXPECT_EQ(values.Item(Variant(9)), nullptr);
  EXPECT_FALSE(values.Exists("none"));
  EXPECT_EQ(ErrorOf([&] { values.Remove(Variant("none")); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { values.Remove(Variant(9)); }), runtime::errSubscriptOutOfRange);
  // Removing by position takes "A.1" and moves the others up; the key below is found despite its
  // lower case. The two members left keep their order.
  values.Remove(Variant(1));
  values.Remove(Variant("b.1:h:7"));
  EXPECT_EQ(Keys(values), (std::vector<std::string>{"A.1:H:7", "A.1:H:8"}));
}

}  // namespace
}  // namespace storekit
