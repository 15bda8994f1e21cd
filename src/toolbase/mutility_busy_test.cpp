/*
 * Checks the busy counters, the combined busy test and the slice counts through the public
 * functions. The bodies run in fresh threads, because the state is per thread and would otherwise
 * carry over from one test or table row to the next. The counter test reads the diagnostic log as
 * evidence, the busy test probes IsAppBusy directly or from inside an open message box, and the
 * slice tests compare values and error numbers.
 */
#include "toolbase/mutility_busy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace toolbase::MUtility {
namespace {

using noticedesk::testing::HandlerTest;
using runtime::testing::ErrorOf;
using runtime::testing::InFreshThread;

TEST_F(HandlerTest, ConnectionAndAppCountersLogEveryChangeAndNeverGoBelowZero) {
  InFreshThread([&] {
    // The diagnostic lines are expected in the log only after the flag and the severity are set
    // here, so this comes before the first counter change.
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    handler->LogSeverity(noticedesk::msghSeverityDiagnostic);

    IncrementConnectionBusy("RunQuerySync");
    IncrementConnectionBusy("RunQuerySync");
    DecrementConnectionBusy("RunQuerySync");
    EXPECT_TRUE(IsConnectionBusy());
    DecrementConnectionBusy("RunQuerySync");
    // One decrement more than there were increments: the counter stays at 0, yet a line with the
    // value 0 is still logged.
    DecrementConnectionBusy("RunQuerySync");
    EXPECT_FALSE(IsConnectionBusy());

    IncrementAppBusy("Report");
    DecrementAppBusy("Report");
    DecrementAppBusy("");

    IncrementServerBusy("Server");
    EXPECT_TRUE(IsServerBusy());
    DecrementServerBusy("Server");
    DecrementServerBusy("Server");
    EXPECT_FALSE(IsServerBusy());
    // IsServerBusy cannot tell 0 from -1, so one more increment does: from 0 it gives 1 and busy,
    // from -1 it would give 0 and idle.
    IncrementServerBusy("Server");
    EXPECT_TRUE(IsServerBusy()) << "a decrement at 0 left 0, not -1";
  });
  // The log is compared after the thread has ended, which is why the handler's terminating line
  // belongs to the expected list.
  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "RunQuerySync: IncrementConnectionBusy(iConnectionBusy=1)",
                          "RunQuerySync: IncrementConnectionBusy(iConnectionBusy=2)",
                          "RunQuerySync: DecrementConnectionBusy(iConnectionBusy=1)",
                          "RunQuerySync: DecrementConnectionBusy(iConnectionBusy=0)",
                          "RunQuerySync: DecrementConnectionBusy(iConnectionBusy=0)",
                          "Report: IncrementAppBusy(iAppBusy=1)",
                          "Report: DecrementAppBusy(iAppBusy=0)",
                          ": DecrementAppBusy(iAppBusy=0)",
                          "CMshgHandler Terminating",  // the thread's end; the server counter logs nothing
                      }));
}

// Runs a probe while a message box is on the screen.
class ProbingPresenter : public runtime::ui::ScriptedPresenter {
public:
  // Left empty, the presenter behaves like its base class.
  std::function<void()> during;

protected:
  // The probe runs before the scripted answer is returned, so the message library is still inside
  // its message box call while IsAppBusy is asked.
  int32_t Present(const runtime::ui::Dialog& dialog) override {
    if (during) during();
    return ScriptedPresenter::Present(dialog);
  }
};

TEST_F(HandlerTest, IsAppBusyCombinesCountersMessageBoxAndMouseButtons) {
  // The values are bits, so a row can combine them; kAll is 1 + 2 + 4. Masking with one bit gives
  // 0 or non-zero, which converts to the bool flag: kApp & kApp is 4 and passes true.
  enum Skip { kNone = 0, kConnection = 1, kServer = 2, kApp = 4, kAll = 7 };
  const struct {
    const char* what;
    int app, connection, server;
    bool box;
    int32_t key;  // held down; 0 none
    int skip;
    bool busy;
  } cases[] = {
      {"idle", 0, 0, 0, false, 0, kNone, false},
      {"app", 1, 0, 0, false, 0, kNone, true},
      {"app skipped", 1, 0, 0, false, 0, kApp, false},
      {"connection", 0, 1, 0, false, 0, kApp, true},
      {"connection skipped", 0, 1, 0, false, 0, kConnection, false},
      {"server", 0, 0, 1, false, 0, kConnection, true},
      {"server skipped", 0, 0, 1, false, 0, kServer, false},
      {"all counters, all skipped", 2, 2, 2, false, 0, kAll, false},
      {"left button", 0, 0, 0, false, runtime::ui::vbKeyLButton, kAll, true},
      {"right button", 2, 2, 2, false, runtime::ui::vbKeyRButton, kAll, true},
      {"middle button", 0, 0, 0, false, runtime::ui::vbKeyMButton, kNone, true},
      {"shift is no button", 0, 0, 0, false, runtime::ui::vbKeyShift, kNone, false},
      {"message box", 0, 0, 0, true, 0, kNone, true},
      {"message box, app skipped", 0, 0, 0, true, 0, kApp, false},
      {"message box, app skipped, connection", 0, 1, 0, true, 0, kApp, true},
      {"message box, app skipped, button", 0, 0, 0, true, runtime::ui::vbKeyLButton, kApp, true},
  };
  for (const auto& c : cases) {
    // Each row gets its own thread with counters at 0, and its own window system and presenter, so
    // a held key or a raised counter cannot reach the next row.
    InFreshThread([&] {
      runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> windows;
      runtime::ui::ScopedPresenter<ProbingPresenter> presenter;
      for (int i = 0; i < c.app; ++i) IncrementAppBusy("test");
      for (int i = 0; i < c.connection; ++i) IncrementConnectionBusy("test");
      for (int i = 0; i < c.server; ++i) IncrementServerBusy("test");
      if (c.key != 0) windows->Keys().Press(c.key);

      bool probed = false;
      const auto probe = [&] {
        EXPECT_EQ(IsAppBusy(c.skip & kConnection, c.skip & kServer, c.skip & kApp), c.busy) << c.what;
        probed = true;
      };
      if (!c.box) {
        probe();
        return;
      }
      // The presenter must hold the probe before the box is shown, as the call to ShowMsgBox is
      // what triggers it.
      presenter->during = probe;
      noticedesk::GMsgHandler.ShowMsgBox("Busy?");
      // Without this check a box that never reached the presenter would pass unnoticed, since the
      // expectation inside the probe would not run.
      EXPECT_TRUE(probed) << c.what;
      // Once the box is closed only a held button or the connection counter can keep the thread
      // busy: the box rows leave the application and server counters at 0, and none of them skips
      // the connection check.
      EXPECT_EQ(IsAppBusy(c.skip & kConnection, c.skip & kServer, c.skip & kApp), c.key != 0 || c.connection > 0)
          << c.what << ": after the box";
    });
  }
}

TEST(MaxTimeSlices, IsTwentyFourUntilSetAndBusyHourSlicesWhenAskedAndSet) {
  InFreshThread([] {
    EXPECT_EQ(MaxTimeSlices(), 24);
    EXPECT_EQ(MaxTimeSlices(true), 24);
    TimeSlices("96");
    EXPECT_EQ(MaxTimeSlices(), 96);
    // Different values, 24 and 96, show which of the two counts is returned; the busy-hour count
    // must not leak into the plain call below.
    TimeSlices("24");
    BusyHourTimeSlices("96");
    EXPECT_EQ(MaxTimeSlices(true), 96);
    EXPECT_EQ(MaxTimeSlices(), 24);
    // A busy-hour count of 0 counts as not set, so the call falls back to the ordinary slices,
    // here 24.
    BusyHourTimeSlices("0");
    EXPECT_EQ(MaxTimeSlices(true), 24);
    TimeSlices("0");
    EXPECT_EQ(MaxTimeSlices(), 24) << "0 is not set";
    // Blanks around the number are accepted by the conversion.
    TimeSlices(" 1440 ");
    EXPECT_EQ(MaxTimeSlices(), 1440);
  });
}

// "96 slices" shows that a leading number is not enough, and 3000000000 is a valid number but lies
// above 2147483647, hence the overflow error instead of the type mismatch.
TEST(MaxTimeSlices, TextThatIsNoNumberLeavesTheOldCount) {
  const struct {
    const char* text;
    int32_t error;
  } cases[] = {
      {"", runtime::errTypeMismatch},
      {"many", runtime::errTypeMismatch},
      {"96 slices", runtime::errTypeMismatch},
      {"3000000000", runtime::errOverflow},
  };
  InFreshThread([&] {
    // Both counts start at distinct non-default values, so a failed call that reset or swapped
    // them would show in the two checks after the loop.
    TimeSlices("96");
    BusyHourTimeSlices("1440");
    for (const auto& c : cases) {
      EXPECT_EQ(ErrorOf([&] { TimeSlices(c.text); }), c.error) << c.text;
      EXPECT_EQ(ErrorOf([&] { BusyHourTimeSlices(c.text); }), c.error) << c.text;
    }
    EXPECT_EQ(MaxTimeSlices(), 96);
    EXPECT_EQ(MaxTimeSlices(true), 1440);
  });
}

}  // namespace
}  // namespace toolbase::MUtility
