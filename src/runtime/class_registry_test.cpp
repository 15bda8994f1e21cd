/*
 * Exercises the registry through its public functions, with two small classes that a dynamic_cast
 * tells apart. The registry outlives each test, so every test uses ProgIDs of its own and
 * unregisters them at its end.
 */
#include "runtime/class_registry.hpp"

#include <gtest/gtest.h>

#include "runtime/object.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime {
namespace {

using testing::ErrorRaisedBy;

class Plain : public Object {};

class Counter : public Object {
public:
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override {
    if (SameName(member, "Count")) return count_;
    return Object::Invoke(member, args);
  }

private:
  int32_t count_ = 0;
};

TEST(ClassRegistry, CreatesARegisteredClassByProgIdWithoutRegardToCase) {
  RegisterClass("Test.CCounter", [] { return std::make_shared<Counter>(); });
  const auto first = CreateObject("test.ccounter");
  const auto second = CreateObject("TEST.CCOUNTER");
  ASSERT_TRUE(first);
  EXPECT_NE(first, second);  // a new object each time
  EXPECT_NE(dynamic_cast<Counter*>(first.get()), nullptr);
  EXPECT_EQ(CallByName(first, "Count"), Variant(0));
  UnregisterClass("Test.CCounter");
}

TEST(ClassRegistry, AnUnknownProgIdOrAFactoryWithoutObjectRaises429) {
  RegisterClass("Test.CEmpty", [] { return std::shared_ptr<Object>(); });
  // A null factory becomes an empty std::function: the entry exists, yet CreateObject has nothing
  // to call.
  RegisterClass("Test.CNone", nullptr);
  for (const char* progId : {"Test.CMissing", "Test.CEmpty", "Test.CNone", ""}) {
    const ComError e = ErrorRaisedBy([&] { CreateObject(progId); });
    EXPECT_EQ(e.Number(), errCannotCreateObject) << progId;
    EXPECT_EQ(e.Description(), "ActiveX component can't create object");
    EXPECT_EQ(e.Source(), progId);
  }
  UnregisterClass("Test.CEmpty");
  UnregisterClass("Test.CNone");
}

TEST(ClassRegistry, RegisteringAgainReplacesAndUnregisteringRemoves) {
  RegisterClass("Test.CSwap", [] { return std::make_shared<Plain>(); });
  // Lower-cases to the same key as the line above, so it replaces the Plain factory; the cast
  // below would give null if Plain had stayed.
  RegisterClass("test.cswap", [] { return std::make_shared<Counter>(); });
  EXPECT_NE(dynamic_cast<Counter*>(CreateObject("Test.CSwap").get()), nullptr);
  EXPECT_TRUE(IsClassRegistered("TEST.cswap"));
  UnregisterClass("TEST.CSWAP");
  EXPECT_FALSE(IsClassRegistered("Test.CSwap"));
  EXPECT_EQ(ErrorRaisedBy([] { CreateObject("Test.CSwap"); }).Number(), errCannotCreateObject);
}

TEST(ClassRegistry, AFactorysOwnErrorReachesTheCaller) {
  // The return type is spelled out because the body only raises: a lambda deduced as void would
  // not convert to ClassFactory.
  RegisterClass("Test.CFailing", []() -> std::shared_ptr<Object> {
    RaisePlatformError(errFileNotFound, "Test.CFailing.Class_Initialize");
  });
  // A factory may create further objects while it runs.
  RegisterClass("Test.COuter", [] { return CreateObject("Test.CFailing"); });
  // Test.COuter's factory calls CreateObject again on this thread, which works only because the
  // registry's mutex is free by then. Number and source are those of the inner factory's error.
  const ComError e = ErrorRaisedBy([] { CreateObject("Test.COuter"); });
  EXPECT_EQ(e.Number(), errFileNotFound);
  EXPECT_EQ(e.Source(), "Test.CFailing.Class_Initialize");
  UnregisterClass("Test.CFailing");
  UnregisterClass("Test.COuter");
}

}  // namespace
}  // namespace runtime
