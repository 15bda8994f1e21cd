/*
 * Checks CHistories through its public calls: lookup by name and by position, the errors for
 * refused arguments, and what remains after deletions. Named builds a history that has only a
 * name. Names walks the collection from begin to end, so contents and order are compared in one
 * step.
 */
#include "toolbase/chistories.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;

std::shared_ptr<CHistory> Named(std::string_view name) {
  auto history = std::make_shared<CHistory>();
  history->Name(name);
  return history;
}

std::vector<std::string> Names(const CHistories& histories) {
  std::vector<std::string> names;
  for (const auto& history : histories) names.push_back(history->Name());
  return names;
}

TEST(CHistories, KeepsHistoriesByNameInTheOrderAdded) {
  CHistories histories;
  const auto reports = Named("Reports");
  histories.Add(reports);
  histories.Add(Named("Tasks"));
  EXPECT_EQ(histories.Count(), 2);
  EXPECT_EQ(histories.Item("REPORTS"), reports);
  EXPECT_EQ(histories.Item(1), reports);
  // Item answers nullptr for a position past the end, an unknown name and a Boolean, three cases
  // in which Delete raises instead.
  EXPECT_EQ(histories.Item(3), nullptr);
  EXPECT_EQ(histories.Item("Jobs"), nullptr);
  EXPECT_EQ(histories.Item(true), nullptr);
  EXPECT_TRUE(histories.Exists("tasks"));
  EXPECT_FALSE(histories.Exists(0));
  EXPECT_EQ(Names(histories), (std::vector<std::string>{"Reports", "Tasks"}));

  reports->Name("Renamed");
  EXPECT_EQ(histories.Item("Reports"), reports) << "the key is the name it was added under";
}

TEST(CHistories, RefusesWhatTheCollectionRefuses) {
  CHistories histories;
  histories.Add(Named("Reports"));
  EXPECT_EQ(ErrorOf([&] { histories.Add(Named("reports")); }), runtime::errDuplicateKey);
  EXPECT_EQ(ErrorOf([&] { histories.Add(nullptr); }), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { histories.Delete("Tasks"); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { histories.Delete(2); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { histories.Delete(true); }), runtime::errTypeMismatch);
  // The refused calls above must leave the collection as it was, with the single entry.
  EXPECT_EQ(histories.Count(), 1);
}

TEST(CHistories, DeletesAndClears) {
  CHistories histories;
  for (const char* name : {"a", "b", "c"}) histories.Add(Named(name));
  histories.Delete("B");
  EXPECT_EQ(Names(histories), (std::vector<std::string>{"a", "c"}));
  // Positions close up after a deletion: with b gone, 1 is a and 2 is c.
  histories.Delete(1);
  EXPECT_EQ(Names(histories), std::vector<std::string>{"c"});
  histories.Clear();
  EXPECT_EQ(histories.Count(), 0);
  // Adding c again would raise a duplicate key error if Clear had kept the old keys.
  histories.Add(Named("c"));
  EXPECT_EQ(histories.Count(), 1);
}

}  // namespace
}  // namespace toolbase
