/*
 * Checks the desktop's window list and its messages against real SQLite records, Unix sockets,
 * threads and a child process. Each test gets its own prefix and an event loop that is current on
 * the test's thread, so windows made there get their socket messages only while that loop runs.
 * Calls from the window's own thread are answered directly or posted; calls from std::async
 * threads go through the socket, so the test runs the loop before it collects their results. The
 * last tests cover records left by a crash, a reused process id and a socket path one byte too
 * long.
 */
#include "runtime/desktop.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/prefix.hpp"
#include "runtime/sqlite.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/unix_socket.hpp"

namespace runtime::ui {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ErrorRaisedBy;

// Lists a window and ends as a crash would, without withdrawing it.
NERIMO_CHILD_ACTION(DesktopCrashWithWindow) {
  DesktopWindow window("Crasher", "Crashed App");
  // The bare number, without a newline, lets the parent both parse the handle and paste the output
  // into the socket's file name.
  std::printf("%d", window.Handle());
  // _exit skips the flush of stdio buffers as well as the destructors, so without this the parent
  // would read nothing.
  std::fflush(stdout);
  ::_exit(0);
}

std::vector<WindowHandle> Handles() {
  std::vector<WindowHandle> handles;
  for (const WindowInfo& w : DesktopWindows()) handles.push_back(w.Handle);
  return handles;
}

// The prefix is declared first, so it exists before the loop and outlives it. Constructing the
// loop makes it the thread's current one, which ties every window a test makes on this thread to
// it.
class DesktopTest : public ::testing::Test {
protected:
  runtime::testing::TempPrefix prefix_;
  EventLoop loop_;
};

TEST_F(DesktopTest, ListsLiveWindowsTopmostFirst) {
  DesktopWindow first("ClassA", "First", 0);
  DesktopWindow second("ClassB", "Second", first.Handle());
  EXPECT_GT(first.Handle(), 0);
  EXPECT_EQ(Handles(), (std::vector{second.Handle(), first.Handle()})) << "a new window goes on top";

  const WindowInfo top = DesktopWindows().front();
  EXPECT_EQ(top.ClassName, "ClassB");
  EXPECT_EQ(top.Caption, "Second");
  EXPECT_EQ(top.Owner, first.Handle());
  EXPECT_EQ(top.ProcessId, ::getpid());

  EXPECT_TRUE(SetForegroundWindow(first.Handle()));
  EXPECT_EQ(Handles(), (std::vector{first.Handle(), second.Handle()}));

  second.Caption("Renamed");
  EXPECT_EQ(second.Caption(), "Renamed");
  {
    // The inner scope ends this window's life while the other two stay, so the list shrinks from 3
    // to 2 and keeps their order.
    DesktopWindow gone("ClassC", "Gone");
    EXPECT_EQ(Handles().size(), 3u);
  }
  EXPECT_EQ(Handles(), (std::vector{first.Handle(), second.Handle()})) << "a destroyed window is withdrawn";
}

TEST_F(DesktopTest, FindsWindowsByClassAndCaptionIgnoringCase) {
  DesktopWindow lower("Viewer", "Report A");
  DesktopWindow upper("Viewer", "Report B");
  EXPECT_EQ(FindWindow("VIEWER", "report a"), lower.Handle());
  EXPECT_EQ(FindWindow(std::nullopt, "REPORT B"), upper.Handle());
  EXPECT_EQ(FindWindow("viewer", std::nullopt), upper.Handle()) << "the topmost of several";
  EXPECT_EQ(FindWindow(std::nullopt, std::nullopt), upper.Handle());
  EXPECT_EQ(FindWindow("Viewer", "Report"), 0) << "captions must be equal, not begin alike";

  EXPECT_EQ(GetClassName(lower.Handle()), "Viewer");
  EXPECT_EQ(GetClassName(0), "");
  // Only two windows exist here, so a handle 100 past the newer one belongs to none.
  EXPECT_EQ(GetClassName(upper.Handle() + 100), "");
  EXPECT_FALSE(SetForegroundWindow(upper.Handle() + 100));
  EXPECT_FALSE(ShowWindowAsync(upper.Handle() + 100, swRestore));
}

TEST_F(DesktopTest, OwnThreadSendsDirectlyAndPostsThroughTheLoop) {
  DesktopWindow window(kFormWindowClass, "Main");
  std::vector<int32_t> commands;
  std::vector<CopyData> records;
  window.OnShowWindow([&](int32_t command) { commands.push_back(command); });
  window.OnCopyData([&](WindowHandle sender, const CopyData& record) -> int64_t {
    EXPECT_EQ(sender, 77);
    records.push_back(record);
    return 42;
  });

  // The explicit length keeps the trailing zero byte: 4 bytes arrive, where a plain C string would
  // end after 3. It shows that records are carried by count and not by terminator.
  const CopyData record{3, std::string("a b\0", 4)};
  // No pass of the loop has run yet, so an answer of 42 can only come from the handler being
  // called directly.
  EXPECT_EQ(SendCopyData(window.Handle(), 77, record), 42);
  EXPECT_EQ(records, std::vector{record});

  EXPECT_TRUE(ShowWindowAsync(window.Handle(), swRestore));
  EXPECT_TRUE(commands.empty()) << "posted, not called at once";
  EXPECT_TRUE(loop_.run_until([&] { return !commands.empty(); }, 5s));
  EXPECT_EQ(commands, std::vector{static_cast<int32_t>(swRestore)});
}

TEST_F(DesktopTest, HiddenWindowsAreFoundButNeverTheForegroundWindow) {
  EXPECT_EQ(GetForegroundWindow(), 0);
  DesktopWindow shown("Viewer", "Shown");
  DesktopWindow hidden("XLMAIN", "Hidden", 0, false);
  EXPECT_FALSE(hidden.Visible());
  EXPECT_FALSE(IsWindowVisible(hidden.Handle()));
  EXPECT_TRUE(IsWindowVisible(shown.Handle()));
  EXPECT_FALSE(IsWindowVisible(hidden.Handle() + 100));
  EXPECT_EQ(FindWindow("xlmain", "hidden"), hidden.Handle()) << "found whether shown or not";
  EXPECT_EQ(GetForegroundWindow(), shown.Handle()) << "the topmost shown window";

  hidden.Visible(true);
  EXPECT_EQ(GetForegroundWindow(), hidden.Handle());
  shown.Visible(false);
  hidden.Visible(false);
  EXPECT_EQ(GetForegroundWindow(), 0);
}

TEST_F(DesktopTest, ACloseRequestReachesTheWindowOnItsLoop) {
  DesktopWindow window("XLMAIN", "Main", 0, false);
  int closes = 0;
  EXPECT_TRUE(PostCloseRequest(window.Handle())) << "without a handler it is ignored";
  // Uses up the first request while there is no handler. Left in the queue, it could run in the
  // same pass as the second one; closes would then go from 0 to 2 and the wait for exactly 1 would
  // time out.
  loop_.run_once();
  window.OnClose([&] { ++closes; });
  EXPECT_TRUE(PostCloseRequest(window.Handle()));
  EXPECT_EQ(closes, 0) << "posted, not called at once";
  EXPECT_TRUE(loop_.run_until([&] { return closes == 1; }, 5s));

  // From another thread, through the window's socket.
  auto posted = std::async(std::launch::async, [handle = window.Handle()] { return PostCloseRequest(handle); });
  // The loop has to run before posted.get(): this thread serves the window's socket, and blocking
  // on the future first would leave nobody to read the request.
  EXPECT_TRUE(loop_.run_until([&] { return closes == 2; }, 10s));
  EXPECT_TRUE(posted.get());
  EXPECT_FALSE(PostCloseRequest(window.Handle() + 100));
}

TEST_F(DesktopTest, OtherThreadsReachTheWindowThroughItsSocket) {
  DesktopWindow window(kFormWindowClass, "Main");
  std::atomic<int> shown{0};
  std::string received;
  window.OnShowWindow([&](int32_t command) { shown = command; });
  // The plain string needs no lock, because this handler and the condition that reads it both run
  // on the test's thread inside run_until.
  window.OnCopyData([&](WindowHandle, const CopyData& record) -> int64_t {
    received = record.Bytes;
    return -5;
  });

  const std::string big(200000, 'x');  // more than a socket buffer holds
  // Capturing big by reference is sound because the future is declared after it: should an
  // assertion leave the test early, the future's destructor waits for the thread before the string
  // goes.
  auto sent = std::async(std::launch::async, [handle = window.Handle(), &big] {
    const bool posted = ShowWindowAsync(handle, swRestore);
    return std::make_pair(posted, SendCopyData(handle, 1, CopyData{3, big}));
  });
  EXPECT_TRUE(loop_.run_until([&] { return !received.empty() && shown != 0; }, 10s));
  // The condition is tested between passes, so the handler has returned by now, but the sending
  // thread may still be reading its answer.
  ASSERT_EQ(sent.wait_for(10s), std::future_status::ready);
  const auto [posted, answer] = sent.get();
  EXPECT_TRUE(posted);
  EXPECT_EQ(answer, -5);
  EXPECT_EQ(received, big);
  EXPECT_EQ(shown, swRestore);
}

TEST_F(DesktopTest, SendingFailsForAMissingOrSilentWindow) {
  EXPECT_EQ(ErrorRaisedBy([] { SendCopyData(12345, 0, CopyData{3, "x"}); }).Number(), errInvalidProcedureCall);

  // A window whose thread does not run its loop never answers.
  std::promise<WindowHandle> made;
  // Keeps the silent window alive until the send has failed. If it went away earlier, the same
  // error could come from the lost window instead of the 200 ms deadline.
  std::promise<void> release;
  std::thread owner([&] {
    DesktopWindow silent(kFormWindowClass, "Busy");
    made.set_value(silent.Handle());
    release.get_future().wait();
  });
  const WindowHandle handle = made.get_future().get();
  const ComError e = ErrorRaisedBy([&] { SendCopyData(handle, 0, CopyData{3, "x"}, 200ms); });
  release.set_value();
  owner.join();
  // The code does not fit a positive int32_t; the cast gives the negative number that errors
  // carry, -2147023170.
  EXPECT_EQ(e.Number(), static_cast<int32_t>(0x800706BE));
}

TEST_F(DesktopTest, AWindowMayOutliveTheLoopThatServesIt) {
  // Made after the fixture's loop, this one is current when the window is created and so serves
  // it. Ending it makes the fixture's loop current again, but the window stays tied to the ended
  // one.
  auto loop = std::make_unique<EventLoop>();
  auto window = std::make_unique<DesktopWindow>(kFormWindowClass, "Outlives");

  // A peer that sent half a message: the window holds a watched connection.
  const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(peer, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (RunDir() / ("window-" + std::to_string(window->Handle()) + ".sock")).string();
  // Strictly less, because the copy below also takes the terminating zero.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::write(peer, "\0\0", 2), 2);
  // The kernel completes the connect and buffers the bytes before anyone accepts. Two passes are
  // needed because a pass polls the watches that existed when its poll began, so a connection
  // accepted in the first is read in the second.
  EXPECT_TRUE(loop->run_once()) << "accepts";
  EXPECT_TRUE(loop->run_once()) << "reads the half message";

  loop.reset();
  EXPECT_FALSE(ShowWindowAsync(window->Handle(), swRestore)) << "nothing serves it any more";
  window.reset();  // withdraws without reaching the ended loop
  EXPECT_TRUE(Handles().empty());
  ::close(peer);
}

TEST_F(DesktopTest, ACrashedProgramsWindowsAreNotListedAndAreDropped) {
  const runtime::testing::ChildResult child = runtime::testing::RunChild("DesktopCrashWithWindow");
  ASSERT_EQ(child.exitCode, 0);
  const WindowHandle crashed = std::stoi(child.output);
  // The socket file left behind proves that the child withdrew nothing, so the empty list that
  // follows comes from the check on its process.
  EXPECT_TRUE(std::filesystem::exists(RunDir() / ("window-" + child.output + ".sock")));
  EXPECT_TRUE(Handles().empty());
  EXPECT_EQ(FindWindow(std::nullopt, "Crashed App"), 0);

  DesktopWindow next("Next", "Next");
  EXPECT_GT(next.Handle(), crashed) << "handles are never used again";
  EXPECT_FALSE(std::filesystem::exists(RunDir() / ("window-" + child.output + ".sock")))
      << "the next window drops the dead record";
}

TEST_F(DesktopTest, AReusedProcessIdDoesNotReviveARecord) {
  DesktopWindow live("Live", "Live");
  {
    // This process's id, with the start time of some earlier process.
    sqlite::Connection db(Prefix() / "desktop.db");
    // The process id is real and running, so only the start time of 1 tells this record from a
    // live one. Matching by id alone would list a second window.
    sqlite::Statement insert(db,
                             "INSERT INTO windows(owner, class, caption, pid, started, z)"
                             " VALUES(0, 'Old', 'Old', ?1, 1, 1000)");
    insert.BindInt64(1, ::getpid());
    insert.Step();
  }
  EXPECT_EQ(Handles(), std::vector{live.Handle()});
}

TEST_F(DesktopTest, AWindowSocketPathPastTheLimitIsRefusedAsAnyServerSocketIsAndListsNoWindow) {
  // The first window's handle is 1: its socket is "<prefix>/run/window-1.sock".
  const size_t fixedBytes = prefix_.Path().string().size() + std::string("//run/window-1.sock").size();
  // Pads the prefix so that the socket path is one byte over the limit. With a 30-byte prefix,
  // fixedBytes is 30 + 19 = 49 and the padding 97 - 49 = 48, giving 97 bytes in all; the two
  // leading slashes counted above stand on either side of the padding.
  const std::filesystem::path deep = prefix_.Path() / std::string(kMaxSocketPathBytes + 1 - fixedBytes, 'p');
  ::setenv("NERIMO_PREFIX", deep.c_str(), 1);
  const std::string socket = (deep / "run" / "window-1.sock").string();
  ASSERT_EQ(socket.size(), kMaxSocketPathBytes + 1);

  const ComError error = ErrorRaisedBy([] { DesktopWindow window("Deep", "Deep"); });
  EXPECT_EQ(error.Number(), errPathFileAccess);
  EXPECT_EQ(error.Description(), "The socket path " + socket + " has 97 bytes; a server's socket path may have at most " +
                                     "96, so NERIMO_PREFIX must be shorter");
  // A window whose socket could not be made must leave no record either, or the list would show
  // one that nothing can reach.
  EXPECT_TRUE(Handles().empty());
}

}  // namespace
}  // namespace runtime::ui
