/*
 * Checks how a delimited text becomes a set of names, that each Initialize replaces the last set,
 * and what stays after a duplicate. Membership is the only question the set answers, so MembersOf
 * probes it with a list of candidates.
 */
#include "toolbase/cname_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace toolbase {
namespace {

using runtime::testing::ErrorOf;

std::vector<std::string> MembersOf(const CNameSet& set, const std::vector<std::string>& candidates) {
  std::vector<std::string> members;
  for (const auto& name : candidates) {
    if (set.IsMember(name)) members.push_back(name);
  }
  return members;
}

TEST(CNameSet, HoldsTheNonEmptyPiecesExactly) {
  // The empty name and "A" are in no expected list: empty pieces are dropped and case matters.
  // "x;y" and "a b" show texts left whole when the delimiter is absent or empty.
  const std::vector<std::string> candidates{"", "a", "A", "b", "x", "y", "x;y", "a b"};
  const struct {
    std::string names, delimiter;
    std::vector<std::string> expected;
  } cases[] = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {"x;y", ";", {"x", "y"}},
      {"x;y", ",", {"x;y"}},
      {"x::y", "::", {"x", "y"}},
      {"a b", "", {"a b"}},
      {"", ",", {}},
  };
  for (const auto& c : cases) {
    CNameSet set;
    set.Initialize(c.names, c.delimiter);
    EXPECT_EQ(MembersOf(set, candidates), c.expected) << "'" << c.names << "' split at '" << c.delimiter << "'";
  }
}

TEST(CNameSet, EachInitializeStartsAfresh) {
  CNameSet set;
  EXPECT_FALSE(set.IsMember("a")) << "empty before the first Initialize";
  set.Initialize("a,b");
  set.Initialize("c");
  EXPECT_EQ(MembersOf(set, {"a", "b", "c"}), std::vector<std::string>{"c"});
}

TEST(CNameSet, ANameInAnotherCaseIsADuplicateKey) {
  CNameSet set;
  // "Abc" and "x" go in, "abc" clashes with "Abc", and "y" is never reached.
  EXPECT_EQ(ErrorOf([&] { set.Initialize("Abc,x,abc,y"); }), runtime::errDuplicateKey);
  EXPECT_EQ(MembersOf(set, {"Abc", "abc", "x", "y"}), (std::vector<std::string>{"Abc", "x"}))
      << "the names before the duplicate stay";
}

}  // namespace
}  // namespace toolbase
