// The task record filled from the stand-in's status view over loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataserver/test_support.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

// Members are built in the order declared and destroyed in reverse, so the temporary prefix is
// there before the server starts and outlives it.
class TaskRecord : public ::testing::Test {
protected:
  TaskRecord() : server_(testing::TaskServerOptions()) {}
  runtime::testing::TempPrefix prefix_;
  dataserver::testing::TestServer server_;
};

// Reads three tasks into one record in turn, then checks the log those reads left behind.
TEST_F(TaskRecord, FillsFromTheViewAndLogsSevenEntries) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    testing::LogToWebFolder();
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    auto task = std::make_shared<CTask>();
    ASSERT_TRUE(task->CreateTask("101", *task, connection));
    EXPECT_EQ(task->TaskId(), "101");
    EXPECT_EQ(task->JobId(), "1");
    // The expected name comes from the same cleaning function, so this proves that the name was
    // cleaned, not what cleaning makes of it.
    EXPECT_EQ(task->ReportName(), toolbase::GUtility.GetValidExcelWkbkName("Cell traffic|busy hour"));
    EXPECT_EQ(task->GroupName(), "Daily traffic");
    EXPECT_EQ(task->SpoolFilename(), "job1/r101.lis");
    EXPECT_EQ(task->ReportKind(), "X");
    EXPECT_EQ(task->ReportSpecID(), 5001);
    EXPECT_EQ(task->TaskStarted().Type(), runtime::vbString) << "dates are held as text";
    EXPECT_EQ(runtime::CStr(task->TaskStarted()), "03/04/2024 06:00:05");
    EXPECT_EQ(task->Connection(), connection);

    // NULL group name and REPORTSPECID, lower-case "i", a name cleaned on the way in.
    ASSERT_TRUE(task->CreateTask("501", *task, connection));
    // The record still held "Daily traffic" and 5001 from task 101, so the empty text and the zero
    // show that NULL columns overwrite old values.
    EXPECT_EQ(task->GroupName(), "");
    EXPECT_EQ(task->ReportSpecID(), 0);
    EXPECT_EQ(task->ReportName(), toolbase::GUtility.GetValidExcelWkbkName("Cells [a]/b?"));
    // Without this the check above would also pass if cleaning left the name unchanged.
    EXPECT_NE(task->ReportName(), "Cells [a]/b?");
    task->ReportName("x?y");
    EXPECT_EQ(task->ReportName(), toolbase::GUtility.GetValidExcelWkbkName("x?y")) << "a later let cleans too";
    ASSERT_TRUE(task->CreateTask("502", *task, connection));
    EXPECT_EQ(task->ReportSpecID(), 42);
    EXPECT_TRUE(events.empty());
  });
  const auto entries = testing::WebEntriesWith("(Source: CTask.CreateTask)");
  // Three successful reads of seven entries each: indexes 0 to 6 belong to task 101, 7 to 13 to
  // task 501 and 14 to 20 to task 502.
  ASSERT_EQ(entries.size(), 21u);
  const std::string indent(32, ' ');
  EXPECT_EQ(entries[0], "(Fetchwrk)" + indent + "*TaskID=101, JobID=1, Report Name=" +
                            toolbase::GUtility.GetValidExcelWkbkName("Cell traffic|busy hour") +
                            "(Source: CTask.CreateTask)(Information)");
  EXPECT_EQ(entries[1], "(Fetchwrk)" + indent + "*Machine Name=PC17, Owner=demo, AutoDownload=Y(Source: CTask.CreateTask)(Information)");
  EXPECT_EQ(entries[3], "(Fetchwrk)" + indent +
                            "*Task Started=03/04/2024 06:00:05, Task Completed=03/04/2024 06:02:41, Existing Status "
                            "Msg=Pending(Source: CTask.CreateTask)(Diagnostic)");
  EXPECT_EQ(entries[6], "(Fetchwrk)" + indent + "*Report Kind=X, Report Spec ID=5001(Source: CTask.CreateTask)(Diagnostic)");
  // Index 8 is the second entry of task 501, whose retrieve mode is a lower-case "i", hence
  // AutoDownload=N.
  EXPECT_NE(entries[8].find("*Machine Name=, Owner=demo, AutoDownload=N("), std::string::npos) << entries[8];
  // Index 12 is 7 + 5, the sixth entry of task 501, where the NULL group name shows as nothing
  // after the equals sign.
  EXPECT_NE(entries[12].find(", Group Name=, Delete On DL=Y("), std::string::npos) << entries[12];
}

TEST_F(TaskRecord, MissingRowsBadSpecIdsAndBadIds) {
  testing::WithEngineThread([&](std::vector<std::string>& events) {
    testing::LogToWebFolder();
    const auto connection = testing::TestConnection("127.0.0.1", server_.Port(), "demo", "demo");
    CTask task;
    EXPECT_FALSE(task.CreateTask("999", task, connection));
    EXPECT_TRUE(events.empty()) << "and no report";

    // This task fails with one report, unlike the missing row above: an error raised in CreateTask
    // reaches its handler, which names the module and routine.
    EXPECT_FALSE(task.CreateTask("503", task, connection));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].ends_with("Module: CTask\r\nRoutine: CreateTask")) << events[0];

    // An id is a whole number before any SQL is built.
    const size_t before = server_.server().Requests().size();
    // Each id breaks the whole-number rule in its own way: added SQL, no text, a fraction, a sign
    // and an exponent. Each must give error 13 with the rejected text in quotes.
    for (const char* bad : {"101 OR 1=1", "", "1.5", "-3", "1e2"}) {
      events.clear();
      EXPECT_FALSE(task.CreateTask(bad, task, connection)) << bad;
      ASSERT_EQ(events.size(), 1u) << bad;
      EXPECT_TRUE(events[0].starts_with("Error: 13 - ")) << events[0];
      EXPECT_NE(events[0].find("'" + std::string(bad) + "'"), std::string::npos) << events[0];
    }
    EXPECT_EQ(server_.server().Requests().size(), before) << "nothing sent";
    events.clear();
    // The id passes the check with its blanks and zeros, and the query compares it as a number.
    // TaskId is then read from the row, so it is "101" and not the text passed in.
    EXPECT_TRUE(task.CreateTask(" 0101 ", task, connection)) << "blanks and leading zeros";
    EXPECT_EQ(task.TaskId(), "101");

    // Without a connection nothing is asked.
    events.clear();
    EXPECT_FALSE(task.CreateTask("101", task, testing::TestConnection("127.0.0.1", server_.Port(), "nobody", "no")));
  });
  // The entries are written only after a row has been found and the record filled.
  EXPECT_TRUE(testing::WebEntriesWith("*TaskID=999").empty()) << "no row: no log entry";
}

TEST(TaskRecordCopy, SharesTheConnectionAndIsCreatable) {
  // Registration has to come first, since CreateObject finds the class by its registered name.
  // Both program names must lead to the same class.
  RegisterWebFetchworkClasses();
  EXPECT_NE(std::dynamic_pointer_cast<CTask>(runtime::CreateObject("FETCHWORK.CTask")), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<CTask>(runtime::CreateObject("WEBFETCHWORK.CTask")), nullptr);

  CTask empty;
  EXPECT_EQ(empty.ReportSpecID(), 0);
  EXPECT_EQ(empty.ScheduleDateTime().Type(), runtime::vbEmpty);
  EXPECT_EQ(empty.Connection(), nullptr);

  CTask source;
  // Nothing needs to listen on this port: Copy only hands on the pointer and sends no request.
  const auto connection = testing::TestConnection("127.0.0.1", 1, "demo", "demo");
  source.TaskId("7");
  source.ReportName("R");
  source.TaskStarted(runtime::Variant("x"));
  source.ReportSpecID(9);
  source.Connection(connection);
  CTask target;
  ASSERT_TRUE(source.Copy(target));
  EXPECT_EQ(target.TaskId(), "7");
  EXPECT_EQ(target.ReportName(), "R");
  EXPECT_EQ(runtime::CStr(target.TaskStarted()), "x");
  EXPECT_EQ(target.ReportSpecID(), 9);
  EXPECT_EQ(target.Connection(), connection);
  // Clears the copy's pointer only; the source must still hold its own.
  target.Connection(nullptr);
  EXPECT_EQ(source.Connection(), connection);
}

}  // namespace
}  // namespace webfetchwork
