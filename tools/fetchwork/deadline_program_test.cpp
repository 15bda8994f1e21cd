// The report macros' deadline end to end: bin/fetchwork, the engine program
// and sheetapp as real processes against the stand-in, in a private prefix.
// The deadline is the engine's: set before the first command starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fetchwork/test_support.hpp"

namespace fetchwork {
namespace {

namespace fs = std::filesystem;
using testing::ChildOutput;
using testing::FetchworkCommands;
using testing::Lines;
using testing::ScopedEnv;
using testing::Told;

// The engine's own task types, with the report macros set up.
class FetchworkMacroDeadline : public FetchworkCommands {
protected:
  void SetUp() override {
    FetchworkCommands::SetUp();
    ASSERT_EQ(Run({"setup"}).exitCode, 0);
  }

  // What `engine start` says of the deadline in force.
  static std::string DeadlineTold() {
    const ChildOutput started = Run({"engine", "start"});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    for (const std::string& line : Lines(started.err)) {
      if (line.starts_with("Report macros may run")) return line;
    }
    return "(nothing said: " + started.err + ")";
  }

  // The workbook a failed download of task 108 names on its line as saved,
  // after `why`; empty, with a failure, when the line is another.
  static fs::path SavedWorkbook(const ChildOutput& failed, const std::string& why) {
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    const std::vector<std::string> lines = Lines(failed.out);
    const std::string told = "Task 108 failed: " + why + " (saved: ";
    if (lines.size() != 2 || !lines[1].starts_with(told) || !lines[1].ends_with(")")) {
      ADD_FAILURE() << failed.out << failed.err;
      return {};
    }
    const fs::path workbook = lines[1].substr(told.size(), lines[1].size() - told.size() - 1);
    EXPECT_EQ(workbook.filename(), "Drop rates.xlsx");
    EXPECT_TRUE(fs::is_regular_file(workbook) && fs::file_size(workbook) > 0) << workbook;
    return workbook;
  }

  ScopedEnv realEngine_{"FETCHWORK_PROGRAM", "webfetchwork"};
};

class FetchworkNoMacroDeadline : public FetchworkMacroDeadline {
protected:
  // Past what a clock counting nanoseconds holds from now.
  ScopedEnv deadline_{"NERIMO_MACRO_DEADLINE", "9300000000"};
};

TEST_F(FetchworkNoMacroDeadline, ASettingPastTheLongestDeadlineIsNoneAndTheMacroEnds) {
  const ChildOutput done = Run({"download", "--task", "108"});
  EXPECT_EQ(done.exitCode, 0) << done.err;
  ASSERT_EQ(Lines(done.out).size(), 2u) << done.out << done.err;
  EXPECT_TRUE(Lines(done.out)[1].starts_with("Task 108 done: ")) << done.out;
  EXPECT_NE(Lines(done.out)[1].find("Drop rates.xlsx"), std::string::npos) << done.out;
  EXPECT_EQ(DeadlineTold(),
            "Report macros may run without a deadline: the engine's NERIMO_MACRO_DEADLINE when it started, "
            "\"9300000000\", is past the longest deadline (2147483647 s).");
}

// The macro's own status write, after it saved its workbook, waits on the
// stand-in far past the deadline.
class FetchworkHeldMacro : public FetchworkMacroDeadline {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=600000@Excel report saved"};
    FetchworkMacroDeadline::SetUp();
  }
  ScopedEnv deadline_{"NERIMO_MACRO_DEADLINE", "2"};
};

TEST_F(FetchworkHeldMacro, AMacroEndedAtTheDeadlineFailsItsTaskAndTheLineNamesTheWorkbookItSaved) {
  const ChildOutput failed = Run({"download", "--task", "108"});
  // The line says why; the server's status stays the failed workbook's.
  const fs::path workbook =
      SavedWorkbook(failed, "The report macro did not end within 2 s; its spreadsheet process was ended");
  ASSERT_FALSE(workbook.empty());
  EXPECT_EQ(Told(failed.err), "Task 108 started\n");
  EXPECT_EQ(Rows("SELECT STATUS_MESSAGE FROM REPORT_STATUS_V WHERE TASK_ID = 108"),
            std::vector<std::string>{"DL Excel failed"});
  // Workbooks and hidden temporaries of the report; the engine's own copy
  // of the report's text (".tmp") is another matter.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(workbook.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("Drop rates") != std::string::npos && !name.ends_with(".tmp")) beside.push_back(name);
  }
  EXPECT_EQ(beside, std::vector<std::string>{"Drop rates.xlsx"});

  // A setting given to a later command is not the running engine's.
  const ScopedEnv later("NERIMO_MACRO_DEADLINE", "1800");
  EXPECT_EQ(DeadlineTold(), "Report macros may run 2 s each: the engine's NERIMO_MACRO_DEADLINE when it started.");
}

// An engine started with a setting it does not take, held by a client of
// the test's own so that every command meets that engine.
class FetchworkDeadlineNotTaken : public FetchworkCommands {
protected:
  ScopedEnv deadline_{"NERIMO_MACRO_DEADLINE", "abc"};
};

TEST_F(FetchworkDeadlineNotTaken, TheEngineNamesTheValueAndACommandWithAnotherSettingIsToldOnce) {
  const testing::EngineProbe engine;
  const std::string told =
      "The engine is started: queued tasks run.\n"
      "Report macros may run 1800 s each, the default: the engine's NERIMO_MACRO_DEADLINE when it started, "
      "\"abc\", is not a whole number of seconds.\n";
  EXPECT_EQ(Told(Run({"engine", "start"}).err), told);
  {
    // Another text for the same deadline is nothing to say.
    const ScopedEnv same("NERIMO_MACRO_DEADLINE", "1800");
    EXPECT_EQ(Told(Run({"login"}).err), "");
  }
  const ScopedEnv later("NERIMO_MACRO_DEADLINE", "60");
  const ChildOutput login = Run({"login"});
  EXPECT_EQ(login.exitCode, 0) << login.err;
  EXPECT_EQ(Told(login.err),
            "The running engine keeps report macros to 1800 s each until it next starts, not this command's "
            "NERIMO_MACRO_DEADLINE (60 s); it ends a few seconds after its last command when nothing is queued and "
            "its queue is not stopped.\n");
  // `engine` tells the deadline by its own line.
  EXPECT_EQ(Told(Run({"engine", "start"}).err), told);
}

// The server answers the macro's own status write, after it saved its
// workbook, with a failure: the macro raises long before any deadline.
class FetchworkMacroRaisedAfterItsSave : public FetchworkMacroDeadline {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "frame-type=0@Excel report saved"};
    FetchworkMacroDeadline::SetUp();
  }
};

TEST_F(FetchworkMacroRaisedAfterItsSave, TheFailedTasksLineNamesTheWorkbookItSaved) {
  EXPECT_FALSE(SavedWorkbook(Run({"download", "--task", "108"}),
                             "Velquor Server Error: '<RESPONSE Id=\"2\"><PROCEDURE Name=\"status.update_status\"><ARG "
                             "Value=\"7\" Type=\"int\" Name=\"job_id\"/><ARG Value=\"108\" Type=\"int\" "
                             "Name=\"task_id\"/><ARG Value=\"4\" Type=\"int\" Name=\"status_code\"/><ARG "
                             "Value=\"Excel report saved: Drop rates.xlsx\" Type=\"string\" Name=\"message\"/>"
                             "</PROCEDURE></RESPONSE>'")
                   .empty());
}

}  // namespace
}  // namespace fetchwork
