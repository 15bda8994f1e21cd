/*
 * Runs the window search and the hand-over against windows made through the desktop layer. The
 * first test works across two processes: a child finds the parent's form and sends it its
 * arguments while the parent runs its event loop. The remaining tests share a fixture whose
 * windows are made in a fixed order, and that stacking decides which caption is the topmost match.
 */
#include "toolbase/mutility_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/desktop.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "toolbase/gutility_instance.hpp"

namespace toolbase::MUtility {
namespace {

using namespace std::chrono_literals;
using runtime::ui::CopyData;
using runtime::ui::DesktopWindow;
using runtime::ui::kFormWindowClass;
using runtime::ui::WindowHandle;

// Must stay equal to the argument the child builds for itself, as the expected command line is put
// together from it.
const std::string kLongArgument(300, 'x');

// A second start of the viewer: it finds the first one, raises it and hands
// it its command line. Started without arguments, it starts itself again
// with some, as a user opening a file would.
NERIMO_CHILD_ACTION(SecondViewerStart) {
  // This test ends the restarts: after execv the same process has three arguments and goes on to
  // the search.
  if (CommandLine().empty()) {
    // execv wants pointers to writable characters, hence the arrays. The first entry takes the
    // place of the program's name, which CommandLine skips.
    char program[] = "/proc/self/exe";
    char open[] = "--open";
    char file[] = "report 2.xml";
    std::string longArgument(300, 'x');
    char* argv[] = {program, open, file, longArgument.data(), nullptr};
    ::execv(program, argv);
    // Reached only when execv fails, as a success does not return; the parent then sees a nonzero
    // exit code.
    return 98;
  }
  std::printf("%d", GUtilityInstance{}.ActivateExistingApp(4242, "nerimo test viewer") ? 1 : 0);
  return 0;
}

TEST(ActivateExistingApp, HandsASecondStartsCommandLineToTheRunningCopy) {
  const runtime::testing::TempPrefix prefix;
  runtime::EventLoop loop;
  DesktopWindow form(kFormWindowClass, "Nerimo Test Viewer - report 1.xml");
  DesktopWindow other(kFormWindowClass, "Another program");
  std::vector<int32_t> commands;
  std::optional<CopyData> record;
  WindowHandle sender = 0;
  form.OnShowWindow([&](int32_t command) { commands.push_back(command); });
  form.OnCopyData([&](WindowHandle from, const CopyData& data) -> int64_t {
    sender = from;
    record = data;
    return 0;
  });

  // Started only once both handlers are in place, so neither the restore nor the record can arrive
  // unheard.
  runtime::testing::ChildProcess secondStart("SecondViewerStart");
  // The restore and the record are separate messages, so the loop runs until both have been seen
  // or 20 seconds are over.
  EXPECT_TRUE(loop.run_until([&] { return record.has_value() && !commands.empty(); }, 20s));
  const runtime::testing::ChildResult result = secondStart.Wait(20s);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "1");

  ASSERT_TRUE(record.has_value());
  // Only the file name holds a blank, so only it is quoted.
  const std::string commandLine = "--open \"report 2.xml\" " + kLongArgument;
  EXPECT_EQ(record->Kind, 3u);
  EXPECT_EQ(record->Bytes, commandLine + '\0') << "cbData is one more than the command line's bytes";
  EXPECT_EQ(sender, 4242);
  EXPECT_EQ(commands, std::vector{static_cast<int32_t>(runtime::ui::swRestore)});
  // The other window was made later and so stood above the form, which can be first here only
  // because it was raised.
  EXPECT_EQ(runtime::ui::DesktopWindows().front().Handle, form.Handle()) << "brought to the front";
}

// Windows of this process, topmost first: an untitled one, a dialog owned by
// the viewer, "My Report Viewer", the viewer's form "Report Viewer - 2" and
// "Report Viewer" of another class.
class PrevInstanceTest : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
  runtime::EventLoop loop_;
  // Each new window goes on top, so the order of these members is the stacking the tests expect,
  // bottom first.
  DesktopWindow alpha_{"Alpha", "Report Viewer"};
  DesktopWindow form_{kFormWindowClass, "report viewer - 2"};
  DesktopWindow beta_{"Beta", "My Report Viewer"};
  // Takes the handle of alpha_, which must therefore be declared earlier.
  DesktopWindow dialog_{"Alpha", "Report Viewer Dialog", alpha_.Handle()};
  DesktopWindow untitled_{"Gamma", ""};
};

TEST_F(PrevInstanceTest, CountsTopLevelWindowsWhoseCaptionMatches) {
  // Only alpha_, form_ and beta_ can match. "Report Viewer" begins two of their captions and is
  // contained in all three; an empty title is found at the start of each but equals none. The last
  // two rows use match kinds outside the enum.
  const struct {
    std::string title;
    bool total;
    int32_t match;
    int32_t expected;
  } cases[] = {
      {"Report Viewer", true, ePimLeft, 2},   {"Report Viewer", false, ePimLeft, 1},
      {"report viewer", true, ePimInstr, 3},  {"report viewer", false, ePimInstr, 1},
      {"REPORT VIEWER", true, ePimExact, 1},  {"", true, ePimLeft, 3},
      {"", true, ePimInstr, 3},               {"", true, ePimExact, 0},
      {"Dialog", true, ePimInstr, 0},         {"Nothing", true, ePimLeft, 0},
      {"Report", true, 3, 0},                 {"Report", true, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrevInstance(c.title, c.total, static_cast<ePrevInstMatch>(c.match)), c.expected)
        << "'" << c.title << "' total " << c.total << " match " << c.match;
  }
  // These calls rely on the wrapper's defaults: no total, and matching at the start. Matching
  // anywhere would make the second answer 3, with "My Report Viewer".
  EXPECT_EQ(GUtilityInstance{}.PrevInstance("REPORT"), 1);
  EXPECT_EQ(GUtilityInstance{}.PrevInstance("REPORT", true), 2);
}

TEST_F(PrevInstanceTest, HandsBackTheMatchingCaptionsTopmostFirst) {
  // Starts with an entry so that the call has to clear it.
  std::vector<std::string> captions{"left over"};
  EXPECT_EQ(PrevInstance("report", true, ePimInstr, &captions), 3);
  EXPECT_EQ(captions, (std::vector<std::string>{"MY REPORT VIEWER", "REPORT VIEWER - 2", "REPORT VIEWER"}));
  EXPECT_EQ(PrevInstance("none", true, ePimInstr, &captions), 0);
  EXPECT_TRUE(captions.empty());
}

TEST_F(PrevInstanceTest, ExistsNeedsTheClassAndTheWholeCaption) {
  const GUtilityInstance utility;
  // Class and caption differ from the window's in letter case only, which must not count.
  EXPECT_EQ(utility.PrevInstanceExists("alpha", "REPORT VIEWER"), 1);
  EXPECT_EQ(utility.PrevInstanceExists("Alpha", "report"), 0);
  EXPECT_EQ(utility.PrevInstanceExists("Beta", "Report Viewer"), 0);
  EXPECT_EQ(utility.PrevInstanceExists("Alpha", "Report Viewer Dialog"), 0) << "owned windows are passed over";
  EXPECT_EQ(utility.PrevInstanceExists("Gamma", ""), 0) << "untitled windows are passed over";
}

TEST_F(PrevInstanceTest, ReadsClassNames) {
  const GUtilityInstance utility;
  EXPECT_EQ(utility.GetWindowClass(beta_.Handle()), "Beta");
  EXPECT_EQ(utility.GetWindowClass(dialog_.Handle()), "Alpha");
  EXPECT_EQ(utility.GetWindowClass(0), "");
  // A handle well past that of the fixture's last window, standing for one that is not in use.
  EXPECT_EQ(utility.GetWindowClass(untitled_.Handle() + 1000), "");
  const DesktopWindow longClass(std::string(300, 'c'), "Long");
  EXPECT_EQ(utility.GetWindowClass(longClass.Handle()), std::string(254, 'c'));
}

TEST_F(PrevInstanceTest, ActivatesOnlyAFormCarryingTheTopmostMatchingCaption) {
  int records = 0;
  form_.OnCopyData([&](WindowHandle, const CopyData&) -> int64_t { return ++records; });
  const GUtilityInstance utility;
  // A match kind outside the enum matches no window, so the call ends before anything is raised.
  EXPECT_FALSE(utility.ActivateExistingApp(1, "Report", static_cast<ePrevInstMatch>(7)));
  EXPECT_FALSE(utility.ActivateExistingApp(1, "Nothing"));
  EXPECT_FALSE(utility.ActivateExistingApp(1, "report viewer", ePimInstr))
      << "the topmost match, My Report Viewer, is no form";
  EXPECT_EQ(records, 0);
  EXPECT_NE(runtime::ui::DesktopWindows().front().Handle, form_.Handle());
}

TEST_F(PrevInstanceTest, ActivatesTheFormAndSendsTheCommandLineIfAny) {
  std::vector<int32_t> commands;
  std::vector<std::pair<WindowHandle, CopyData>> records;
  form_.OnShowWindow([&](int32_t command) { commands.push_back(command); });
  form_.OnCopyData([&](WindowHandle from, const CopyData& data) -> int64_t {
    records.emplace_back(from, data);
    return 0;
  });

  EXPECT_TRUE(GUtilityInstance{}.ActivateExistingApp(9, "Report Viewer - 2", ePimExact));
  // Checked before the loop runs: the raise has taken effect when the call returns, while the
  // restore still waits to be handled.
  EXPECT_EQ(runtime::ui::DesktopWindows().front().Handle, form_.Handle());
  EXPECT_TRUE(loop_.run_until([&] { return !commands.empty(); }, 5s)) << "the restore is posted";
  // How this program was started decides which branch applies: without arguments the call succeeds
  // and sends nothing.
  const std::string commandLine = CommandLine();  // this test program's own arguments
  if (commandLine.empty()) {
    EXPECT_TRUE(records.empty()) << "nothing to hand over";
  } else {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 9);
    EXPECT_EQ(records[0].second, (CopyData{3, commandLine + '\0'}));
  }
}

TEST_F(PrevInstanceTest, AHandOverThatFailsIsNoSuccess) {
  // The receiver's exception reaches the sender as a failed hand-over. The form has been raised by
  // then, yet the answer is False.
  form_.OnCopyData([](WindowHandle, const CopyData&) -> int64_t { throw std::runtime_error("receiver failed"); });
  // With no arguments nothing would be sent, the handler would not run and the call would answer
  // True.
  if (CommandLine().empty()) GTEST_SKIP() << "this program has no command line to hand over";
  EXPECT_FALSE(GUtilityInstance{}.ActivateExistingApp(0, "Report Viewer - 2"));
}

}  // namespace
}  // namespace toolbase::MUtility
