/*
 * Tests the IPC client and server with this one binary playing both sides. A static initializer
 * turns the process into an echo server when an environment flag is set, and a client whose
 * program is /proc/self/exe therefore starts this same binary as its server. The fixtures set that
 * flag before a client is made, and the loop fixture sets a second one that picks the event loop
 * mode. The server's handler appends to records.txt, so a test can tell what was carried out, how
 * often and in what order, even after the server died. The value tests need no server: they turn
 * variants into JSON and back inside the test process.
 */
#include "runtime/ipc.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/raw_connection.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime::ipc {
namespace {

// Its presence alone counts: the check compares getenv's result with null and does not look at the
// value. A started server sees it because it inherits the environment of the process that started
// it.
constexpr const char* kServerFlag = "NERIMO_IPC_TEST_SERVER";
// Set as well: the server is served from its event loop (Server::Serve).
constexpr const char* kLoopFlag = "NERIMO_IPC_TEST_LOOP";
// The socket path test spells out the file names made from this, echo.sock and echo.lock, so a new
// name must be changed there too.
constexpr const char* kService = "echo";
// The cast makes the number negative, -2147023174, which is the form the child action prints with
// %d and its test compares as text.
constexpr int32_t kServerUnavailable = static_cast<int32_t>(0x800706BA);

// The test binary doubles as the server program: started with kServerFlag set,
// it serves the echo service and exits before any test runs.
const bool kIsServerProcess = [] {
  // This runs during static initialization, before main. The flag names and the service name are
  // constexpr, so they are ready however the dynamic initializers are ordered.
  if (std::getenv(kServerFlag) == nullptr) return false;
  try {
    // The handler is handed to the server's constructor, before there is an address to give it. It
    // captures this pointer by reference, and the pointer is set before Serve or Run, so the
    // handler finds it filled in.
    Server* self = nullptr;
    // Shared by Hold, which waits for it, and Let, which a second client calls while Hold is still
    // waiting.
    bool let = false;
    // Starts at the clock's epoch, so the KeepAlive predicate is false until KeepFor moves this
    // into the future.
    std::chrono::steady_clock::time_point keepUntil;
    Server server({kService, std::chrono::milliseconds(5000)},
                  [&self, &let, &keepUntil](ClientId client, const std::string& object, const std::string& member,
                                const Json& args) -> Json {
                    // Sends back the object name and the arguments as the server received them, so
                    // a test can see what the trip did to both.
                    if (member == "Echo") return Json{{"object", object}, {"args", args}};
                    // Without arguments the answer is JSON null, which a caller by name gets as an
                    // empty Variant.
                    if (member == "First") return args.empty() ? Json() : args[0];
                    if (member == "Fail") throw ComError(ComNumber(1705), "Svc.Mod.Fail", "boom: " + args.dump());
                    // The events go to the calling client alone, and before the answer, which is
                    // the number of events: 3 for ["a","b","c"].
                    if (member == "Push") {
                      for (const auto& event : args) self->Push(client, "Note", event);
                      return args.size();
                    }
                    // Text that is no UTF-8, as read from a file: in an
                    // error, an event, or the value.
                    if (member == "BadText") {
                      // The space after \xff ends the hex escape, which would otherwise take in
                      // the hex digits that follow it. The object name picks the route: "error"
                      // throws, "event" pushes and then answers, and other names just answer.
                      const std::string bad = "bad \xff text";
                      if (object == "error") throw ComError(ComNumber(1705), "Svc.\xfe", bad);
                      if (object == "event") self->Push(client, "Note", Json{bad});
                      return bad;
                    }
                    // Leaves without an answer and without running destructors, so the client sees
                    // its server vanish in the middle of a call.
                    if (member == "Crash") ::_exit(3);
                    // The stream is a temporary that is closed at the end of its statement. The
                    // record is therefore in the file before _exit, which would not flush a stream
                    // still open.
                    if (member == "RecordAndCrash") {
                      std::ofstream(RunDir() / "records.txt", std::ios::app) << args.at(0).get<std::string>() << "\n";
                      ::_exit(3);
                    }
                    // Waits in the event loop until another client calls Let.
                    if (member == "Hold") {
                      // Cleared first, so that a Let meant for an earlier Hold does not release
                      // this one. The answer is what run_until returns, which the loop test
                      // expects to be true once Let has come.
                      let = false;
                      return EventLoop::Current().run_until([&let] { return let; }, std::chrono::seconds(20));
                    }
                    if (member == "Let") {
                      let = true;
                      return nullptr;
                    }
                    if (member == "Ref") return Json{{"$ref", "Thing#" + object}};
                    // Served from the loop: keeps the server past its last
                    // client for args[0] ms, then lets it end.
                    if (member == "KeepFor") {
                      // The deadline is set before the timer, with the same length, so that the
                      // predicate is already false when the timer fires. The passing of the
                      // deadline wakes nobody by itself; the timer's EndIfUnused is what lets an
                      // unused server go. A later KeepFor replaces the deadline, even with an
                      // earlier one.
                      keepUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(args.at(0).get<int>());
                      EventLoop::Current().add_timer(std::chrono::milliseconds(args.at(0).get<int>()),
                                                     [&self] { self->EndIfUnused(); });
                      return nullptr;
                    }
                    // Leaves a trace of each reference a client gives back, under the name of the
                    // object it stood for.
                    if (member == "Release") {
                      std::ofstream(RunDir() / "records.txt", std::ios::app) << "released " << object << "\n";
                      return nullptr;
                    }
                    if (member == "Record") {
                      // Kept outside the server, so records outlive it.
                      std::ofstream(RunDir() / "records.txt", std::ios::app) << args.at(0).get<std::string>() << "\n";
                      return nullptr;
                    }
                    // Reached by a member name that none of the branches above took, which the
                    // caller gets as an ordinary error answer.
                    RaisePlatformError(errMemberNotSupported, "Svc");
                  });
    self = &server;
    server.KeepAlive([&keepUntil] { return std::chrono::steady_clock::now() < keepUntil; });
    // Hold and KeepFor use EventLoop::Current(), and the tests that call them set this flag. In
    // this mode Serve's callback quits the loop, which lets run return and the process end.
    if (std::getenv(kLoopFlag) != nullptr) {
      EventLoop loop;
      server.Serve([&loop] { loop.quit(); });
      loop.run();
    } else {
      server.Run();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server: %s\n", e.what());
    std::_Exit(1);
  }
  // Ends the process here instead of returning, so main does not go on to run the tests in a
  // server. _Exit also skips static destructors and atexit handlers, at a point where static
  // initialization is not finished.
  std::_Exit(0);
}();

// The started program resolves to the binary that is running, whatever its path. The deadlines are
// long enough for a slow machine and still make a stuck server fail the test instead of hanging
// it.
ClientOptions EchoOptions() {
  ClientOptions options;
  options.service = kService;
  options.program = "/proc/self/exe";
  options.startDeadline = std::chrono::milliseconds(10000);
  options.callDeadline = std::chrono::milliseconds(10000);
  return options;
}

// Makes the kernel refuse every flock of this process, and of the programs it
// starts, with `err`. The filter knows only this architecture's call numbers,
// which is all this process uses.
bool RefuseFlock(int err) {
  // The filter loads the call number and compares it with flock. On a match it goes on to the next
  // statement, which returns the error; otherwise it skips that one and reaches the statement that
  // allows the call.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(err) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  // The order matters: a process without privileges may install a filter only after it has set
  // no_new_privs. Neither can be undone, and both are inherited through fork and exec, so this
  // belongs in a child process and not in the test process itself.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A client whose start lock fails: prints the error it got, or "connected".
// The flag is set only here, so that the program it might start serves the
// echo service instead of running this action again.
NERIMO_CHILD_ACTION(StartWithoutTheLock) {
  // The exit codes tell the test what happened: 2 means the filter could not be installed and the
  // test is skipped, 1 means a client connected, and 0 means the client raised an error.
  if (!RefuseFlock(ENOLCK)) return 2;
  ::setenv(kServerFlag, "1", 1);
  try {
    Client client(EchoOptions());
    std::printf("connected");
    return 1;
  } catch (const ComError& e) {
    // The test compares this output whole, so the format, number, space, description, must match
    // the text it builds.
    std::printf("%d %s", e.Number(), e.Description().c_str());
    return 0;
  }
}

// Starts clients with the server flag in their environment, so the program
// they start serves the echo service.
class IpcTest : public ::testing::Test {
protected:
  void SetUp() override { ::setenv(kServerFlag, "1", 1); }
  // Taken away again so that programs started after the test, such as the child of the start lock
  // test, do not turn into servers.
  void TearDown() override { ::unsetenv(kServerFlag); }

  // Inside this namespace testing means runtime::testing, which is why gtest's own namespace is
  // written with leading colons above.
  static bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) { return testing::EndsWithin(pid, limit); }

  // As a member it is built before SetUp and destroyed after TearDown, so the prefix is in place
  // for the whole test body.
  testing::TempPrefix prefix_;
};

TEST_F(IpcTest, CallsReachOneServerAndErrorsComeBackWhole) {
  Client first(EchoOptions());
  Client second(EchoOptions());
  EXPECT_EQ(first.ServerProcessId(), second.ServerProcessId());
  EXPECT_NE(first.ServerProcessId(), ::getpid());

  // A braced list becomes a JSON array unless every element is itself a pair that starts with a
  // string, in which case it becomes an object. The tests use both forms: this is an array, and
  // the "object"/"args" answer of Echo is an object.
  const Json args{"Grüße €", 42, true, nullptr};
  const Json value = first.Call("Writer:2", "Echo", args);
  EXPECT_EQ(value["object"], "Writer:2");
  EXPECT_EQ(value["args"], args);

  try {
    // Json{1} is the array [1], which the server's Fail dumps into its description; hence "boom:
    // [1]" below.
    second.Call("", "Fail", Json{1});
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), ComNumber(1705));
    EXPECT_EQ(e.Source(), "Svc.Mod.Fail");
    EXPECT_EQ(e.Description(), "boom: [1]");
  }
  try {
    second.Call("", "NoSuchMember", Json::array());
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), errMemberNotSupported);
  }
  // The connection survives an error answer.
  EXPECT_EQ(second.Call("", "Echo", Json{7})["args"], Json{7});
}

TEST_F(IpcTest, TextThatIsNoUtf8TravelsWithReplacementCharactersAndTheServerGoesOn) {
  Client client(EchoOptions());
  const pid_t server = client.ServerProcessId();
  std::vector<Json> seen;
  client.OnEvent([&](const std::string&, const Json& args) { seen.push_back(args); });
  try {
    client.Call("error", "BadText", Json::array());
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Number(), ComNumber(1705));
    EXPECT_EQ(e.Source(), "Svc.\uFFFD");
    EXPECT_EQ(e.Description(), "bad \uFFFD text");
  }
  // This one call gives two results: the pushed event, which lands in seen, and the answer. Each
  // byte that is no UTF-8 becomes one U+FFFD; the \xff\xfe sent further down becomes two.
  EXPECT_EQ(client.Call("event", "BadText", Json::array()), "bad \uFFFD text");
  EXPECT_EQ(seen, (std::vector<Json>{Json{"bad \uFFFD text"}}));
  // The client's own arguments and names, as well.
  EXPECT_EQ(client.Call("x\xc3", "Echo", Json{"\xff\xfe", 1}),
            (Json{{"object", "x\uFFFD"}, {"args", {"\uFFFD\uFFFD", 1}}}));
  client.Post("", "Record", Json{"posted \xff"});
  // A post returns without an answer, so the file could be read too early. This call is answered
  // after the post was carried out, which makes the read below certain to find the record.
  EXPECT_EQ(client.Call("", "First", Json{"after"}), "after");
  EXPECT_EQ(testing::ReadFile(RunDir() / "records.txt"), "posted \uFFFD\n");
  // The same process id shows that the server lived through all of it and was not quietly
  // replaced.
  EXPECT_EQ(client.ServerProcessId(), server);
}

// Writes one message on a bare connection and reads the one reply.
Json RawCall(const std::string& body) {
  // A bare connection starts no server, so a Client must be alive while this is used. Each call
  // opens a connection of its own.
  testing::RawConnection connection(SocketPath(kService));
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns one.
  EXPECT_TRUE(connection.SendAll(testing::RawConnection::Frame(body), std::chrono::seconds(10)));
  // With exceptions turned off, a reply that is no JSON gives a discarded value, and the caller's
  // comparisons fail instead of a parse error ending the test.
  return Json::parse(connection.ReadFrame(std::chrono::seconds(10)), nullptr, false);
}

TEST_F(IpcTest, ACallWithNamesThatAreNotTextGetsAnErrorAndTheServerGoesOn) {
  Client client(EchoOptions());
  // The object is a number where a name belongs. The id can still be read, so the error answer
  // must carry it.
  const Json reply = RawCall(R"({"id": 7, "object": 5, "member": "Echo"})");
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["error"]["number"], errInvalidProcedureCall) << reply.dump();
  // The object is left out altogether here, and such a call is served.
  EXPECT_EQ(RawCall(R"({"id": 8, "member": "First", "args": ["x"]})")["value"], "x");
  EXPECT_EQ(client.Call("", "First", Json{1}), 1);
  // A message that is no JSON, or no call, is answered too, and the
  // connection goes on with the next message.
  testing::RawConnection connection(SocketPath(kService));
  // A million arrays inside each other (2 MB) are refused before they are parsed.
  const std::string deep = R"({"id": 9, "member": "Echo", "args": )" + std::string(1000000, '[') +
                           std::string(1000000, ']') + "}";
  // Four ways to be refused: JSON that breaks off, JSON that is an array and not a call, bytes
  // that are not UTF-8, and nesting far too deep. All go over one connection, one after the other,
  // to show that a refusal does not close it.
  for (const std::string& body : {std::string("{\"id\": 9, \"member\""), std::string("[1, 2]"), std::string("\xff\xfe"), deep}) {
    ASSERT_TRUE(connection.SendAll(testing::RawConnection::Frame(body), std::chrono::seconds(10)));
    const Json refused = Json::parse(connection.ReadFrame(std::chrono::seconds(10)));
    // Only the start of the body goes into a failure message, since the nested one is 2 MB long.
    EXPECT_EQ(refused["error"]["number"], errInvalidProcedureCall) << body.substr(0, 60);
  }
  ASSERT_TRUE(connection.SendAll(testing::RawConnection::Frame(R"({"id": 10, "member": "First", "args": [2]})"),
                                 std::chrono::seconds(10)));
  EXPECT_EQ(Json::parse(connection.ReadFrame(std::chrono::seconds(10)))["value"], 2);
}

TEST_F(IpcTest, EventsArriveInOrderWhileACallWaits) {
  Client client(EchoOptions());
  std::vector<Json> seen;
  client.OnEvent([&](const std::string& name, const Json& args) {
    EXPECT_EQ(name, "Note");
    seen.push_back(args);
  });
  // The handler runs inside this call while it waits for its answer, so seen is complete when the
  // call returns and no further waiting is needed.
  EXPECT_EQ(client.Call("", "Push", Json{"a", "b", "c"}), 3);
  EXPECT_EQ(seen, (std::vector<Json>{"a", "b", "c"}));
}

// Far more than a socket holds: each waits in part for the client to read.
TEST_F(IpcTest, MessagesLargerThanTheSocketHoldsArriveWholeAndInOrder) {
  Client client(EchoOptions());
  std::vector<Json> seen;
  client.OnEvent([&](const std::string&, const Json& args) { seen.push_back(args); });
  // Makes a pattern that repeats every 23 characters, for instance 'a' to 'w'. As 23 shares no
  // factor with the usual power-of-two buffer sizes, a block that is lost, doubled or swapped
  // shifts the pattern and shows in the comparison.
  const auto text = [](size_t bytes, char first) {
    std::string made(bytes, ' ');
    for (size_t i = 0; i < bytes; ++i) made[i] = static_cast<char>(first + i % 23);
    return made;
  };
  const Json events{text(size_t{3} << 20, 'a'), text(size_t{2} << 20, 'A'), "c"};
  EXPECT_EQ(client.Call("", "Push", events), 3);
  EXPECT_EQ(seen, (std::vector<Json>(events.begin(), events.end())));
  const std::string answer = text(size_t{5} << 20, '0');
  // The 5 MiB text travels both ways, as the argument and again as the answer.
  EXPECT_EQ(client.Call("", "First", Json{answer}), answer);
  EXPECT_EQ(client.Call("", "First", Json{"after"}), "after");
}

TEST_F(IpcTest, AnEventHandlerMayCallWhileAnOuterCallWaits) {
  Client client(EchoOptions());
  // The server sends both events before the outer reply, so the handlers'
  // calls read that reply before their own.
  int handled = 0;
  client.OnEvent([&](const std::string&, const Json& args) {
    EXPECT_EQ(client.Call("", "First", Json{args}), args);
    ++handled;
  });
  EXPECT_EQ(client.Call("", "Push", Json{"a", "b"}), 2);
  EXPECT_EQ(handled, 2);
  // Checks that the nested calls left no answer behind: a leftover one would be the first thing
  // this call reads.
  EXPECT_EQ(client.Call("", "First", Json{"after"}), "after");
}

TEST_F(IpcTest, ACallReadingItsValueGetsTheTextTheServerWroteAndRaisesAsACallDoes) {
  Client client(EchoOptions());
  std::vector<Json> seen;
  // Off for the first reads, where the answer arrives while CallReading itself is waiting. On for
  // the last push, where the handler's own call reads that answer first.
  bool handlerCalls = false;
  client.OnEvent([&](const std::string&, const Json& args) {
    seen.push_back(args);
    // This call takes in the outer reply, which then comes already parsed.
    if (handlerCalls) {
      EXPECT_EQ(client.Call("", "First", Json{args}), args);
    }
  });
  // Copies the value inside the callback, so the view is not used after it, and checks that the
  // callback ran exactly once.
  const auto readOf = [&](std::string_view member, const Json& args) {
    std::string text;
    int reads = 0;
    client.CallReading("", member, args, [&](std::string_view value) {
      text = value;
      ++reads;
    });
    EXPECT_EQ(reads, 1);
    return text;
  };
  const std::string longText(size_t{3} << 20, 'x');
  // The outer braces are the argument list and the inner ones its single element, an array. The
  // expected text has no spaces and keeps the escaped quote, just as the server writes it.
  EXPECT_EQ(readOf("First", Json{Json{"a\"b", 1, nullptr}}), R"(["a\"b",1,null])");
  EXPECT_EQ(readOf("First", Json{longText}), "\"" + longText + "\"");
  EXPECT_EQ(readOf("Push", Json{"a", "b"}), "2");
  EXPECT_EQ(seen, (std::vector<Json>{"a", "b"}));
  handlerCalls = true;
  // The answer was parsed by the handler's nested call here, and must still be handed over as the
  // same text as an unparsed one.
  EXPECT_EQ(readOf("Push", Json{"c"}), "1");
  EXPECT_EQ(seen.back(), "c");

  // Stays false if the error is raised without the reading callback being run first.
  bool read = false;
  const ComError error =
      testing::ErrorRaisedBy([&] { client.CallReading("", "Fail", Json{1}, [&](std::string_view) { read = true; }); });
  EXPECT_EQ(error.Number(), ComNumber(1705));
  EXPECT_EQ(error.Description(), "boom: [1]");
  EXPECT_FALSE(read);
  EXPECT_EQ(client.Call("", "First", Json{"after"}), "after");
}

TEST_F(IpcTest, AHandlerAddedDuringAnEventSeesTheNextEvent) {
  Client client(EchoOptions());
  std::vector<std::string> seen;
  client.OnEvent([&](const std::string&, const Json& args) {
    const auto text = args.get<std::string>();
    seen.push_back("first " + text);
    // Without this check each event would add another handler, and the event "b" would also be
    // followed by an addition.
    if (text != "a") return;
    client.OnEvent([&](const std::string&, const Json& later) { seen.push_back("added " + later.get<std::string>()); });
  });
  client.OnEvent([&](const std::string&, const Json& args) { seen.push_back("second " + args.get<std::string>()); });
  client.Call("", "Push", Json{"a", "b"});
  // The added handler misses "a", the event during which it was added, and for "b" runs after the
  // two that were there before it.
  EXPECT_EQ(seen, (std::vector<std::string>{"first a", "second a", "first b", "second b", "added b"}));
}

TEST_F(IpcTest, AClientThatFallsFarBehindIsDroppedAndTheOthersGoOn) {
  // Connected first, because the bare connection needs a running server, and kept so that the
  // server still has a client once the silent one is dropped.
  Client other(EchoOptions());
  testing::RawConnection silent(SocketPath(kService));
  // Ten events of a megabyte, more than the server keeps for a client that
  // does not read.
  const Json events(10, std::string(size_t{1} << 20, 'e'));
  // The list was built from a count and a value, so it holds ten equal strings of 1 MiB. The
  // connection sends the request and then does not read while the other client is served.
  ASSERT_TRUE(silent.SendAll(testing::RawConnection::Frame(Json{{"id", 1}, {"member", "Push"}, {"args", events}}.dump()),
                             std::chrono::seconds(10)));
  EXPECT_EQ(other.Call("", "First", Json{"still served"}), "still served");
  // The events alone come to more than 10 MiB with their framing, so reading less than that before
  // the close shows that the server cut the connection off before sending them all.
  EXPECT_LT(silent.ReadAfterClose(std::chrono::seconds(10)).size(), size_t{10} << 20);
  EXPECT_EQ(other.Call("", "First", Json{"and after"}), "and after");
}

TEST_F(IpcTest, ServerEndsWithItsLastClientAndTheNextClientStartsAFreshOne) {
  pid_t firstServer = 0;
  {
    Client a(EchoOptions());
    Client b(EchoOptions());
    firstServer = static_cast<pid_t>(a.ServerProcessId());
  }
  // Waiting for the exit makes sure that the next client cannot still reach the old server.
  ASSERT_TRUE(EndsWithin(firstServer, std::chrono::seconds(10)));
  Client c(EchoOptions());
  EXPECT_NE(c.ServerProcessId(), firstServer);
}

TEST_F(IpcTest, AClientWhoseServerDiedStartsANewOneAndReappliesItsSettings) {
  Client client(EchoOptions());
  int reconnects = 0;
  // The handler calls through the same client while it is reconnecting, which must go to the new
  // server without setting off another reconnect.
  client.OnReconnect([&] {
    ++reconnects;
    client.Call("", "Echo", Json{"settings again"});
  });
  const auto firstServer = static_cast<pid_t>(client.ServerProcessId());
  ::kill(firstServer, SIGKILL);
  // Once the old process is gone, the next call is certain to find the connection broken.
  ASSERT_TRUE(EndsWithin(firstServer, std::chrono::seconds(10)));

  EXPECT_EQ(client.Call("", "Echo", Json{1})["args"], Json{1});
  EXPECT_EQ(reconnects, 1);
  EXPECT_NE(client.ServerProcessId(), firstServer);

  // A server that dies in the middle of a call: the call is sent again to the
  // new server, where it dies again, and then it fails cleanly.
  EXPECT_THROW(client.Call("", "Crash", Json::array()), ComError);
  // Both servers that were sent Crash are dead by now, so this needs yet another one. Giving up on
  // one call must not make the client unusable.
  EXPECT_EQ(client.Call("", "Echo", Json{2})["args"], Json{2});
}

TEST_F(IpcTest, ACallThatMayHaveReachedADyingServerIsSentAgainOnlyWhereThatIsSafe) {
  // Opening with trunc leaves an empty file, so that the lines below count this test's calls
  // alone.
  std::ofstream(RunDir() / "records.txt", std::ios::trunc).close();
  Client resending(EchoOptions());
  // The record is written before the server dies, so the file shows how often the call was carried
  // out: once by the first server and once by the one it was sent to again.
  EXPECT_THROW(resending.Call("", "RecordAndCrash", Json{"resent"}), ComError);
  EXPECT_EQ(testing::ReadFile(RunDir() / "records.txt"), "resent\nresent\n");

  ClientOptions options = EchoOptions();
  options.resendInterruptedCall = false;
  Client once(options);
  int reconnects = 0;
  once.OnReconnect([&] { ++reconnects; });
  const auto firstServer = static_cast<pid_t>(once.ServerProcessId());
  const ComError died = testing::ErrorRaisedBy([&] { once.Call("", "RecordAndCrash", Json{"once"}); });
  // Not the same number as kServerUnavailable. This call may have been carried out before the
  // server died, and the record checked below shows that here it was.
  EXPECT_EQ(died.Number(), static_cast<int32_t>(0x800706BE)) << died.Description();
  ASSERT_TRUE(EndsWithin(firstServer, std::chrono::seconds(10)));
  EXPECT_EQ(testing::ReadFile(RunDir() / "records.txt"), "resent\nresent\nonce\n");
  EXPECT_EQ(reconnects, 0) << "no server started for the failed call";
  // A client that may not resend also leaves no new server behind; the next call is what starts
  // one.
  EXPECT_FALSE(ConnectSocket(SocketPath(kService)));

  // The next call starts a new server; one that finds the server gone
  // before it went out is sent there as ever.
  EXPECT_EQ(once.Call("", "Echo", Json{1})["args"], Json{1});
  EXPECT_EQ(reconnects, 1);
  const auto secondServer = static_cast<pid_t>(once.ServerProcessId());
  EXPECT_NE(secondServer, firstServer);
  ::kill(secondServer, SIGKILL);
  ASSERT_TRUE(EndsWithin(secondServer, std::chrono::seconds(10)));
  EXPECT_EQ(once.Call("", "Echo", Json{2})["args"], Json{2});
  EXPECT_EQ(reconnects, 2);
}

TEST_F(IpcTest, AReconnectHandlerThatWasRemovedDoesNotRun) {
  Client client(EchoOptions());
  std::vector<std::string> ran;
  const auto gone = client.OnReconnect([&] { ran.push_back("gone"); });
  // The handler that stays proves that a reconnect took place. Without it, an empty list would
  // look the same as no reconnect at all.
  client.OnReconnect([&] { ran.push_back("kept"); });
  client.RemoveReconnectHandler(gone);
  const auto firstServer = static_cast<pid_t>(client.ServerProcessId());
  ::kill(firstServer, SIGKILL);
  ASSERT_TRUE(EndsWithin(firstServer, std::chrono::seconds(10)));
  client.Call("", "Echo", Json::array());
  EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

TEST_F(IpcTest, TheServerHoldsNoneOfItsStartersDescriptors) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);  // inheritable, as a careless starter's pipe would be
  Client client(EchoOptions());
  ::close(pipeFds[1]);
  // Had the server kept the write end, the pipe would not end while it runs.
  pollfd waiter{pipeFds[0], POLLIN, 0};
  // A closed write end is reported by poll as a hang-up even without data, so this returns 1. If
  // the server held a copy, poll would give 0 after ten seconds, where a bare read would block for
  // as long as the server runs.
  ASSERT_EQ(::poll(&waiter, 1, 10000), 1);
  char byte;
  // Zero bytes is the end of the pipe, as opposed to data that somebody wrote into it.
  EXPECT_EQ(::read(pipeFds[0], &byte, 1), 0);
  ::close(pipeFds[0]);
}

std::string Records() { return testing::ReadFile(RunDir() / "records.txt"); }

TEST_F(IpcTest, PostedCallsAreCarriedOutInOrderBeforeTheCallThatFollowsThem) {
  Client client(EchoOptions());
  std::string expected;
  // Far more than a client leaves unanswered at a time.
  for (int i = 0; i < 1000; ++i) {
    client.Post("", "Record", Json{std::to_string(i)});
    expected += std::to_string(i) + "\n";
    // Goes in between records 500 and 501 and must neither raise here nor disturb their order, so
    // expected is left as it is.
    if (i == 500) client.Post("", "Fail", Json{i});  // its error is dropped
  }
  // Works as a barrier: its answer comes after the posts were carried out, so the file is complete
  // when it is read.
  EXPECT_EQ(client.Call("", "First", Json{"after"}), "after");
  EXPECT_EQ(Records(), expected);

  // A bare connection hands over no count: its posted call is answered as any.
  EXPECT_EQ(RawCall(R"({"id": 9, "member": "First", "args": ["y"], "post": true})")["value"], "y");
}

TEST_F(IpcTest, AClientThatHandsOverSomethingElseThanACountHoldsUpNoOtherClient) {
  Client other(EchoOptions());
  // A pipe with no room left where the count should be.
  int pipeFds[2];
  // Nonblocking, so that the loop below ends with EAGAIN when the pipe is full instead of hanging.
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
  const std::string filler(65536, 'f');
  while (::write(pipeFds[1], filler.data(), filler.size()) > 0) {
  }
  // Tells a full pipe from another write error; only a full one makes the test mean something.
  ASSERT_EQ(errno, EAGAIN);
  ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) & ~O_NONBLOCK);

  testing::RawConnection odd(SocketPath(kService));
  // The pipe was made blocking again above. That setting belongs to the open file, which the
  // descriptor handed over shares, so a plain write by the server would hang. The read end stays
  // open until the end of the test for the same reason: with no reader, a write would fail at once
  // instead of waiting.
  ASSERT_TRUE(odd.SendWithDescriptor(std::string(4, '\0'), pipeFds[1]));
  ::close(pipeFds[1]);
  const std::string calls =
      testing::RawConnection::Frame(R"({"id": 1, "member": "Record", "args": ["odd"], "post": true})") +
      testing::RawConnection::Frame(R"({"id": 2, "member": "First", "args": ["after"]})");
  // Both messages go out in one send, so the answer to the second shows that the first, a posted
  // one, has been dealt with.
  ASSERT_TRUE(odd.SendAll(calls, std::chrono::seconds(10)));
  std::string reply;
  while ((reply = odd.ReadFrame(std::chrono::seconds(10))).empty()) {
    // the welcome and nudges carry nothing
  }
  EXPECT_EQ(Json::parse(reply)["value"], "after");
  EXPECT_EQ(Records(), "odd\n") << "carried out, though not counted";
  EXPECT_EQ(other.Call("", "First", Json{"still served"}), "still served");
  ::close(pipeFds[0]);
}

TEST_F(IpcTest, PostedCallsThatAServerDiedBeforeAnsweringGoToTheNextOneAfterTheReconnectHandlers) {
  std::vector<pid_t> servers;
  {
    Client client(EchoOptions());
    client.OnReconnect([&] { client.Call("", "Record", Json{"reconnected"}); });
    servers.push_back(static_cast<pid_t>(client.ServerProcessId()));
    client.Post("", "Record", Json{"a"});
    // Each server that takes it dies before answering; after the second the
    // client gives it up. The calls behind it were not carried out.
    client.Post("", "Crash", Json::array());
    client.Post("", "Record", Json{"b"});
    client.Post("", "Record", Json{"c"});
    // The client's end waits for the answers, starting servers as needed.
  }
  // The first server writes a and dies on Crash. The second runs the handler's record and dies on
  // Crash again. The third runs the handler's record once more and then takes b and c. The a
  // appears once because a call known to be carried out is not sent again.
  EXPECT_EQ(Records(), "a\nreconnected\nreconnected\nb\nc\n");
  for (const pid_t server : servers) EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));

  // A server killed while nothing posted is outstanding: the next post finds
  // the connection gone and goes to a new server.
  Client client(EchoOptions());
  const auto killed = static_cast<pid_t>(client.ServerProcessId());
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  ASSERT_TRUE(EndsWithin(killed, std::chrono::seconds(10)));
  client.Post("", "Record", Json{"d"});
  // The post itself already moved to a new server, before any call that waits for an answer.
  EXPECT_NE(client.ServerProcessId(), killed);
  // This client has no reconnect handler, so d is the only line added.
  EXPECT_EQ(Records(), "a\nreconnected\nreconnected\nb\nc\nd\n");
}

TEST_F(IpcTest, PostedCallsWaitForAServerThatCannotBeReachedYetAndGoToItInOrder) {
  // The server program by a name that can be taken away for a while.
  const auto program = prefix_.Path() / "server";
  // The link leads to whatever binary the process following it runs, so it serves as well as the
  // direct name, and removing it makes the program impossible to start.
  std::filesystem::create_symlink("/proc/self/exe", program);
  ClientOptions options = EchoOptions();
  options.program = program;
  Client client(options);
  const auto killed = static_cast<pid_t>(client.ServerProcessId());
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  ASSERT_TRUE(EndsWithin(killed, std::chrono::seconds(10)));
  std::filesystem::remove(program);
  for (const char* record : {"e", "f"}) {
    // The post raises, yet the call stays queued in the client: e and f turn up in the file later,
    // ahead of g.
    EXPECT_THROW(client.Post("", "Record", Json{record}), ComError) << record;
  }
  std::filesystem::create_symlink("/proc/self/exe", program);
  client.Post("", "Record", Json{"g"});
  // Waits until the posts have been answered, since a post returns without waiting and the file is
  // read next.
  client.Flush();
  EXPECT_EQ(Records(), "e\nf\ng\n");
}

TEST(IpcValueTest, ValuesTravelAsTheirWireForm) {
  struct Case {
    Variant value;
    Json wire;
    Variant back;
  };
  // Null, booleans, int32, double and text travel as plain JSON. The other types carry a $type,
  // because a bare number could not tell an Integer or a Byte from a Long. Null is tagged since
  // the plain null already means an empty Variant, and Nothing is a reference to null.
  const Case cases[] = {
      {Variant(), nullptr, Variant()},
      {Variant(true), true, Variant(true)},
      {Variant(int16_t{-7}), Json{{"$type", "Integer"}, {"value", -7}}, Variant(int16_t{-7})},
      {Variant(uint8_t{200}), Json{{"$type", "Byte"}, {"value", 200}}, Variant(uint8_t{200})},
      {Variant(1.5f), Json{{"$type", "Single"}, {"value", 1.5}}, Variant(1.5f)},
      {Variant(Currency{-12345}), Json{{"$type", "Currency"}, {"value", -12345}}, Variant(Currency{-12345})},
      {Variant(Date(36526.75)), Json{{"$type", "Date"}, {"value", 36526.75}}, Variant(Date(36526.75))},
      {Variant::Null(), Json{{"$type", "Null"}}, Variant::Null()},
      {Variant::Nothing(), Json{{"$ref", nullptr}}, Variant::Nothing()},
      {Variant(int32_t{2147483647}), 2147483647, Variant(int32_t{2147483647})},
      {Variant(2.5), 2.5, Variant(2.5)},
      {Variant(std::string("Grüße \\ \r\n")), "Grüße \\ \r\n", Variant(std::string("Grüße \\ \r\n"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToJson(c.value), c.wire) << c.wire.dump();
    EXPECT_EQ(FromJson(c.wire), c.back) << c.wire.dump();
  }
  // Whole numbers too large for int32 come back as doubles. Both are powers of two, 2^40 here and
  // 2^63 below, so a double holds them exactly; the second does not even fit a signed 64-bit
  // integer.
  EXPECT_EQ(FromJson(Json(int64_t{1} << 40)), Variant(1099511627776.0));
  EXPECT_EQ(FromJson(Json(uint64_t{1} << 63)), Variant(9223372036854775808.0));
}

TEST(IpcValueTest, ArraysKeepTheirBoundsAndTravelFirstIndexFastest) {
  // The first index runs from 1 to 2 and the second from 0 to 2, which makes six elements.
  VariantArray table(1, 2, 0, 2);
  table.At(1, 0) = Variant("a");
  table.At(2, 0) = Variant(int16_t{2});
  table.At(1, 1) = Variant(true);
  // An array inside an array, with one element and lower bound 3, so its upper bound is 3 as well.
  table.At(2, 2) = Variant(VariantArray::Of({Variant(1.5)}, 3));
  const Json wire = ToJson(Variant(table));
  const Json inner = {{"array", {{"lbound", {3}}, {"ubound", {3}}, {"items", {1.5}}}}};
  // The items follow the order (1,0), (2,0), (1,1), (2,1), (1,2), (2,2). The fourth and fifth were
  // not set and travel as null.
  EXPECT_EQ(wire, (Json{{"array",
                         {{"lbound", {1, 0}},
                          {"ubound", {2, 2}},
                          {"items", {"a", {{"$type", "Integer"}, {"value", 2}}, true, nullptr, nullptr, inner}}}}}));
  EXPECT_EQ(FromJson(wire), Variant(table));

  // Upper bound one below the lower means no elements; the bounds must still survive the trip.
  const VariantArray empty(0, -1);
  EXPECT_EQ(FromJson(ToJson(Variant(empty))), Variant(empty));
}

TEST(IpcValueTest, ObjectsTravelAsReferencesTheSidesResolve) {
  struct Thing : Object {};
  const auto thing = std::make_shared<Thing>();
  ObjectRefs refs;
  // Compares by identity. An object other than this one would show up in the wire form as "?".
  refs.handleOf = [&](const std::shared_ptr<Object>& object) { return object == thing ? "Thing#1" : "?"; };
  refs.objectOf = [&](const std::string& handle) -> std::shared_ptr<Object> {
    if (handle != "Thing#1") RaisePlatformError(errObjectRequired);
    return thing;
  };
  // Nothing must travel as a null reference without being given a handle; the function above would
  // have named it "?".
  const Variant args(VariantArray::Of({Variant(thing), Variant::Nothing()}));
  const Json wire = ToJson(args, &refs);
  EXPECT_EQ(wire["array"]["items"], (Json{{{"$ref", "Thing#1"}}, {{"$ref", nullptr}}}));
  EXPECT_EQ(FromJson(wire, &refs), args);
  // The error raised while resolving a handle reaches the caller unchanged, and does not turn into
  // a type mismatch.
  EXPECT_EQ(testing::ErrorOf([&] { FromJson(Json{{"$ref", "Thing#2"}}, &refs); }), errObjectRequired);
}

TEST(IpcValueTest, ValuesThatCannotTravelAreATypeMismatch) {
  struct Local : Object {};
  // No references are passed along, so there is nobody to give the object a handle.
  EXPECT_EQ(testing::ErrorOf([&] { ToJson(Variant(std::make_shared<Local>())); }), errTypeMismatch);
  // Each row breaks one rule. Among the arrays, bounds 0 to 2 need three items but two are given.
  // The three-dimensional one has the right number of items, so its dimensions are what is
  // refused. Bounds 0 to 2147483647 name 2147483648 elements, one more than an int32 can count.
  const Json malformed[] = {
      Json::array({1}),
      Json::object({{"a", 1}}),
      Json{{"$ref", "Thing#1"}},  // no side to resolve it
      Json{{"$ref", 5}},
      Json{{"$type", "Decimal"}, {"value", 1}},
      Json{{"$type", "Integer"}, {"value", "1"}},
      Json{{"$type", "Currency"}, {"value", 1.5}},
      Json{{"array", {{"lbound", {0}}, {"ubound", {2}}, {"items", {1, 2}}}}},
      Json{{"array", {{"lbound", {0, 0, 0}}, {"ubound", {0, 0, 0}}, {"items", {1}}}}},
      Json{{"array", {{"lbound", {0}}, {"ubound", {2147483647}}, {"items", Json::array()}}}},
      Json{{"array", {{"lbound", {"0"}}, {"ubound", {0}}, {"items", {1}}}}},
  };
  for (const Json& wire : malformed) {
    EXPECT_EQ(testing::ErrorOf([&] { FromJson(wire); }), errTypeMismatch) << wire.dump();
  }
  // Received with its type, converted as the platform converts.
  EXPECT_EQ(testing::ErrorOf([&] { FromJson(Json{{"$type", "Integer"}, {"value", 40000}}); }), errOverflow);
}

TEST_F(IpcTest, ARemoteObjectIsCalledByName) {
  auto remote = std::make_shared<RemoteObject>(std::make_shared<Client>(EchoOptions()), "Writer:1");
  EXPECT_EQ(CallByName(remote, "First", {Variant(std::string("text")), Variant(true)}), Variant(std::string("text")));
  // No arguments makes the server's First answer null, which arrives as an empty Variant.
  EXPECT_EQ(CallByName(remote, "First"), Variant());
  const ComError error = testing::ErrorRaisedBy([&] { CallByName(remote, "Fail", {Variant(int32_t{3})}); });
  EXPECT_EQ(error.Number(), ComNumber(1705));
  EXPECT_EQ(error.Description(), "boom: [3]");
}

TEST_F(IpcTest, ReferencesHandedOutAreReleasedWhenTheLastHolderLetsGo) {
  auto client = std::make_shared<Client>(EchoOptions());
  auto root = std::make_shared<RemoteObject>(client, "Root");
  // The server answers with a $ref naming "Thing#Root", and the client side turns that into a
  // RemoteObject of that name.
  Variant thing = CallByName(root, "Ref");
  ASSERT_EQ(VarType(thing), vbObject);
  // A plain pointer into the object that thing holds, so it must not be used after thing is
  // cleared below.
  const auto* remote = dynamic_cast<const RemoteObject*>(thing.AsObject().get());
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->Name(), "Thing#Root");
  // Passed back as an argument it travels as its reference.
  Variant echoed = CallByName(root, "First", {thing});
  EXPECT_EQ(dynamic_cast<const RemoteObject*>(echoed.AsObject().get())->Name(), "Thing#Root");
  // Clearing both variants drops the two references. The server handed the name out twice, once
  // from Ref and once when First sent it back, so it must get two releases.
  thing = Variant();
  echoed = Variant();
  root.reset();  // not handed out: nothing to release
  // The releases are not waited for where they happen; this waits for them, so that the file is
  // complete when it is read.
  client->Flush();
  EXPECT_EQ(Records(), "released Thing#Root\nreleased Thing#Root\n");
}

// A server served from its event loop, a client waiting in its own.
class IpcLoopTest : public IpcTest {
protected:
  void SetUp() override {
    IpcTest::SetUp();
    ::setenv(kLoopFlag, "1", 1);
  }
  void TearDown() override {
    ::unsetenv(kLoopFlag);
    IpcTest::TearDown();
  }

  // A client with these options runs the caller's event loop while it waits, and fails for good
  // when its server is lost instead of starting another.
  static ClientOptions WaitingOptions() {
    ClientOptions options = EchoOptions();
    options.waitInEventLoop = true;
    options.restartServer = false;
    return options;
  }
};

TEST_F(IpcLoopTest, AWaitingCallRunsTheCallersLoopWhileTheServerServesOthers) {
  EventLoop loop;
  // Held by pointer so that the test can drop the last client midway and then watch the server
  // end.
  auto holder = std::make_unique<Client>(WaitingOptions());
  const auto server = static_cast<pid_t>(holder->ServerProcessId());
  std::vector<std::string> seen;
  // Fires while Hold waits: the caller's timers run, and the server, itself
  // waiting in its loop inside Hold, answers another client.
  loop.add_timer(std::chrono::milliseconds(1), [&] {
    Client other(EchoOptions());
    // The keys come out sorted, args before object, which is why the expected text can be compared
    // as it stands.
    seen.push_back(other.Call("x", "Echo", Json{1}).dump());
    other.Call("", "Let", Json::array());
  });
  // True means that Let released the wait; it could only come from the timer's client, while this
  // call was still open.
  EXPECT_EQ(holder->Call("", "Hold", Json::array()), true);
  EXPECT_EQ(seen, std::vector<std::string>{R"({"args":[1],"object":"x"})"});
  EXPECT_EQ(holder->Call("y", "Echo", Json{2})["object"], "y");
  // Served from the loop, the server still ends with its last client.
  holder.reset();
  EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
}

TEST_F(IpcLoopTest, ACallWithAnAnswerLimitGivesUpAtItWhileTheLoopRunsAndLeavesTheConnection) {
  EventLoop loop;
  Client holder(WaitingOptions());
  int ticks = 0;
  // Counts only while the caller's loop is being run, so a count above zero shows that the wait
  // below did not block the loop.
  loop.add_repeating_timer(std::chrono::milliseconds(10), [&ticks] { ++ticks; });
  const auto started = std::chrono::steady_clock::now();
  // The limit of 300 ms is given for this call and takes the place of the ten seconds in the
  // options. Nobody calls Let yet, so the server cannot answer in time.
  const ComError late = testing::ErrorRaisedBy(
      [&] { holder.Call("", "Hold", Json::array(), std::chrono::milliseconds(300)); });
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(late.Number(), static_cast<int32_t>(0x800706BE));
  EXPECT_NE(late.Description().find("did not answer in time"), std::string::npos) << late.Description();
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the server holds the call for 20 s";
  EXPECT_GT(ticks, 0) << "the caller's timers ran meanwhile";
  // Its late answer can never be taken for another call's.
  EXPECT_EQ(testing::ErrorOf([&] { holder.Call("y", "Echo", Json{2}); }), errRemoteServerUnavailable);

  // An answer within the limit is an answer like any other.
  Client other(EchoOptions());
  EXPECT_EQ(other.Call("z", "Echo", Json{3}, std::chrono::seconds(10))["object"], "z");
  // The server is still waiting inside the abandoned Hold; this ends it now instead of after its
  // 20 seconds.
  other.Call("", "Let", Json::array());
}

TEST_F(IpcLoopTest, AServerKeptAlivePastItsLastClientEndsOnceNothingHoldsIt) {
  pid_t server = 0;
  {
    Client first(EchoOptions());
    server = static_cast<pid_t>(first.ServerProcessId());
    // A minute is far longer than the test takes, so the server is sure to be there still when the
    // second client comes.
    first.Call("", "KeepFor", Json{60000});
  }
  {
    // Still serving, socket and all, with no client left.
    Client second(EchoOptions());
    EXPECT_EQ(second.ServerProcessId(), server);
    // Held a moment past this client's leaving; nobody comes afterwards.
    second.Call("", "KeepFor", Json{200});
  }
  // The 200 ms of the second client replaced the minute of the first. Had the longer time been
  // kept, the server would outlast this ten second limit.
  EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
}

TEST_F(IpcLoopTest, AServerThatDiesIsLostForGoodWhenTheClientMayNotRestartIt) {
  EventLoop loop;
  Client client(WaitingOptions());
  const auto server = static_cast<pid_t>(client.ServerProcessId());
  client.Post("", "Record", Json{"posted"});
  const ComError died = testing::ErrorRaisedBy([&] { client.Call("", "Crash", Json::array()); });
  EXPECT_EQ(died.Number(), errRemoteServerUnavailable);
  EXPECT_NE(died.Description().find("The remote server machine does not exist or is unavailable"), std::string::npos);
  EXPECT_EQ(testing::ErrorOf([&] { client.Call("", "Echo", Json::array()); }), errRemoteServerUnavailable);
  // Unlike a client that may restart its server, this one does not keep the failed post for later:
  // the file checked at the end holds "posted" and no "later".
  EXPECT_EQ(testing::ErrorOf([&] { client.Post("", "Record", Json{"later"}); }), errRemoteServerUnavailable);
  ASSERT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
  EXPECT_FALSE(ConnectSocket(SocketPath(kService))) << "no server was started in its place";
  EXPECT_EQ(Records(), "posted\n");
}

TEST_F(IpcTest, ClientsStartingTogetherShareOneServer) {
  constexpr int kClients = 4;
  int results[2];
  int release[2];
  ASSERT_EQ(::pipe(results), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kClients; ++i) {
    // Real processes and not threads, so that the four clients compete for the start lock as
    // separate programs would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. Returning would send it on through the rest of the
    // parent's tests and tear down the fixture a second time.
    if (child == 0) {
      ::close(results[0]);
      ::close(release[1]);
      // Stays -1 if the client cannot connect, and is written all the same, so the parent's read
      // is answered and the check at the end fails clearly.
      int64_t server = -1;
      try {
        Client client(EchoOptions());
        server = client.ServerProcessId();
        [[maybe_unused]] auto w = ::write(results[1], &server, sizeof(server));
        char byte;
        // Ends when the last write end of release is closed. The child closed its own copy above;
        // otherwise it would keep itself waiting forever.
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1);  // hold the connection until released
      } catch (...) {
        [[maybe_unused]] auto w = ::write(results[1], &server, sizeof(server));
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(results[1]);
  ::close(release[0]);
  std::set<int64_t> servers;
  // All four ids are read before the children are released, so all are connected at the same time
  // and the server cannot end between two of them. The parent closed its own write end first, so
  // that a child that died unheard gives an end of file here and not a hang.
  for (int i = 0; i < kClients; ++i) {
    int64_t server = 0;
    ASSERT_EQ(::read(results[0], &server, sizeof(server)), static_cast<ssize_t>(sizeof(server)));
    servers.insert(server);
  }
  ::close(release[1]);
  for (pid_t child : children) ::waitpid(child, nullptr, 0);
  ::close(results[0]);
  // A set keeps each id once, so one entry means one server. It is an ASSERT because the next line
  // reads the first element.
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_GT(*servers.begin(), 0);
}

TEST(IpcStartLockTest, AStartLockTheSystemRefusesIsAnErrorAndNoServerStarts) {
  // The prefix is set up without the fixture, which would set the server flag and turn the child
  // into a server before it could run its action.
  testing::TempPrefix prefix;
  const testing::ChildResult result = testing::RunChild("StartWithoutTheLock");
  if (result.exitCode == 2) GTEST_SKIP() << "this system does not let a process filter its own calls";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, std::to_string(kServerUnavailable) + " Cannot take the start lock " +
                               LockPath(kService).string() + ": " + std::strerror(ENOLCK));
  EXPECT_FALSE(std::filesystem::exists(SocketPath(kService))) << "a server was started without the lock";
}

TEST_F(IpcTest, ASocketPathPastTheLimitIsRefusedBeforeAnyServerIsStarted) {
  // The part of the path that is not padding: the prefix, a slash, and "/run/echo.sock", 15 bytes
  // with both slashes. With a prefix of 20 bytes and 96 wanted, the padding is 96 - 35 = 61
  // characters.
  const size_t fixedBytes = prefix_.Path().string().size() + std::string("//run/echo.sock").size();
  const auto prefixFor = [&](size_t socketBytes) { return prefix_.Path() / std::string(socketBytes - fixedBytes, 'p'); };

  ::setenv("NERIMO_PREFIX", prefixFor(kMaxSocketPathBytes).c_str(), 1);
  // A path of exactly the allowed length must still work, with a server started and a call
  // answered.
  EXPECT_EQ(Client(EchoOptions()).Call("", "First", Json{1}), 1);

  // 105 fits the system's limit but leaves the server no room to publish.
  for (const size_t socketBytes : {kMaxSocketPathBytes + 1, size_t{105}, size_t{108}, size_t{160}}) {
    const std::filesystem::path prefix = prefixFor(socketBytes);
    ::setenv("NERIMO_PREFIX", prefix.c_str(), 1);
    const std::string socket = (prefix / "run" / "echo.sock").string();
    // Guards the padding arithmetic above: a wrong length would test another case than the one
    // named.
    ASSERT_EQ(socket.size(), socketBytes);
    const ComError error = testing::ErrorRaisedBy([] { Client client(EchoOptions()); });
    EXPECT_EQ(error.Number(), errPathFileAccess) << socketBytes;
    EXPECT_EQ(error.Description(), "The socket path " + socket + " has " + std::to_string(socketBytes) +
                                       " bytes; a server's socket path may have at most 96, so NERIMO_PREFIX must be "
                                       "shorter");
    // The lock file is missing because the path is checked before the start lock is taken, which
    // is before a server would be started.
    EXPECT_FALSE(std::filesystem::exists(prefix / "run" / "echo.lock")) << socketBytes;
  }
}

TEST_F(IpcTest, AClientWithoutAProgramOnlyConnects) {
  ClientOptions options = EchoOptions();
  options.service = "nobody";
  options.program.clear();
  // A socket file left by a server that died: nobody listens there.
  std::filesystem::create_directories(SocketPath("nobody").parent_path());
  std::ofstream(SocketPath("nobody")).put('x');
  const ComError error = testing::ErrorRaisedBy([&] { Client client(options); });
  EXPECT_EQ(error.Number(), kServerUnavailable);
  EXPECT_EQ(error.Description(), "Nobody serves " + SocketPath("nobody").string());
  // Without a program there is nothing to start, so neither the lock nor the error file of a start
  // may appear.
  EXPECT_FALSE(std::filesystem::exists(LockPath("nobody")));
  EXPECT_FALSE(std::filesystem::exists(SocketPath("nobody").parent_path() / "nobody.err"));
}

TEST_F(IpcTest, AProgramThatCannotStartIsAClearError) {
  ClientOptions options = EchoOptions();
  options.service = "nobody";
  options.program = prefix_.Path() / "no-such-program";
  try {
    Client client(options);
    FAIL() << "connected";
  } catch (const ComError& e) {
    // The message must name the program, so that whoever reads it knows which path to put right.
    EXPECT_NE(e.Description().find("no-such-program"), std::string::npos) << e.Description();
  }
}

}  // namespace
}  // namespace runtime::ipc
