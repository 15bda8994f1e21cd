/*
 * Checks the packed Boolean array, the helpers for flags held in one 32-bit integer, and the
 * collection that shows and changes several arrays together. Most tests build arrays from "0" and
 * "1" text and compare the resulting text, so a failure shows every element at once. Tests that
 * check error numbers made by COMError first register an error handler, inside InFreshThread.
 */
#include "toolbase/cboolean_array.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/cboolean_arrays.hpp"
#include "toolbase/gutility_flags.hpp"
#include "toolbase/mutility_errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;
using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

// Written as a subtraction because 2147483648 does not fit a 32-bit int, and a minus sign would
// apply only after the literal is read.
constexpr int32_t kSignBit = -2147483647 - 1;

// Values works by position, so setting Base afterwards only renumbers the elements and moves none.
std::shared_ptr<CBooleanArray> Array(std::string_view values, int32_t base = 1) {
  auto array = std::make_shared<CBooleanArray>();
  array->Values(values);
  array->Base(base);
  return array;
}

TEST(MaskTables, HoldSingleBitsAndLowBits) {
  EXPECT_EQ(MUtility::BitMask(1), 1u);
  EXPECT_EQ(MUtility::BitMask(5), 16u);
  // Flag 32 is the sign bit, so its mask read as a signed number is the lowest int32.
  EXPECT_EQ(static_cast<int32_t>(MUtility::BitMask(32)), kSignBit);
  // Numbers outside 1 to 32 give an empty mask here, whereas the flag calls tested further down
  // raise an error for them.
  EXPECT_EQ(MUtility::BitMask(0), 0u);
  EXPECT_EQ(MUtility::BitMask(33), 0u);
  EXPECT_EQ(MUtility::LowBitsMask(1), 1u);
  EXPECT_EQ(MUtility::LowBitsMask(31), 2147483647u);
  // A full mask for 32 matters to CBooleanArray, which asks for it whenever the last word is
  // completely used.
  EXPECT_EQ(static_cast<int32_t>(MUtility::LowBitsMask(32)), -1);
  EXPECT_EQ(MUtility::LowBitsMask(0), 0u);
  EXPECT_EQ(MUtility::LowBitsMask(-1), 0u);
}

TEST(FlagWords, ReadAndWriteFlagsAndTheirText) {
  GUtilityFlags utility;
  // 5 has flags 1 and 3 set. The text lists flag 1 first, so it runs opposite to the usual binary
  // notation 0101.
  EXPECT_EQ(utility.GetBooleanArrayValues(5, 4), "1010");
  EXPECT_EQ(utility.GetBooleanArrayValues(5, 0), "");
  EXPECT_EQ(utility.GetBooleanArrayValues(5, -3), "");
  // Without a count all 32 flags are listed, and the sign bit comes last.
  EXPECT_EQ(utility.GetBooleanArrayValues(kSignBit), std::string(31, '0') + "1");
  EXPECT_EQ(utility.GetBooleanArrayValues(-1), std::string(32, '1'));

  int32_t word = 0;
  utility.SetBooleanArrayValue(word, 32, true);
  EXPECT_EQ(word, kSignBit);
  EXPECT_TRUE(utility.GetBooleanArrayValue(word, 32));
  EXPECT_FALSE(utility.GetBooleanArrayValue(word, 31));
  utility.SetBooleanArrayValue(word, 32, false);
  EXPECT_EQ(word, 0);

  word = 2;  // flag 2 set
  utility.SetBooleanArrayValues(word, "1x0");
  EXPECT_EQ(word, 3) << "flag 1 set, flag 2 left, flag 3 cleared";
  word = 7;
  // 7 has flags 1 to 3 set. The text clears 1 and 3 and the "x" leaves 2, whose mask is 2.
  utility.SetBooleanArrayValues(word, "0x0");
  EXPECT_EQ(word, 2);
  utility.SetBooleanArrayValues(word, std::string(32, '1'));
  EXPECT_EQ(word, -1);
  EXPECT_EQ(utility.CountTrueBooleanArray(word), 32);
  // The word has eight bits set, but only flags 1 to 8, the low 0x0F, are counted.
  EXPECT_EQ(utility.CountTrueBooleanArray(0x0F0F, 8), 4);
  EXPECT_EQ(utility.CountTrueBooleanArray(-1, 0), 0);
  utility.ClearBooleanArray(word);
  EXPECT_EQ(word, 0);
}

TEST(FlagWords, OutOfRangeArgumentsRaiseAndChangeNothing) {
  InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    GUtilityFlags utility;
    int32_t word = 5;
    // The calls run while this table is being built. Each row then holds the error that was
    // raised, and the loop below only compares.
    const struct {
      runtime::ComError error;
      const char* source;
      const char* description;
    } cases[] = {
        {ErrorRaisedBy([&] { utility.GetBooleanArrayValues(word, 33); }), "Utilities.MUtility.GetBooleanArrayValues",
         "Internal error (iCount is greater than 32)."},
        {ErrorRaisedBy([&] { utility.SetBooleanArrayValues(word, std::string(33, '0')); }),
         "Utilities.MUtility.SetBooleanArrayValues", "Internal error (sValues contains more than 32 values)."},
        {ErrorRaisedBy([&] { utility.GetBooleanArrayValue(word, 0); }), "Utilities.MUtility.GetBooleanArrayValue",
         "Internal error (i is less than 1 or greater than 32)."},
        {ErrorRaisedBy([&] { utility.GetBooleanArrayValue(word, 33); }), "Utilities.MUtility.GetBooleanArrayValue",
         "Internal error (i is less than 1 or greater than 32)."},
        {ErrorRaisedBy([&] { utility.SetBooleanArrayValue(word, 33, true); }),
         "Utilities.MUtility.SetBooleanArrayValue", "Internal error (i is less than 1 or greater than 32)."},
        {ErrorRaisedBy([&] { utility.SetBooleanArrayValue(word, 0, false); }),
         "Utilities.MUtility.SetBooleanArrayValue", "Internal error (i is less than 1 or greater than 32)."},
        // Counts flags 1 to 32 first, then fails on flag 33.
        {ErrorRaisedBy([&] { utility.CountTrueBooleanArray(word, 33); }), "Utilities.MUtility.GetBooleanArrayValue",
         "Internal error (i is less than 1 or greater than 32)."},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.error.Number(), MUtility::COMError(1002)) << c.description;
      EXPECT_EQ(c.error.Source(), c.source);
      EXPECT_EQ(c.error.Description(), c.description);
    }
    // The refused writes must leave the caller's word at its starting value.
    EXPECT_EQ(word, 5);
  });
}

TEST(CBooleanArray, StartsEmptyAtBaseOne) {
  CBooleanArray array;
  EXPECT_EQ(array.Base(), 1);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Values(), "");
  EXPECT_EQ(array.CountTrue(), 0);
  EXPECT_FALSE(array.Value(1));
  // An empty array has no words for SetAll to fill and no valid index for Value, so neither call
  // makes it grow.
  array.SetAll();
  array.Value(1, true);
  EXPECT_EQ(array.Values(), "");
}

TEST(CBooleanArray, SetAllKeepsBitsBeyondCountClear) {
  // The counts lie around the word boundaries. With 32 and 64 the last word is full and must keep
  // all its bits; with 33 and 65 it holds a single element.
  for (const int32_t count : {1, 31, 32, 33, 64, 65}) {
    CBooleanArray array;
    array.Count(count);
    array.SetAll();
    EXPECT_EQ(array.CountTrue(), count);
    EXPECT_EQ(array.Values(), std::string(static_cast<size_t>(count), '1'));
    // Going from 33 to 38 stays inside the second word, so positions 33 to 37 come into range
    // without new storage and read False only if their bits were already clear.
    array.Count(count + 5);  // bits that were beyond Count must not reappear
    EXPECT_EQ(array.CountTrue(), count) << count;
    array.Clear();
    EXPECT_EQ(array.CountTrue(), 0);
  }
}

TEST(CBooleanArray, ResizingKeepsRemainingElementsAndAddsFalseOnes) {
  CBooleanArray array;
  array.Count(40);
  array.SetAll();
  // 40 and 35 elements both need two words, so growing back adds no zeroed storage. The last five
  // elements read False only because shrinking cleared their bits.
  array.Count(35);
  array.Count(40);
  EXPECT_EQ(array.Values(), std::string(35, '1') + "00000");
  array.Count(-1);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(array.Values(), "");
}

TEST(CBooleanArray, ElementsCountFromBaseAndOutsideReadFalse) {
  // With Base 0 the valid indexes are 0 to 4, and Count itself is already outside.
  auto array = Array("10110", 0);
  EXPECT_TRUE(array->Value(0));
  EXPECT_FALSE(array->Value(1));
  EXPECT_TRUE(array->Value(3));
  EXPECT_FALSE(array->Value(array->Count())) << "one past the end";
  EXPECT_FALSE(array->Value(-1));
  array->Value(5, true);  // ignored
  array->Value(-1, true);
  array->Value(1, true);
  EXPECT_EQ(array->Values(), "11110");

  array->Base(-2147483647 - 1);
  EXPECT_TRUE(array->Value(-2147483647 - 1));
  EXPECT_FALSE(array->Value(2147483647));
  array->Base(2147483647);
  EXPECT_TRUE(array->Value(2147483647));
  // In 32 bits this difference, -4294967295, would wrap to 1 and read the set element at position
  // 1. The 64-bit subtraction keeps it negative and so outside.
  EXPECT_FALSE(array->Value(-2147483647 - 1));
}

TEST(CBooleanArray, ValuesTextResizesAndSkipsOtherCharacters) {
  CBooleanArray array;
  array.Values("1100");
  // The length is the same, so nothing is resized: position 0 is cleared, position 2 is set, and
  // positions 1 and 3 keep their 1 and 0.
  array.Values("0x1?");
  EXPECT_EQ(array.Values(), "0110");
  // Shrinking keeps "01", then the "1" sets the first element and the "x" leaves the second.
  array.Values("1x");
  EXPECT_EQ(array.Values(), "11");
  array.Values("xx1");
  EXPECT_EQ(array.Values(), "111") << "the old elements stay, the added one starts False";
  array.Values("xxx0");
  EXPECT_EQ(array.Values(), "1110");
  array.Values("");
  EXPECT_EQ(array.Count(), 0);
}

TEST(CBooleanArray, CombiningOperationsPairElementsByPositionWithinOneCount) {
  const struct {
    const char* own;
    const char* other;
    const char* orResult;
    const char* andResult;
    const char* copyResult;
    bool equal;
  } cases[] = {
      {"1100", "1010", "1110", "1000", "1010", false},
      {"1100", "1100", "1100", "1100", "1100", true},
      {"", "", "", "", "", true},
      // Another Count: nothing changes, and the arrays are not equal.
      {"1100", "11", "1100", "1100", "1100", false},
      {"11", "1100", "11", "11", "11", false},
      {"0000", "", "0000", "0000", "0000", false},
      {"", "0", "", "", "", false},
  };
  for (const auto& c : cases) {
    const auto other = Array(c.other, 7);  // Base is not compared
    auto combined = Array(c.own);
    combined->BooleanOR(other);
    EXPECT_EQ(combined->Values(), c.orResult) << c.own << " OR " << c.other;
    // Built anew for each operation, because the one before changed the array in place.
    combined = Array(c.own);
    combined->BooleanAND(other);
    EXPECT_EQ(combined->Values(), c.andResult) << c.own << " AND " << c.other;
    combined = Array(c.own);
    combined->Copy(other);
    EXPECT_EQ(combined->Values(), c.copyResult) << c.own << " copy " << c.other;
    // Copy takes elements only, so the target keeps Base 1 although the source has 7.
    EXPECT_EQ(combined->Base(), 1);
    EXPECT_EQ(Array(c.own)->IsEqual(other), c.equal) << c.own << " = " << c.other;
    EXPECT_EQ(other->IsEqual(Array(c.own)), c.equal) << c.other << " = " << c.own;
  }
}

// Under the mask an element becomes af's; outside it the array keeps its own,
// whatever af holds there.
TEST(CBooleanArray, MaskedCopyTakesOnlyTheElementsUnderTheMask) {
  // Adjacent literals join before the "+", giving 38 elements, so the copy also has to work in a
  // second word. The four leading columns are the cases where the array and af differ, with the
  // mask on and off for each.
  const auto af = Array("1100" "1100" + std::string(30, '1'));
  const auto mask = Array("1010" "1010" + std::string(30, '0'));
  auto array = Array("0011" "0011" + std::string(30, '0'));
  array->Copy(af, mask);
  EXPECT_EQ(array->Values(), "1001" "1001" + std::string(30, '0'));

  array = Array("0101");
  array->Copy(Array("1111"), Array("000"));  // a mask of another Count: nothing
  EXPECT_EQ(array->Values(), "0101");
  // This mask has the right Count but selects no element, so the copy runs and still changes
  // nothing.
  array->Copy(Array("1111"), Array("0000"));
  EXPECT_EQ(array->Values(), "0101");
  array->Copy(Array("1010"), Array("1111"));
  EXPECT_EQ(array->Values(), "1010");
}

TEST(CBooleanArray, CloneIsAnIndependentCopy) {
  const auto array = Array("101" + std::string(40, '1'), 0);
  const auto clone = array->Clone();
  EXPECT_NE(clone, array);
  EXPECT_EQ(clone->Base(), 0);
  EXPECT_EQ(clone->Values(), array->Values());
  EXPECT_TRUE(clone->IsEqual(array));
  // With Base 0, index 1 is the only False element. Setting it in the clone must leave the
  // original at 42 True elements out of 43, which shows that the words are not shared.
  clone->Value(1, true);
  EXPECT_FALSE(array->Value(1));
  EXPECT_EQ(array->CountTrue(), 42);
}

TEST(CBooleanArray, NothingAsTheOtherArrayRaises91) {
  CBooleanArray array;
  // The array is empty, so BooleanOR, BooleanAND and Copy would otherwise do nothing. The error
  // shows that the null check comes before the Count comparison.
  for (const auto& call : std::initializer_list<std::function<void()>>{
           [&] { array.BooleanOR(nullptr); }, [&] { array.BooleanAND(nullptr); },
           [&] { array.Copy(nullptr); }, [&] { array.IsEqual(nullptr); }}) {
    EXPECT_EQ(ErrorOf(call), runtime::errObjectNotSet);
  }
}

TEST(CBooleanArrays, ShowEachElementsStateAcrossArrays) {
  // With no arrays held there is no state to show: Value gives -1, the text is empty and the
  // combinations are null. IsEqual is true because no held array differs.
  CBooleanArrays arrays;
  EXPECT_EQ(arrays.Value(1), -1);
  EXPECT_EQ(arrays.Values(), "");
  EXPECT_TRUE(arrays.IsEqual(Array("1")));
  EXPECT_EQ(arrays.CreateBooleanAND(), nullptr);
  EXPECT_EQ(arrays.CreateBooleanOR(), nullptr);

  const auto first = Array("10100");
  const auto second = Array("10000");
  arrays.Add(first);
  arrays.Add(second);
  // 1 means the element is True in every array, 0 False in every array, and 2 that the arrays
  // disagree, as they do on element 3.
  EXPECT_EQ(arrays.Value(1), 1);
  EXPECT_EQ(arrays.Value(2), 0);
  EXPECT_EQ(arrays.Value(3), 2);
  EXPECT_EQ(arrays.Values(), "10200");

  // Writing the shown text back changes nothing, because "2" leaves each array's own element
  // alone.
  arrays.Values("10200");
  EXPECT_EQ(first->Values(), "10100");
  EXPECT_EQ(second->Values(), "10000");
  arrays.Values("011x");   // another length: nothing
  EXPECT_EQ(arrays.Values(), "10200");
  // Elements 1, 2 and 5 are set to 0, 1 and 1 in both arrays. The "x" and the "2" leave elements 3
  // and 4, so the arrays still differ on element 3.
  arrays.Values("01x21");
  EXPECT_EQ(first->Values(), "01101");
  EXPECT_EQ(second->Values(), "01001");

  EXPECT_EQ(arrays.CreateBooleanAND()->Values(), "01001");
  EXPECT_EQ(arrays.CreateBooleanOR()->Values(), "01101");
  EXPECT_EQ(first->Values(), "01101") << "the combinations are new arrays";
  // Every held array has to match, and the second one has element 3 False.
  EXPECT_FALSE(arrays.IsEqual(Array("01101")));

  // Clearing element 3 in both arrays removes their only difference, so one comparison now holds
  // for both.
  arrays.SetValue(3, false);
  EXPECT_TRUE(arrays.IsEqual(Array("01001")));
  arrays.BooleanOR(Array("10000"));
  EXPECT_EQ(arrays.Values(), "11001");
  arrays.BooleanAND(Array("01111"));
  EXPECT_EQ(arrays.Values(), "01001");
  // The mask selects the last two elements, so 01001 becomes 01011 and the first three stay.
  arrays.Copy(Array("11111"), Array("00011"));
  EXPECT_EQ(arrays.Values(), "01011");
  arrays.SetAll();
  EXPECT_EQ(arrays.Values(), "11111");
  arrays.ClearAll();
  EXPECT_EQ(arrays.Values(), "00000");
}

TEST(CBooleanArrays, HoldArraysOfOneCommonCount) {
  InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    CBooleanArrays arrays;
    const auto first = Array("101");
    arrays.Add(first);
    const runtime::ComError refused = ErrorRaisedBy([&] { arrays.Add(Array("1010")); });
    EXPECT_EQ(refused.Number(), MUtility::COMError(1001));
    EXPECT_EQ(refused.Source(), "Utilities.CBooleanArrays.Add");
    EXPECT_EQ(refused.Description(), "Assertion failed (array Count is inconsistent).");
    // The refused array must not have been kept.
    EXPECT_EQ(arrays.Count(), 1);
    EXPECT_EQ(ErrorOf([&] { arrays.Add(nullptr); }), runtime::errObjectNotSet);

    EXPECT_EQ(arrays.Item(1), first);
    // Item gives null for an index outside 1 to Count, while Delete raises a subscript error for
    // one.
    EXPECT_EQ(arrays.Item(0), nullptr);
    EXPECT_EQ(arrays.Item(2), nullptr);
    EXPECT_EQ(ErrorOf([&] { arrays.Delete(2); }), runtime::errSubscriptOutOfRange);
    arrays.Delete(1);
    arrays.Add(Array("1010"));  // empty again, so any Count is taken
    EXPECT_EQ(arrays.Values(), "1010");
    arrays.Clear();
    EXPECT_EQ(arrays.Count(), 0);
    // After Clear the earlier Count of 4 no longer binds, and an array without elements is
    // accepted too.
    arrays.Add(Array(""));
    EXPECT_EQ(arrays.Values(), "");
  });
}

}  // namespace
}  // namespace toolbase
