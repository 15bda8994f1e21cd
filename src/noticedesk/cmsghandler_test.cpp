/*
 * Checks which messages a CMsgHandler logs and how the text is composed, what its boxes look like,
 * and how it behaves when the writer program is missing, killed or replaced. Each test runs its
 * handler in a fresh thread, because handlers are kept one per thread and one left from earlier
 * work would carry its settings over. Boxes go to a presenter installed for that thread, which
 * records them and gives queued answers. Records go through a separate writer process into a log,
 * which the tests read back and compare as a whole, so a missing, extra or misplaced record fails.
 */
#include "noticedesk/cmsghandler.hpp"

#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace noticedesk {
namespace {

using runtime::Variant;
using runtime::testing::ExpectError;
using runtime::ui::ScopedPresenter;
using runtime::ui::ScriptedPresenter;
using testing::HandlerTest;
using testing::InFreshThread;

// Sits inside an unnamed namespace on purpose: its demangled name has several scopes in front, and
// the log must show just the part after the last "::".
class SampleModule : public runtime::Object {};

// Written when: 0 always; 1 to 5 with WriteLogFlag on and LogSeverity at least
// that; 99 never.
constexpr int kAlways = 0;
// Lies above the levels 1 to 5 that the loop tries, so the test writtenWhen <= level fails at each
// of them.
constexpr int kNever = 99;

// One row of the logging table: a way to log a message, the lowest LogSeverity at which it is
// written, and the text the handler puts ahead of the message. The call gets the handler afresh
// each time, so a row must set whatever switch it depends on.
struct LoggingCall {
  const char* name;
  std::function<void(CMsgHandler&, const std::string&)> call;
  int writtenWhen;
  const char* prefix;  // in front of the message in the log
};

// Runs 17 ways of logging under both flag values and five levels, 170 calls in all, and predicts
// the log from the table. With the flag off just the LogMessage row is written, 5 records. With it
// on at level 2 there are 8: two from LogMsg, three from MsgDisplay, and one each from
// LogSentData, LogReceivedData and LogMessage.
TEST_F(HandlerTest, WriteLogFlagAndLogSeverityDecideWhatEachMemberLogs) {
  // The switch is set in the same call that logs, since the rows share one handler and the "on"
  // row would otherwise decide the outcome of the "off" row.
  const auto sent = [](bool on) {
    return [on](CMsgHandler& h, const std::string& m) {
      h.EnableSentLogging(on);
      h.LogSentData(m);
    };
  };
  const auto received = [](bool on) {
    return [on](CMsgHandler& h, const std::string& m) {
      h.EnableReceivedLogging(on);
      h.LogReceivedData(m);
    };
  };
  const auto logMsg = [](int32_t severity) {
    return [severity](CMsgHandler& h, const std::string& m) { h.LogMsg(m, severity); };
  };
  const auto display = [](int32_t style) {
    return [style](CMsgHandler& h, const std::string& m) { h.MsgDisplay(m, style); };
  };
  // Sent and received data have no severity, so their 1 means "at each level, once the flag is
  // on". A box without an icon counts as a question, severity 5, and is logged only at the highest
  // level.
  const std::vector<LoggingCall> calls = {
      {"LogMsg critical", logMsg(msghSeverityCritical), 1, ""},
      {"LogMsg warning", logMsg(msghSeverityWarning), 2, ""},
      {"LogMsg information", logMsg(msghSeverityInformation), 3, ""},
      {"LogMsg diagnostic", logMsg(msghSeverityDiagnostic), 4, ""},
      {"LogMsg question", logMsg(msghSeverityQuestion), 5, ""},
      {"MsgDisplay critical", display(msghCritical), 1, "Title: App\r\n"},
      {"MsgDisplay exclamation", display(msghExclamation + msghOKCancel), 2, "Title: App\r\n"},
      {"MsgDisplay information", display(msghInformation), 3, "Title: App\r\n"},
      {"MsgDisplay diagnostic", display(msghDiagnostic), 4, "Title: App\r\n"},
      {"MsgDisplay question", display(msghQuestion + msghYesNo), 5, "Title: App\r\n"},
      {"MsgDisplay without icon", display(msghOKOnly), 5, "Title: App\r\n"},
      {"MsgDisplay Yes to All", display(msghYesYesToAllCancel + msghExclamation), 2, "Title: App\r\n"},
      {"LogSentData on", sent(true), 1, "Data Sent: "},
      {"LogSentData off", sent(false), kNever, ""},
      {"LogReceivedData on", received(true), 1, "Data Received: "},
      {"LogReceivedData off", received(false), kNever, ""},
      {"LogMessage", [](CMsgHandler& h, const std::string& m) { h.LogMessage(m); }, kAlways, ""},
  };
  InFreshThread([&] {
    ScopedPresenter<ScriptedPresenter> presenter;
    auto handler = LoggingHandler();
    // The MsgDisplay rows pass no title, so this name is what produces their "Title: App" prefix.
    handler->ApplicationName("App");
    std::vector<std::string> expected;
    for (bool flag : {false, true}) {
      for (int32_t level = 1; level <= 5; ++level) {
        handler->WriteLogFlag(flag);
        handler->LogSeverity(level);
        for (const LoggingCall& c : calls) {
          // The text names the row, flag and level, so a mismatch in the log shows which
          // combination caused it.
          const std::string message = fmt::format("{} with flag {} at {}", c.name, flag, level);
          c.call(*handler, message);
          // For example, "LogMsg information" has 3: with the flag on it is left out at level 2
          // and written from level 3 up.
          const bool written = c.writtenWhen == kAlways || (flag && c.writtenWhen <= level);
          if (written) expected.push_back(c.prefix + message);
        }
      }
    }
    EXPECT_EQ(Logged(), expected);
  });
}

// Covers each combination of title and module, present or empty, and the kinds of module value:
// text, number, object, an object variable holding nothing, and Null.
TEST_F(HandlerTest, TheLoggedTextIsComposedFromTitleModuleAndMessage) {
  struct Case {
    std::string title;
    Variant module;
    std::string logged;
  };
  // An object gives its class name and a number its text. Nothing is of object type but has no
  // instance to take a class from, so the handler falls back to the platform's type name,
  // "Nothing". An omitted module gives empty text, and then the ": " is dropped as well.
  const Case cases[] = {
      {"", Variant(), "msg"},
      {"T", Variant(), "Title: T\r\nmsg"},
      {"", Variant("Askwire.CXML_Query.Execute"), "Askwire.CXML_Query.Execute: msg"},
      {"T", Variant("Mod"), "Title: T\r\nMod: msg"},
      {"", Variant(int32_t{42}), "42: msg"},
      {"", Variant(std::make_shared<SampleModule>()), "SampleModule: msg"},
      {"T", Variant(std::make_shared<SampleModule>()), "Title: T\r\nSampleModule: msg"},
      {"", Variant::Nothing(), "Nothing: msg"},
  };
  InFreshThread([&] {
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
      handler->LogMsg("msg", msghSeverityCritical, c.title, c.module);
      expected.push_back(c.logged);
    }
    // A module value without text loses the message, silently.
    EXPECT_NO_THROW(handler->LogMsg("lost", msghSeverityCritical, "", Variant::Null()));
    handler->LogMessage("");  // nothing
    EXPECT_EQ(Logged(), expected);
  });
}

// Records whether the thread was busy, and its mouse pointer, while each box
// was up.
class WatchingPresenter : public ScriptedPresenter {
public:
  // One entry for each box that reaches the presenter; a call that fails earlier leaves none.
  std::vector<bool> busy;
  std::vector<int32_t> pointers;

protected:
  // Records before it passes the box on, so a box whose queued answer is a failure is counted too.
  int32_t Present(const runtime::ui::Dialog& dialog) override {
    busy.push_back(GMsgHandler.IsMsgHandlerBusy());
    pointers.push_back(runtime::ui::CurrentWindowSystem().GetScreen().MousePointer());
    return ScriptedPresenter::Present(dialog);
  }
};

// Follows the busy state and the pointer through a plain box, a Yes to All dialog, and two
// failures, and checks that both are put back afterwards.
TEST_F(HandlerTest, TheThreadIsBusyWhileABoxIsUpAndTheDialogShowsTheDefaultPointer) {
  InFreshThread([&] {
    ScopedPresenter<WatchingPresenter> presenter;
    runtime::ui::Screen& screen = runtime::ui::CurrentWindowSystem().GetScreen();
    // Starts from a pointer other than the default, so that the dialog's change and its restoring
    // can be told apart from no change.
    screen.MousePointer(runtime::ui::vbHourglass);
    auto handler = GMsgHandler.GetMsgHandler();

    presenter->Queue(msghOK);
    EXPECT_EQ(handler->MsgDisplay("standard box"), msghOK);
    presenter->Queue(msghYesToAll);
    EXPECT_EQ(handler->MsgDisplay("dialog", msghYesYesToAllCancel), msghYesToAll);
    // The error is thrown while the dialog is up. MsgDisplay turns it into 0, and the pointer,
    // dialog items and busy counter are restored by destructors as the exception passes.
    presenter->QueueFailure(runtime::ComError(runtime::errOutOfMemory, "Presenter", "no room for a window"));
    EXPECT_EQ(handler->MsgDisplay("dialog that fails", msghYesYesToAllNoNoToAllCancel), 0);
    // Button set 9 is outside 6 to 8, so it goes to the platform's box, which refuses it.
    EXPECT_EQ(handler->MsgDisplay("a button set the box does not know", 9), 0);

    // Four calls but three entries: the box with button set 9 failed before it was presented.
    EXPECT_EQ(presenter->busy, (std::vector<bool>{true, true, true}));
    // The plain box leaves the hourglass alone; only the Yes to All dialog switches to the default
    // pointer.
    EXPECT_EQ(presenter->pointers, (std::vector<int32_t>{runtime::ui::vbHourglass, runtime::ui::vbDefault,
                                                         runtime::ui::vbDefault}));
    EXPECT_FALSE(GMsgHandler.IsMsgHandlerBusy());
    EXPECT_EQ(screen.MousePointer(), runtime::ui::vbHourglass);
    EXPECT_EQ(MMsgHandler::DialogItems().Result, msghCancel) << "the dialog items are reset after a failure too";
  });
}

// Checks captions, title and Help button for the six platform button sets and the three Yes to All
// sets, then the system-modal bit and titles given by the caller.
TEST_F(HandlerTest, AMessageBoxIsShownUnderItsTitleWithTheButtonsOfItsStyle) {
  struct Case {
    int32_t style;
    std::string helpFile;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {msghOKOnly, "", {"OK"}},
      {msghOKCancel, "", {"OK", "Cancel"}},
      {msghAbortRetryIgnore, "", {"&Abort", "&Retry", "&Ignore"}},
      {msghYesNoCancel, "", {"&Yes", "&No", "Cancel"}},
      {msghYesNo, "", {"&Yes", "&No"}},
      {msghRetryCancel, "", {"&Retry", "Cancel"}},
      {msghYesYesToAllNoCancel, "", {"&Yes", "Yes to &All", "&No", "Cancel"}},
      {msghYesYesToAllCancel, "", {"&Yes", "Yes to &All", "Cancel"}},
      {msghYesYesToAllNoNoToAllCancel, "", {"&Yes", "Yes to &All", "&No", "N&o to All", "Cancel"}},
      // The Help button follows the help file, not the style's bit.
      {msghOKOnly + msghMsgBoxHelpButton, "", {"OK"}},
      {msghOKOnly, "app.hlp", {"OK", "Help"}},
      {msghYesYesToAllCancel + msghMsgBoxHelpButton, "", {"&Yes", "Yes to &All", "Cancel"}},
      {msghYesYesToAllCancel, "app.hlp", {"&Yes", "Yes to &All", "Cancel", "Help"}},
  };
  InFreshThread([&] {
    ScopedPresenter<ScriptedPresenter> presenter;
    auto handler = GMsgHandler.GetMsgHandler();
    for (const Case& c : cases) handler->MsgDisplay("text", c.style, "", c.helpFile, 7);
    const auto shown = presenter->Dialogs();
    // Must stop the test when the counts differ, because the loop below uses one index for both
    // the boxes shown and the cases.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
      std::vector<std::string> captions;
      for (const auto& button : shown[i].Buttons) captions.push_back(button.Caption);
      EXPECT_EQ(captions, cases[i].captions) << "style " << cases[i].style << " help " << cases[i].helpFile;
      EXPECT_EQ(shown[i].Title, "Unknown");
      // The style passed on is corrected as well as the buttons: the help bit is cleared without a
      // help file and set with one, whatever the caller asked for.
      EXPECT_EQ((shown[i].Style & msghMsgBoxHelpButton) != 0, !cases[i].helpFile.empty());
    }

    // The system-modal bit never reaches the box; a title of its own replaces
    // the application's name.
    handler->ApplicationName("App");
    handler->MsgDisplay("modal", 4096 + msghExclamation, "Own title");
    handler->MsgDisplay("untitled", msghExclamation);
    const auto last = presenter->Dialogs();
    // The second to last box is the "modal" one. Comparing the entire style shows that 4096 is
    // gone and nothing else was changed.
    EXPECT_EQ(last[last.size() - 2].Style, msghExclamation);
    EXPECT_EQ(last[last.size() - 2].Title, "Own title");
    EXPECT_EQ(last.back().Title, "App");
  });
}

// The warning has severity 2 and passes at LogSeverity 2; the question has severity 5 and is shown
// but not logged.
TEST_F(HandlerTest, AWarningShownUntitledIsLoggedUnderTheApplicationName) {
  InFreshThread([&] {
    ScopedPresenter<ScriptedPresenter> presenter;
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    handler->LogSeverity(msghSeverityWarning);
    handler->MsgDisplay("Disk almost full", msghExclamation + msghOKOnly);
    handler->MsgDisplay("Go on?", msghQuestion + msghYesNo);
    EXPECT_EQ(Logged(), std::vector<std::string>{"Title: Unknown\r\nDisk almost full"});
  });
}

TEST(CMsgHandlerSettings, LogSeverityOutsideOneToFiveIsStoredAsFive) {
  runtime::testing::TempPrefix prefix;
  InFreshThread([] {
    auto handler = GMsgHandler.GetMsgHandler();
    // Values below the range also become 5, not 1: a LogSeverity of 0 means the most logging, not
    // none. 0 and 6 are the nearest values outside the range, 1 and 5 its ends.
    for (const auto& [given, stored] : {std::pair{0, 5}, {6, 5}, {-3, 5}, {1, 1}, {3, 3}, {5, 5}}) {
      handler->LogSeverity(given);
      EXPECT_EQ(handler->LogSeverity(), stored) << given;
    }
  });
}

// The closing record has diagnostic severity, 4, so the first round at level 3 writes nothing and
// the second at level 4 writes it once.
TEST_F(HandlerTest, AHandlerLogsItsEndWhenDiagnosticsAreLogged) {
  InFreshThread([&] {
    for (int32_t level : {msghSeverityInformation, msghSeverityDiagnostic}) {
      auto handler = LoggingHandler();
      handler->WriteLogFlag(true);
      handler->LogSeverity(level);
      // The thread keeps a reference of its own, so both this one and, through KillMsgHandler,
      // that one must go before the destructor runs and logs.
      handler.reset();
      GMsgHandler.KillMsgHandler();
    }
  });
  EXPECT_EQ(Logged(), std::vector<std::string>{"CMshgHandler Terminating"});
}

// Initialize resets three settings and leaves the version and the three switches as they were,
// while a handler made after KillMsgHandler starts with all of them at their defaults.
TEST_F(HandlerTest, InitializeResetsSomeSettingsAndRebinds) {
  InFreshThread([&] {
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    handler->LogSeverity(4);
    handler->ApplicationName("App");
    handler->ApplicationVersion("2.1");
    handler->SuppressLogCRLF(true);
    handler->EnableSentLogging(true);
    handler->EnableReceivedLogging(true);

    handler->Initialize(msglStatusMonitor);
    EXPECT_FALSE(handler->WriteLogFlag());
    EXPECT_EQ(handler->LogSeverity(), 1);
    EXPECT_EQ(handler->ApplicationName(), "Unknown");
    EXPECT_EQ(handler->ApplicationVersion(), "2.1");
    EXPECT_TRUE(handler->SuppressLogCRLF());
    EXPECT_TRUE(handler->EnableSentLogging());
    EXPECT_TRUE(handler->EnableReceivedLogging());
    // The base name belongs to the writer, not the handler. Type 0 answers "Test" here and type 2
    // "MsgLog", so the answer tells which writer a handler is bound to.
    EXPECT_EQ(handler->LogBaseName(), "MsgLog") << "bound to the writer of type 2";
    // Rebinding changes the thread's handler in place; callers that already hold it see the new
    // writer too.
    EXPECT_EQ(GMsgHandler.GetMsgHandler(), handler);

    GMsgHandler.KillMsgHandler();
    auto fresh = GMsgHandler.GetMsgHandler();
    EXPECT_NE(fresh, handler);
    EXPECT_EQ(fresh->ApplicationVersion(), "");
    EXPECT_FALSE(fresh->SuppressLogCRLF());
    EXPECT_FALSE(fresh->EnableSentLogging());
    EXPECT_EQ(fresh->LogBaseName(), "Test") << "bound to the writer of type 0 again";
    // The old handler, still held, goes on with its own settings and writer.
    EXPECT_TRUE(handler->SuppressLogCRLF());
    EXPECT_EQ(handler->LogBaseName(), "MsgLog");
  });
}

// A failed first GetMsgHandler still leaves the thread a handler, only without a writer. Reading
// or setting writer properties then raises error 91, whereas logging is dropped silently and boxes
// work as usual.
TEST_F(HandlerTest, AHandlerWithoutAWriterShowsBoxesButLogsNothing) {
  InFreshThread([&] {
    ScopedPresenter<ScriptedPresenter> presenter;
    ExpectError(runtime::errObjectRequired, [] { GMsgHandler.GetMsgHandler(3); });
    // Gets the handler the failed call left behind. Asking for a valid type does not bind it; that
    // takes the Initialize further down.
    auto handler = GMsgHandler.GetMsgHandler(msglMainApp);
    ExpectError(runtime::errObjectNotSet, [&] { handler->LogDir(); });
    ExpectError(runtime::errObjectNotSet, [&] { handler->LogFileName(); });
    ExpectError(runtime::errObjectNotSet, [&] { handler->MaxLogs(5); });
    handler->WriteLogFlag(true);
    EXPECT_NO_THROW(handler->LogMsg("lost", msghSeverityCritical));
    EXPECT_NO_THROW(handler->LogMessage("lost"));
    EXPECT_FALSE(GMsgHandler.IsMsgHandlerBusy());
    presenter->Queue(msghRetry);
    EXPECT_EQ(handler->MsgDisplay("shown all the same", msghRetryCancel), msghRetry);

    // Initialising again with a type that has no writer keeps the writer.
    handler->Initialize(msglMainApp);
    // Initialize replaces the writer only after the type has been accepted, so the old binding
    // survives. The flag, severity and application name are reset before that, and stay reset even
    // though the call raises.
    ExpectError(runtime::errObjectRequired, [&] { handler->Initialize(-1); });
    EXPECT_EQ(handler->LogDir(), "c:\\");
  });
}

TEST_F(HandlerTest, AWriterSocketPathPastTheLimitIsTheFirstCallsErrorAtOnce) {
  // A socket path of 105 bytes fits the system's limit but leaves the writer
  // program no room to publish its socket.
  const size_t padding = 105 - (prefix_.Path().string() + "//run/noteledger.sock").size();
  // The two leading slashes in the sum stand for those before and after this folder. With a prefix
  // of 20 bytes and the 21 bytes of the fixed tail, the folder name gets 64. The prefix must not
  // exceed 84 bytes, or the unsigned subtraction wraps.
  const std::filesystem::path deep = prefix_.Path() / std::string(padding, 'p');
  ::setenv("NERIMO_PREFIX", deep.c_str(), 1);
  InFreshThread([&] {
    const runtime::ComError error = runtime::testing::ErrorRaisedBy([] { GMsgHandler.GetMsgHandler(); });
    EXPECT_EQ(error.Number(), runtime::errPathFileAccess);
    // The message has to name the full socket path and the limit, so that a user can see which
    // folder to shorten.
    EXPECT_NE(error.Description().find((deep / "run" / "noteledger.sock").string()), std::string::npos)
        << error.Description();
    EXPECT_NE(error.Description().find("at most 96"), std::string::npos) << error.Description();
    // As for any writer that cannot be reached, the thread keeps a handler without one.
    ExpectError(runtime::errObjectNotSet, [] { GMsgHandler.GetMsgHandler()->LogDir(); });
  });
  EXPECT_FALSE(std::filesystem::exists(deep / "run" / "noteledger.lock")) << "a writer program was started";
}

// Kills the writer between two records and checks that its replacement gets the directory, base
// name and limit before the next record, so both records end up in the same log.
TEST_F(HandlerTest, AfterTheWriterProgramDiedTheHandlerSetsItsSettingsAgain) {
  InFreshThread([&] {
    auto handler = LoggingHandler(msglStatusMonitor);
    handler->MaxLogs(9);
    handler->LogMessage("before");
    auto& connection = *MMsgHandler::MsgLoggerInstance()->Connection();
    const auto firstServer = static_cast<pid_t>(connection.ServerProcessId());
    ASSERT_EQ(::kill(firstServer, SIGKILL), 0);
    // Waits until the process is really gone; otherwise the next record could still meet the old
    // program.
    ASSERT_TRUE(runtime::testing::EndsWithin(firstServer, std::chrono::seconds(10)));

    handler->LogMessage("after");
    EXPECT_NE(connection.ServerProcessId(), firstServer);
    // The file name is made of the directory and the base name, so this one answer shows that both
    // were set again.
    EXPECT_EQ(handler->LogFileName(), logDir_.string() + "\\Test.log");
    EXPECT_EQ(handler->MaxLogs(), 9);
  });
  EXPECT_EQ(Logged(), (std::vector<std::string>{"before", "after"}));
}

// A reader right after a logging call (a check, another program) finds its
// record in the file.
TEST_F(HandlerTest, ARecordIsInTheFileWhenItsLoggingCallReturns) {
  constexpr int kRecords = 200;
  InFreshThread([&] {
    auto handler = LoggingHandler();
    handler->WriteLogFlag(true);
    std::vector<std::string> expected;
    for (int record = 0; record < kRecords; ++record) {
      expected.push_back(fmt::format("record {}", record));
      handler->LogMsg(expected.back(), msghSeverityCritical);
      // Reads the log after each call instead of once at the end, where a record that arrived late
      // would go unnoticed. The assertion stops at the first mismatch.
      ASSERT_EQ(Logged(), expected);
    }
  });
}

// Two clients taking turns, as one query's records and then the next one's
// from another program: the file holds each turn's records after the turn
// before.
TEST_F(HandlerTest, RecordsOfClientsTakingTurnsAreWrittenInTheirTurns) {
  // Turns for each client: 80 in all with 10 records each, so 800 records in the log.
  constexpr int kTurns = 40;
  constexpr int kRecordsPerTurn = 10;
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;  // the first client's turns are even, the second's odd
  const auto message = [](int turnNumber, int record) { return fmt::format("turn {} record {}", turnNumber, record); };
  const auto takeTurns = [&](const std::shared_ptr<CMsgHandler>& handler, int first) {
    // Steps by two, so a client starting at 0 takes turns 0 to 78 and one starting at 1 takes 1 to
    // 79.
    for (int mine = first; mine < 2 * kTurns; mine += 2) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return turn == mine; });
      // The turn number alone holds the other client back, so the mutex need not be held while
      // records are written.
      lock.unlock();
      for (int record = 0; record < kRecordsPerTurn; ++record) handler->LogMessage(message(mine, record));
      lock.lock();
      // Passes the turn on as soon as the last LogMessage has returned. The order in the file
      // therefore depends on that call waiting until the writer has the record.
      ++turn;
      changed.notify_all();
    }
  };
  // The second client connects first, so the writer program sees its calls
  // first whenever both have some waiting.
  std::promise<void> secondConnected;
  std::thread second([&] {
    auto handler = LoggingHandler();
    secondConnected.set_value();
    takeTurns(handler, 1);
  });
  secondConnected.get_future().wait();
  std::thread first([&] { takeTurns(LoggingHandler(), 0); });
  first.join();
  second.join();

  std::vector<std::string> expected;
  for (int t = 0; t < 2 * kTurns; ++t) {
    for (int record = 0; record < kRecordsPerTurn; ++record) expected.push_back(message(t, record));
  }
  EXPECT_EQ(Logged(), expected);
}

// Takes the writer program away, logs a record meanwhile, and checks that the connection keeps it
// and delivers it ahead of the next one.
TEST_F(HandlerTest, ARecordLoggedWhileNoWriterProgramCanBeStartedGoesFirstToTheNextOne) {
  // The writer program is started from a folder of the test's, from which
  // it can be taken away for a while.
  const std::filesystem::path bin = prefix_.Path() / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path program = runtime::ProgramPath("noteledger");
  std::filesystem::create_symlink(program, bin / "noteledger");
  // Must be set before the handler is made, since that is when the writer program is first
  // started, and must last until the replacement has started.
  const runtime::testing::ScopedEnv binDir("NERIMO_BIN_DIR", bin.string());
  InFreshThread([&] {
    auto handler = LoggingHandler();
    handler->LogMessage("before");
    const pid_t server = testing::WriterProcessId();
    // The link goes before the process is killed, so no replacement can be started in between.
    std::filesystem::remove(bin / "noteledger");
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(runtime::testing::EndsWithin(server, std::chrono::seconds(10)));

    // Returns without an error although nothing can take the record; the connection holds on to
    // it.
    handler->LogMessage("while none can be started");
    EXPECT_EQ(Logged(), std::vector<std::string>{"before"});
    std::filesystem::create_symlink(program, bin / "noteledger");
    // This call finds the program available again. The kept record is sent first, so the log has
    // the order in which the calls were made.
    handler->LogMessage("after");
    EXPECT_EQ(Logged(), (std::vector<std::string>{"before", "while none can be started", "after"}));
  });
}

}  // namespace
}  // namespace noticedesk
