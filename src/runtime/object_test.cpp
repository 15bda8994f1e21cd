/*
 * Tests calls by name through two small classes, one that overrides Invoke and one that inherits
 * it. They cover finding a member in whatever case, writing back to by-reference arguments, and
 * the errors for unknown members and empty pointers.
 */
#include "runtime/object.hpp"
#include "runtime/testing/errors.hpp"

#include <gtest/gtest.h>

namespace runtime {
namespace {

using testing::ErrorRaisedBy;

// A class with two members reached by name: Add(ByRef total, amount) and
// Count (how many calls so far).
class Adder : public Object {
public:
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override {
    if (SameName(member, "Add")) {
      // Checked before `args` is indexed and before the count goes up, so a refused call changes
      // nothing.
      if (args.size() != 2) RaisePlatformError(errArgumentNotOptional, "Adder.Add");
      // Writing to the element is what makes the first argument by-reference: the caller's vector
      // sees the sum.
      args[0] = CLng(args[0]) + CLng(args[1]);
      ++count_;
      return {};
    }
    if (SameName(member, "Count")) return count_;
    // Names not handled here end in the base class, which raises 438.
    return Object::Invoke(member, args);
  }

private:
  int32_t count_ = 0;
};

class Plain : public Object {};

TEST(Object, InvokeFindsMembersWithoutRegardToCaseAndChangesByRefArguments) {
  const std::shared_ptr<Object> adder = std::make_shared<Adder>();
  std::vector<Variant> args{10, 5};
  EXPECT_TRUE(CallByName(adder, "add", args).IsEmpty());
  EXPECT_EQ(args[0], Variant(15));
  // The same vector goes in again, so 15 from the first call plus 5 gives 20.
  CallByName(adder, "ADD", args);
  EXPECT_EQ(args[0], Variant(20));
  EXPECT_EQ(CallByName(adder, "Count"), Variant(2));
  EXPECT_EQ(ErrorRaisedBy([&] { CallByName(adder, "Add", {1}); }).Number(), errArgumentNotOptional);
}

TEST(Object, AnUnknownMemberRaises438) {
  // One object reaches the base Invoke through its override, the other directly.
  const std::shared_ptr<Object> objects[] = {std::make_shared<Adder>(), std::make_shared<Plain>()};
  for (const auto& object : objects) {
    const ComError e = ErrorRaisedBy([&] { CallByName(object, "Subtract", {1, 2}); });
    EXPECT_EQ(e.Number(), errMemberNotSupported);
    EXPECT_EQ(e.Description(), "Object doesn't support this property or method");
    // The base Invoke passes the member's name as the error's source.
    EXPECT_EQ(e.Source(), "Subtract");
  }
}

TEST(Object, NothingRaises91InsteadOfBeingDereferenced) {
  const std::shared_ptr<Object> nothing;
  const ComError byName = ErrorRaisedBy([&] { CallByName(nothing, "Add", {1, 2}); });
  EXPECT_EQ(byName.Number(), errObjectNotSet);
  EXPECT_EQ(byName.Description(), "Object variable or With block variable not set");

  const std::shared_ptr<Adder> noAdder;
  std::vector<Variant> none;
  const ComError deref = ErrorRaisedBy([&] { Deref(noAdder, "Caller.Run").Invoke("Count", none); });
  EXPECT_EQ(deref.Number(), errObjectNotSet);
  EXPECT_EQ(deref.Source(), "Caller.Run");

  const auto adder = std::make_shared<Adder>();
  // Equal addresses show that Deref hands back the object itself and no copy.
  EXPECT_EQ(&Deref(adder), adder.get());
}

}  // namespace
}  // namespace runtime
