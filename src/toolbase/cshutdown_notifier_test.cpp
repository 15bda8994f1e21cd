/*
 * Checks the order of the handlers, removal during a round, and that notifiers belong to threads.
 */
#include "toolbase/cshutdown_notifier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/gutility_shutdown.hpp"

namespace toolbase {
namespace {

TEST(ShutdownNotifier, NotifyRaisesHandleShutdownToEveryHandlerInOrder) {
  CShutdownNotifier notifier;
  std::vector<std::string> heard;
  notifier.OnHandleShutdown([&](const std::string& sMsg) { heard.push_back("a:" + sMsg); });
  const auto second = notifier.OnHandleShutdown([&](const std::string& sMsg) { heard.push_back("b:" + sMsg); });
  // A handler that removes another while the notice goes round.
  notifier.OnHandleShutdown([&](const std::string&) { notifier.RemoveHandler(second); });
  notifier.Notify();
  notifier.Notify("bye");
  // The third handler removes b during the first round, after b was called, so b is missing only
  // from the second.
  EXPECT_EQ(heard, (std::vector<std::string>{"a:", "b:", "a:bye"}));
}

TEST(ShutdownNotifier, EachThreadHasItsOwn) {
  const GUtilityShutdown utility;
  const auto mine = utility.ShutdownNotifier();
  EXPECT_EQ(utility.ShutdownNotifier(), mine);
  std::shared_ptr<CShutdownNotifier> other;
  runtime::testing::InFreshThread([&] { other = utility.ShutdownNotifier(); });
  // Both shared pointers are still held here, so the two addresses belong to living objects and
  // cannot match by reuse.
  EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace toolbase
