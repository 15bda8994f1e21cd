// The thread's registry of object initializers.
#include "storekit/cdb_object_initializers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/class_registry.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "storekit/class_registration.hpp"
#include "storekit/gdbutil.hpp"

namespace storekit {

namespace {

using runtime::testing::ErrorRaisedBy;
using runtime::testing::InFreshThread;

// Writes its name into a list the test owns, so that order and repetition of the Initialize calls
// can be compared. It holds only a reference, so the list must still exist whenever Initialize
// runs.
class Recorder : public IDBObjectInitializer {
public:
  Recorder(std::vector<std::string>& calls, std::string name, bool fails = false)
      : calls_(calls), name_(std::move(name)), fails_(fails) {}
  void Initialize() override {
    calls_.push_back(name_);
    // The name is logged before the raise, so a failing recorder still shows up as called.
    if (fails_) runtime::RaisePlatformError(1234, name_, name_ + " failed");
  }

private:
  std::vector<std::string>& calls_;
  std::string name_;
  bool fails_;
};

TEST(ObjectInitializers, EmptyTwiceAndStoppedByAFailure) {
  InFreshThread([] {
    std::vector<std::string> calls;
    const auto registry = GDBUtil.DBObjectInitializers();
    registry->Initialize();
    EXPECT_TRUE(calls.empty());
    const auto first = std::make_shared<Recorder>(calls, "first");
    GDBUtil.RegisterDBObjectInitializer(first);
    GDBUtil.RegisterDBObjectInitializer(first);
    EXPECT_EQ(GDBUtil.DBObjectInitializers(), registry) << "the same registry, holding what was registered";
    registry->Initialize();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));

    calls.clear();
    GDBUtil.RegisterDBObjectInitializer(std::make_shared<Recorder>(calls, "second", true));
    GDBUtil.RegisterDBObjectInitializer(std::make_shared<Recorder>(calls, "third"));
    // The entries are first, first, second, third. The raise in second ends the loop, so third is
    // not reached.
    const runtime::ComError error = ErrorRaisedBy([&] { registry->Initialize(); });
    EXPECT_EQ(error.Number(), 1234);
    EXPECT_EQ(error.Description(), "second failed");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "second"}));
    // Two entries for first plus second and third make 4, including the one that failed and the
    // one not reached.
    EXPECT_EQ(std::distance(registry->begin(), registry->end()), 4) << "the list does not change";
  });
}

TEST(ObjectInitializers, EachThreadHasItsOwnAndAClientsRegistryIsSeparate) {
  std::shared_ptr<CDBObjectInitializers> other;
  // Holding this pointer keeps the first registry alive after its thread has ended, so the second
  // thread's registry cannot reuse the address and the inequality below means something.
  InFreshThread([&] { other = GDBUtil.DBObjectInitializers(); });
  InFreshThread([&] {
    EXPECT_NE(GDBUtil.DBObjectInitializers(), other);
    RegisterClasses();
    const auto made = std::dynamic_pointer_cast<CDBObjectInitializers>(
        runtime::CreateObject("Storekit.CDBObjectInitializers"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, GDBUtil.DBObjectInitializers());
    EXPECT_EQ(made->begin(), made->end());
  });
}

}  // namespace
}  // namespace storekit
