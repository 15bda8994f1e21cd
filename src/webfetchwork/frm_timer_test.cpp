// The interval timer and the delayed call, in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "webfetchwork/ccallback.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using namespace std::chrono_literals;

// Time moves only when a test calls RunFor, so each entry's time stamp is an exact sum of the
// intervals before it, free of real waiting.
class Timers : public ::testing::Test {
protected:
  // "<interval>@<ms since start>" per Fired.
  void Record(frmTimer& timer) {
    timer.OnFired([this](int32_t interval) {
      fired.push_back(std::to_string(interval) + "@" + std::to_string(time.Elapsed().count()));
    });
  }

  testing::VirtualTime time;
  std::vector<std::string> fired;
};

TEST_F(Timers, FiresOncePerIntervalWithTheFullInterval) {
  const int32_t before = LoadedTimerWindows();
  auto timer = std::make_shared<frmTimer>();
  EXPECT_EQ(LoadedTimerWindows(), before + 1);
  Record(*timer);
  timer->Interval(3000);
  time.RunFor(10s);
  EXPECT_TRUE(fired.empty()) << "disabled at creation";
  timer->TimerEnabled(true);
  time.RunFor(9500ms);
  // The timer is enabled at 10000, and the count starts there: 3000 later gives 13000. The run
  // stops at 19500, short of a fourth firing at 22000.
  EXPECT_EQ(fired, (std::vector<std::string>{"3000@13000", "3000@16000", "3000@19000"}));
  timer->KillTimer();
  EXPECT_EQ(LoadedTimerWindows(), before);
  time.RunFor(10s);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(Timers, LongIntervalsAreChainedSlices) {
  auto timer = std::make_shared<frmTimer>();
  Record(*timer);
  timer->Interval(32001);
  timer->TimerEnabled(true);
  time.RunFor(32000ms);
  EXPECT_TRUE(fired.empty());
  time.RunFor(1ms);
  EXPECT_EQ(fired, std::vector<std::string>{"32001@32001"});

  fired.clear();
  // Set while the timer is still running, right after the firing at 32001. The new interval counts
  // from that moment: 32001 + 70000 = 102001, with no firing at the slice ends.
  timer->Interval(70000);  // 32000, 32000, 6000
  time.RunFor(70000ms);
  EXPECT_EQ(fired, std::vector<std::string>{"70000@102001"});
}

TEST_F(Timers, AHandlerThatSetsTheIntervalIsRespected) {
  auto timer = std::make_shared<frmTimer>();
  Record(*timer);
  // This handler joins the recorder rather than replacing it. The firing at 3000 still reports
  // 3000, and the 5000 set inside it governs the next wait: 3000 + 5000 = 8000, then 13000.
  timer->OnFired([&](int32_t) { timer->Interval(5000); });
  timer->Interval(3000);
  timer->TimerEnabled(true);
  time.RunFor(13100ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"3000@3000", "5000@8000", "5000@13000"}));
}

TEST_F(Timers, DoneClosesAfterTheCurrentSliceWithoutFiring) {
  const int32_t before = LoadedTimerWindows();
  auto timer = std::make_shared<frmTimer>();
  Record(*timer);
  timer->Interval(40000);
  timer->TimerEnabled(true);
  time.RunFor(10s);
  timer->Done();
  // Done came at 10000, inside the first slice of 32000. The run to 70000 passes both that slice's
  // end and the 40000 at which the interval would have fired.
  time.RunFor(60s);
  EXPECT_TRUE(fired.empty());
  EXPECT_FALSE(timer->Loaded());
  EXPECT_EQ(LoadedTimerWindows(), before);
}

// An object with one member that counts its calls and one that fails.
class Target : public runtime::Object {
public:
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override {
    if (runtime::SameName(member, "Count")) {
      ++calls;
      return {};
    }
    if (runtime::SameName(member, "Fail")) throw runtime::ComError(5, "Target.Fail", "fails");
    // Names other than the two above go to the base class; the NoSuchMember case below takes this
    // path.
    return runtime::Object::Invoke(member, args);
  }
  int calls = 0;
};

TEST_F(Timers, ADelayedCallCallsOnceByNameAndSwallowsFailures) {
  const int32_t before = LoadedTimerWindows();
  auto target = std::make_shared<Target>();
  std::weak_ptr<CCallBack> weak;
  {
    auto callback = std::make_shared<CCallBack>();
    weak = callback;
    // The only strong reference in the test ends with this block, so the armed call has to keep
    // itself alive. The lower-case name still has to reach Count.
    callback->DelayedCall(target, 300, "count");
  }
  EXPECT_EQ(LoadedTimerWindows(), before + 1) << "the armed call lives without its creator";
  time.RunFor(299ms);
  EXPECT_EQ(target->calls, 0);
  time.RunFor(1ms);
  EXPECT_EQ(target->calls, 1);
  EXPECT_EQ(LoadedTimerWindows(), before);
  EXPECT_TRUE(weak.expired());
  time.RunFor(10s);
  EXPECT_EQ(target->calls, 1);

  // One name fails inside the member and the other is unknown to the target. Neither error may
  // reach whoever drives the clock.
  for (const char* method : {"Fail", "NoSuchMember"}) {
    std::make_shared<CCallBack>()->DelayedCall(target, 10, method);
    EXPECT_NO_THROW(time.RunFor(1s)) << method;
  }
  // A call without a target still arms a timer, and has to close it again when it comes due.
  std::make_shared<CCallBack>()->DelayedCall(nullptr, 10, "Count");
  EXPECT_EQ(LoadedTimerWindows(), before + 1);
  EXPECT_NO_THROW(time.RunFor(1s));
  EXPECT_EQ(LoadedTimerWindows(), before);
}

}  // namespace
}  // namespace webfetchwork
