/*
 * Checks the two lists of a chart's variables: the X list, which keys dimensions by hierarchy and
 * order and splits them into time and entity levels, and the Y list, which holds measures and
 * marks one as selected. AddX and AddY fill in the arguments the tests do not vary, and Names
 * reads an X list back in its present order. That order can change, since GetDimensions leaves the
 * list sorted. A last test covers the texts of the functions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plotpanel/tvq_x_var_obj.hpp"
#include "plotpanel/tvq_y_var_obj.hpp"

namespace plotpanel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes the hierarchy before the order, while XVariableAdd takes them the other way round.
void AddX(TVqXVarObj& list, const char* name, uint8_t hierarchy, int32_t order) {
  list.XVariableAdd(name, std::string(name) + " label", false, order, hierarchy, 0, ftString);
}

void AddY(TVqYVarObj& list, const char* name, TxRVqFunction timeFunc = gfAvg, TxRVqFunction netFunc = gfSum) {
  list.YVariableAdd(name, name, false, gaY1, true, "0", timeFunc, netFunc, 0, ftFloat);
}

std::vector<std::string> Names(const TVqXVarObj& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.XVariableCount(); ++i) names.push_back(list.GetXVariable(i)->ColumnName);
  return names;
}

TEST(TVqXVarObj, KeysVariablesByHierarchyAndOrder) {
  TVqXVarObj list;
  AddX(list, "_Day_", 1, 2);
  AddX(list, "CELL", 0, 12);
  AddX(list, "BIG", 0, 1234);
  // Both parts are padded to three digits: hierarchy 1 with order 2 gives 001-002.
  EXPECT_EQ(list.OrderKey(0), "001-002");
  EXPECT_EQ(list.OrderKey(1), "000-012");
  EXPECT_EQ(list.OrderKey(2), "000-1234");  // as given
  EXPECT_EQ(list.OrderKey(3), "");
  EXPECT_FALSE(list.GetXVariable(3));
  EXPECT_FALSE(list.GetXVariable(-1));
  EXPECT_EQ(list.GetXVariable(0)->DisplayLabel, "_Day_ label");
}

TEST(TVqXVarObj, GivesTimeLevelsAscendingAndEntityLevelsDescending) {
  TVqXVarObj list;
  AddX(list, "_Month_", 1, 4);
  AddX(list, "BSC", 0, 1);
  AddX(list, "WHEN", 1, 1);
  AddX(list, "OTHER", 2, 0);  // neither kind
  AddX(list, "CELL", 0, 2);
  AddX(list, "_Day_", 1, 2);
  AddX(list, "REGION", 0, 1000);  // beyond 999 still counts as a number
  std::vector<std::string> time;
  std::vector<std::string> entity;
  // Hierarchy 1 goes to time and 0 to entity; hierarchy 2 goes to neither but stays in the list.
  list.GetDimensions(time, entity);
  EXPECT_THAT(time, ElementsAre("WHEN", "_Day_", "_Month_"));
  EXPECT_THAT(entity, ElementsAre("REGION", "CELL", "BSC"));
  // The list itself stays sorted.
  EXPECT_THAT(Names(list), ElementsAre("BSC", "CELL", "REGION", "WHEN", "_Day_", "_Month_", "OTHER"));
}

TEST(TVqXVarObj, DimensionsWithoutTimeLevelsAndWithEqualKeys) {
  TVqXVarObj list;
  AddX(list, "SECOND", 0, 3);
  AddX(list, "FIRST", 0, 3);
  AddX(list, "LOW", 0, 1);
  std::vector<std::string> time;
  std::vector<std::string> entity;
  // After the sort the list is LOW, SECOND, FIRST, so the entity walk from the end gives FIRST
  // before SECOND. A sort that is not stable could swap them.
  list.GetDimensions(time, entity);
  EXPECT_THAT(time, IsEmpty());
  // Equal keys keep the order they were added in; the walk runs backwards.
  EXPECT_THAT(entity, ElementsAre("FIRST", "SECOND", "LOW"));
}

TEST(TVqXVarObj, DeleteRemovesEveryVariableOfExactlyThatName) {
  TVqXVarObj list;
  AddX(list, "CELL", 0, 1);
  AddX(list, "cell", 0, 2);
  AddX(list, "CELL", 0, 3);
  // Letter case counts here, unlike in SetNetTimeVar of the Y list.
  list.XVariableDelete("CELL");
  EXPECT_THAT(Names(list), ElementsAre("cell"));
  list.XVariableClear();
  EXPECT_EQ(list.XVariableCount(), 0);
}

TEST(TVqYVarObj, DeleteRemovesOnlyTheLastOfThatName) {
  TVqYVarObj list;
  AddY(list, "A", gfSum);
  AddY(list, "B");
  AddY(list, "A", gfMax);
  // The two A entries differ in TimeFunc, so gfSum at index 0 proves that the later one went.
  list.YVariableDelete("A");
  ASSERT_EQ(list.YVariableCount(), 2);
  EXPECT_EQ(list.GetYVariable(0)->TimeFunc, gfSum);
  EXPECT_EQ(list.GetYVariable(1)->ColumnName, "B");
  list.YVariableDelete("missing");
  EXPECT_EQ(list.YVariableCount(), 2);
  EXPECT_FALSE(list.GetYVariable(2));
}

TEST(TVqYVarObj, TheFirstMeasureIsSelectedUntilAnotherIsNamed) {
  TVqYVarObj list;
  AddY(list, "TRAFFIC");
  AddY(list, "CALLS");
  EXPECT_TRUE(list.GetYVariable(0)->NetTimeSelected);
  EXPECT_FALSE(list.GetYVariable(1)->NetTimeSelected);
  EXPECT_EQ(list.NetTimeVar(), "");

  // A match moves the mark off the old measure; the name is stored as given, not as the column
  // spells it.
  list.SetNetTimeVar("calls");  // any letter case
  EXPECT_EQ(list.NetTimeVar(), "calls");
  EXPECT_FALSE(list.GetYVariable(0)->NetTimeSelected);
  EXPECT_TRUE(list.GetYVariable(1)->NetTimeSelected);

  list.SetNetTimeVar("UNKNOWN");  // the name is kept, the marks stay
  EXPECT_EQ(list.NetTimeVar(), "UNKNOWN");
  EXPECT_FALSE(list.GetYVariable(0)->NetTimeSelected);
  EXPECT_TRUE(list.GetYVariable(1)->NetTimeSelected);
}

TEST(TVqYVarObj, AnalyzeColumnsListEveryMeasureWithItsFunction) {
  TVqYVarObj list;
  std::string columns = "old";
  std::string functions = "old";
  list.GetAnalyzeColumns(1, columns, functions);
  EXPECT_EQ(columns, "");
  EXPECT_EQ(functions, "");

  AddY(list, "A", gfSum, gfMin);
  AddY(list, "B", gfNA, gfAvg);
  AddY(list, "C", gfMax, gfNA);
  list.GetYVariable(2)->Visible = false;  // listed all the same
  // 1 reads TimeFunc and 0 reads NetFunc. A measure with gfNA leaves an empty place between the
  // separators, so functions stay aligned with columns, as for B in "Sum;;Max".
  list.GetAnalyzeColumns(1, columns, functions);
  EXPECT_EQ(columns, "A;B;C");
  EXPECT_EQ(functions, "Sum;;Max");
  list.GetAnalyzeColumns(0, columns, functions);
  EXPECT_EQ(functions, "Min;Avg;");
}

TEST(Enumerations, FunctionTextsBothWays) {
  EXPECT_EQ(kFieldTypeCount, ftFMTBcd + 1);
  const std::pair<TxRVqFunction, const char*> texts[] = {
      {gfNA, ""}, {gfSum, "Sum"}, {gfAvg, "Avg"}, {gfMin, "Min"}, {gfMax, "Max"}};
  for (const auto& [function, text] : texts) {
    EXPECT_EQ(FunctionText(function), text);
    // gfNA is checked one way only, as its text does not lead back to it.
    if (function != gfNA) {
      EXPECT_EQ(FunctionOfText(text), function);
    }
  }
  EXPECT_EQ(FunctionOfText(""), gfSum);
  EXPECT_EQ(FunctionOfText("sum"), gfNA);  // exact text only
  EXPECT_EQ(FunctionOfText("N/A"), gfNA);
}

}  // namespace
}  // namespace plotpanel
