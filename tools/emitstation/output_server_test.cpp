// The output server stand-in's object: what it accepts, what it refuses and
// what it records.
#include "emitstation/output_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_env.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace emitstation {
namespace {

// Builds the 16 arguments in the order DoOutput expects; the parameters are the ones the tests
// vary. Several numbers are given as text on purpose, since both forms are accepted. The password
// has 3 characters and the report 8 bytes, which the record test relies on.
Json Arguments(Json flags, Json port = "6444", Json graphId = 3, Json taskId = "41") {
  return Json::array({flags, "127.0.0.1", port, "demo", "pwd", "/srv/out", "10", "30", "15", graphId, 0,
                      "report\r\n", "Cell Daily", taskId, "9", "0123456789ABCDEF0123456789ABCDEF"});
}

// Each test gets its own prefix, server and list of notices. The prefix has to be declared before
// the server, whose folder lies inside it and is made during construction.
class OutputServer : public ::testing::Test {
protected:
  std::vector<Json> Recorded() {
    std::vector<Json> lines;
    std::ifstream in(prefix_.Path() / "out" / "calls.jsonl");
    // Parsing line by line also proves that each record is complete JSON on a line of its own; a
    // broken one throws and fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  runtime::testing::TempPrefix prefix_;
  COutputServer server_{prefix_.Path() / "out"};
  std::vector<std::string> notices_;
  COutputServer::Notify notify_ = [this](const std::string& tag) { notices_.push_back(tag); };
};

TEST_F(OutputServer, HashesAreFnv1a64) {
  // With no bytes to mix in, the result is the starting value itself.
  EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST_F(OutputServer, AcceptsTheFourFlagValuesAndRecordsEachCall) {
  for (const int flags : {0, 2, 4, 6}) EXPECT_NO_THROW(server_.Call("DoOutput", Arguments(flags), notify_));
  EXPECT_TRUE(notices_.empty());
  const auto lines = Recorded();
  // Must stop the test here if it fails, because the checks below index the fourth line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3]["args"]["flags"], 6);
  EXPECT_EQ(lines[3]["args"]["passwordLength"], 3);
  // Six letters plus CR and LF: the line end is counted and not flattened.
  EXPECT_EQ(lines[3]["args"]["reportBytes"], 8);
  EXPECT_EQ(lines[3]["args"]["reportFnv1a64"].get<std::string>().size(), 16u);
  // The log may hold the password's length but not the password.
  EXPECT_FALSE(lines[3]["args"].contains("password"));
}

TEST_F(OutputServer, ACallThatCannotBeRecordedFails) {
  std::filesystem::create_directories(prefix_.Path() / "out" / "calls.jsonl");  // no file can be opened there
  // Both calls would succeed otherwise, so the lost record is the only error there is to raise.
  for (const char* member : {"Initialize", "DoOutput"}) {
    EXPECT_EQ(runtime::testing::ErrorRaisedBy([&] { server_.Call(member, Arguments(0), notify_); }).Number(),
              runtime::errPathFileAccess)
        << member;
  }
}

TEST_F(OutputServer, AFailingCallWhoseRecordIsLostStillRaisesItsOwnError) {
  std::filesystem::create_directories(prefix_.Path() / "out" / "calls.jsonl");
  // 41 is the task id that Arguments fills in, so DoOutput with valid flags fails. The row with
  // flags 1 still expects kBadArgument, because the argument checks come first.
  const runtime::testing::ScopedEnv failing("NERIMO_EMITSTATION_FAIL_TASK", "41");
  const struct {
    std::string member;
    Json args;
    int32_t number;
    // Whether a notice is expected: a wrong argument count and an unknown member are raised before
    // DoOutput gets as far as notifying.
    bool noticed;
  } cases[] = {
      {"DoOutput", Arguments(1), kBadArgument, true},
      {"DoOutput", Arguments(2), kOutputFailed, true},
      {"DoOutput", Json::object(), 450, false},
      {"Draw", Json::array(), 438, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member + " " + c.args.dump());
    // The rows share one fixture, so notices of the row before have to go.
    notices_.clear();
    const runtime::ComError error = runtime::testing::ErrorRaisedBy([&] { server_.Call(c.member, c.args, notify_); });
    EXPECT_EQ(error.Number(), c.number) << error.Description();
    if (c.noticed) {
      ASSERT_EQ(notices_.size(), 1u);
      // The notice and the error must carry the same number and description.
      EXPECT_EQ(notices_[0], "Error\t" + std::to_string(c.number) + "\t" + error.Description() + "\t41");
    } else {
      EXPECT_TRUE(notices_.empty());
    }
  }
}

// The rows are a number outside the four flag values, flags that are no number, a bad port, a bad
// graph id and a bad task id. In the last one the TAB in "4\t2" must arrive as a blank, or the
// notice would have five fields.
TEST_F(OutputServer, BadArgumentsAreNoticedThenRaised) {
  const struct {
    Json args;
    std::string task;
  } cases[] = {
      {Arguments(1), "41"},
      {Arguments("x"), "41"},
      {Arguments(2, "port"), "41"},
      {Arguments(2, "6444", "three"), "41"},
      {Arguments(2, "6444", 3, "4\t2"), "4 2"},
  };
  for (const auto& c : cases) {
    notices_.clear();
    const runtime::ComError error =
        runtime::testing::ErrorRaisedBy([&] { server_.Call("DoOutput", c.args, notify_); });
    EXPECT_EQ(error.Number(), kBadArgument) << c.args.dump();
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], "Error\t5\t" + error.Description() + "\t" + c.task);
  }
}

TEST_F(OutputServer, CallsItCannotReadAreErrors) {
  EXPECT_EQ(runtime::testing::ErrorOf([&] { server_.Call("DoOutput", Json::array({0}), notify_); }), 450);
  EXPECT_EQ(runtime::testing::ErrorOf([&] { server_.Call("DoOutput", Json::object(), notify_); }), 450);
  Json malformed = Arguments(0);
  // The count is still 16, so the call passes that check and fails only when this value is
  // decoded, with 13 instead of 450.
  malformed[1] = Json::object({{"$type", "Nonsense"}});
  EXPECT_EQ(runtime::testing::ErrorOf([&] { server_.Call("DoOutput", malformed, notify_); }), 13);
  EXPECT_EQ(runtime::testing::ErrorOf([&] { server_.Call("Draw", Json::array(), notify_); }), 438);
  // None of these calls was read far enough to have a task to report on.
  EXPECT_TRUE(notices_.empty());
  // The same object still answers after the errors above.
  EXPECT_NO_THROW(server_.Call("Initialize", Json::array(), notify_));
}

}  // namespace
}  // namespace emitstation
