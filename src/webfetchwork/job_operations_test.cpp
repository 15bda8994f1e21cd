// The job and task operations and ClientQuery against the stand-in over
// loopback, checked in its tables and its request journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/screen.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/window_system.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/job_operations.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using testing::RequestClient;

// Pairs of (task, job).
runtime::VariantArray Pairs(std::vector<std::pair<int32_t, int32_t>> pairs) {
  // Row 1 holds the tasks and row 2 the jobs, with both dimensions counted from 1; hence the i + 1
  // below.
  runtime::VariantArray array(1, 2, 1, static_cast<int32_t>(pairs.size()));
  for (size_t i = 0; i < pairs.size(); ++i) {
    array.At(1, static_cast<int32_t>(i + 1)) = runtime::Variant(pairs[i].first);
    array.At(2, static_cast<int32_t>(i + 1)) = runtime::Variant(pairs[i].second);
  }
  return array;
}

// Gives each test its own server and temporary directory, so dropped tables and changed rows do
// not carry over. Tests act through WithClient and then read the server's tables with Rows or One.
class JobOperations : public ::testing::Test {
protected:
  // The derived fixtures choose the server here: enterprise or standard, and the names of objects
  // it is to lack. Both must be in the options before the server is constructed.
  explicit JobOperations(bool enterprise = false, std::vector<std::string> omitted = {}) {
    dataserver::ServerOptions options = testing::RequestServerOptions(enterprise);
    options.omitted = std::move(omitted);
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }
  template <class F>
  void WithClient(F&& body) {
    testing::WithRequestClient(server_->Port(), (prefix_.Path() / "dest").string(), body);
  }
  std::vector<std::string> Rows(const std::string& sql) { return testing::ServerRows(*server_, sql); }
  // A result without exactly one row becomes text such as "<0 rows>", so a failed comparison shows
  // the count instead of indexing an empty vector.
  std::string One(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
  }

  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// The downloader's JTKill answers an empty Variant, so success shows in the empty list of critical
// events and in the rows read back.
TEST_F(JobOperations, JTKillSchedulesTheAdministrativeJob) {
  WithClient([&](RequestClient& client) {
    EXPECT_TRUE(client.downloader->JTKill("17", "3", client.connection).IsEmpty());
    // The leading blank is deliberate: " 18" passes the number check and is stored as 18. This
    // call also gives values for the three arguments that the first one leaves to their defaults.
    client.downloader->JTKill(" 18", "4", client.connection, "7",
                              "TO_DATE('2024-05-06 08:00:00', 'YYYY-MM-DD HH24:MI:SS')", "Y");
    EXPECT_TRUE(client.critical.empty());
  });
  // NVL makes nulls visible: -1 stands for no admin task. The start time is compared just for
  // being there, since SYSDATE differs from run to run.
  EXPECT_EQ(Rows("SELECT SCHEDULE_ID, JOB_TYPE, NVL(ADMIN_TASK, -1), SCHED_FK, "
                 "CASE WHEN START_TIME IS NULL THEN 'none' ELSE 'date' END, NVL(END_TIME, 'none'), "
                 "NVL(NEXT_TIME, 'none'), PERIOD, FREQUENCY, NEEDS_MSG_UPDATE, IS_SUSPENDED "
                 "FROM SCHEDULE ORDER BY SCHEDULE_ID"),
            (std::vector<std::string>{"1|3|-1|17|date|none|none|I|1|Y|N", "2|4|7|18|date|none|none|I|1|Y|Y"}));
  // The second row has a fixed start time, so here the value itself can be compared.
  EXPECT_EQ(One("SELECT START_TIME FROM SCHEDULE WHERE SCHEDULE_ID = 2"), "2024/05/06 08:00:00");
}

// Each case spoils a single argument and keeps the others valid, so a refusal can be traced to
// that argument.
TEST_F(JobOperations, JTKillRefusesTextsThatAreNoValuesBeforeSendingAnything) {
  const struct {
    const char* id;
    const char* type;
    const char* admin;
    const char* when;
    const char* suspend;
  } cases[] = {
      {"17); DELETE FROM SCHEDULE; --", "3", "NULL", "SYSDATE", "N"},
      {"17", "3 + 1", "NULL", "SYSDATE", "N"},
      {"17", "", "NULL", "SYSDATE", "N"},
      {"17", "3", "NULL OR 1", "SYSDATE", "N"},
      {"17", "3", "NULL", "SYSDATE, SYSDATE", "N"},
      {"17", "3", "NULL", "TO_DATE('2024', 'YYYY') + 1", "N"},
      {"17", "3", "NULL", "TO_DATE('2024'', 'YYYY')", "N"},
      {"17", "3", "NULL", "(SELECT MAX(START_TIME) FROM SCHEDULE)", "N"},
      {"17", "3", "NULL", "SYSDATE", "'"},
      {"17", "3", "NULL", "SYSDATE", "NN"},
      {"17", "3", "NULL", "SYSDATE", ""},
  };
  WithClient([&](RequestClient& client) {
    // Drops what setting up the client has sent, so that the empty journal checked at the end
    // speaks for the JTKill calls alone.
    server_->server().ClearRequests();
    for (const auto& c : cases) {
      // Emptied in each round so that the size check below means one report per refused call.
      client.critical.clear();
      // Calls the free function, because the downloader's method does not hand back the False that
      // is checked here.
      const runtime::Variant result = JTKill(c.id, c.type, client.connection, c.admin, c.when, c.suspend);
      EXPECT_FALSE(runtime::CBool(result)) << c.id << c.type << c.admin << c.when << c.suspend;
      ASSERT_EQ(client.critical.size(), 1u);
      EXPECT_TRUE(client.critical[0].text.starts_with("Error: 5 - Invalid procedure call or argument: "))
          << client.critical[0].text;
    }
  });
  // An empty journal shows that the texts were refused before anything was sent, which the empty
  // table alone would not prove.
  EXPECT_EQ(server_->server().Requests(), std::vector<std::string>{});
  EXPECT_EQ(One("SELECT count(*) FROM SCHEDULE"), "0");
}

TEST_F(JobOperations, DeleteAndStopSendTheTaskListAndTheProcedureInOneTransaction) {
  WithClient([&](RequestClient& client) {
    server_->server().ClearRequests();
    client.downloader->DeleteTasks(Pairs({{12, 10}}), client.connection);
    EXPECT_EQ(runtime::ui::CurrentWindowSystem().GetScreen().MousePointer(), runtime::ui::vbDefault);
    const std::vector<std::string> sent = server_->server().Requests();
    // Begin, task list, procedure and commit, in this order.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "<QUERY Type=\"DB\"> <TRANSACTION Action=\"begin\"/> </QUERY>");
    // Compared character by character, line ends and indents included. The pair (12, 10) appears
    // as job 10, a tab and task 12, in the order of the schema.
    EXPECT_EQ(sent[1],
              "<QUERY Type=\"DB\">\r\n <BULKINSERT>\r\n  <SCHEMA>\r\n   <CLASS Name=\"RG_TASKLIST_TMP\">\r\n"
              "    <DATAMEMBER Type=\"INT\" Name=\"JOB_ID\"/>\r\n    <DATAMEMBER Type=\"INT\" Name=\"TASK_ID\"/>\r\n"
              "   </CLASS>\r\n  </SCHEMA>\r\n  <DATA>\r\n   <OBJECT>\r\n    <![CDATA[10\t12]]>\r\n   </OBJECT>\r\n"
              "  </DATA>\r\n </BULKINSERT>\r\n</QUERY>");
    // The closed tag shows that a delete passes no arguments; the stop further down carries
    // i_delete.
    EXPECT_NE(sent[2].find("<PROCEDURE Name=\"RG_TERMINATE_TASKLIST\"/>"), std::string::npos) << sent[2];
    EXPECT_EQ(sent[3], "<QUERY Type=\"DB\"> <TRANSACTION Action=\"commit\"/> </QUERY>");

    client.downloader->StopTasks(client.connection, Pairs({{20, 10}, {13, 10}, {111, 11}}));
    // The journal has not been cleared since the delete, so it holds two calls of the procedure
    // and the stop is the one at index 1.
    const auto stop = testing::RequestsWith(*server_, "RG_TERMINATE_TASKLIST");
    ASSERT_EQ(stop.size(), 2u);
    EXPECT_NE(stop[1].find(R"(<ARG Value="0" Type="integer" Name="i_delete"/>)"), std::string::npos) << stop[1];
    EXPECT_TRUE(client.critical.empty()) << client.critical[0].text;
  });
  // UNION ALL keeps both counts; a plain UNION would merge the two equal zeros into one row.
  EXPECT_EQ(Rows("SELECT count(*) FROM RG_TASKLIST WHERE ID = 12 UNION ALL SELECT count(*) FROM TASK_FILENAME "
                 "WHERE TASKID = 12"),
            (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Rows("SELECT ID || '|' || STATUS_CODE FROM RG_TASKLIST WHERE ID IN (20, 13, 111) ORDER BY ID"),
            (std::vector<std::string>{"13|5", "20|7", "111|4"}))
      << "only the unfinished task stops";
  // The procedure or the commit leaves no pairs in the temporary list, so a later request does not
  // meet old ones.
  EXPECT_EQ(One("SELECT count(*) FROM RG_TASKLIST_TMP"), "0");
}

TEST_F(JobOperations, AnErrorAnswerToTheTaskListRollsBackAndIsReportedOnce) {
  {
    // The table is dropped in a session of its own, closed by the block before the client starts;
    // the bulk insert then has no target and is answered with an error.
    dataserver::Client admin = server_->LoggedIn();
    admin.Exchange(dataserver::SqlRequest("DROP TABLE RG_TASKLIST_TMP"));
  }
  WithClient([&](RequestClient& client) {
    server_->server().ClearRequests();
    client.downloader->DeleteTasks(Pairs({{12, 10}}), client.connection);
    ASSERT_EQ(client.critical.size(), 1u);
    // The answer spells Status in mixed case, which is why TerminateTasks upper-cases it before
    // searching.
    EXPECT_NE(client.critical[0].text.find("Program Error: XML query returned error: <RESPONSE Status=\"ERROR\""),
              std::string::npos)
        << client.critical[0].text;
    EXPECT_TRUE(client.critical[0].text.ends_with("Module: Global\r\nRoutine: DeleteTasks")) << client.critical[0].text;
    EXPECT_EQ(runtime::ui::CurrentWindowSystem().GetScreen().MousePointer(), runtime::ui::vbDefault);
  });
  // The error answer ends the request before the procedure is reached.
  EXPECT_TRUE(testing::RequestsWith(*server_, "RG_TERMINATE_TASKLIST").empty());
  // One rollback and not two: the flag is cleared before the error is raised into the handler.
  EXPECT_EQ(testing::RequestsWith(*server_, "rollback").size(), 1u);
  EXPECT_EQ(One("SELECT count(*) FROM RG_TASKLIST WHERE ID = 12"), "1");
}

TEST_F(JobOperations, AnEmptyPairArrayIsReportedAndNothingSent) {
  WithClient([&](RequestClient& client) {
    server_->server().ClearRequests();
    // Bounds 1 to 0 make an array with the right shape but no pair; the next call passes one that
    // was never given bounds. Both end in error 9.
    client.downloader->DeleteTasks(runtime::VariantArray(1, 2, 1, 0), client.connection);
    client.downloader->StopTasks(client.connection, runtime::VariantArray());
    ASSERT_EQ(client.critical.size(), 2u);
    for (const auto& event : client.critical) EXPECT_TRUE(event.text.starts_with("Error: 9 - ")) << event.text;
  });
  EXPECT_EQ(server_->server().Requests(), std::vector<std::string>{});
}

class JobOperationsWithoutTerminate : public JobOperations {
protected:
  // Without the procedure the bulk insert still succeeds, so the failure comes in the middle of
  // the transaction.
  JobOperationsWithoutTerminate() : JobOperations(false, {"RG_TERMINATE_TASKLIST"}) {}
};

TEST_F(JobOperationsWithoutTerminate, AFailingProcedureLeavesNoTaskListBehind) {
  WithClient([&](RequestClient& client) {
    client.downloader->DeleteTasks(Pairs({{12, 10}, {13, 10}}), client.connection);
    ASSERT_EQ(client.critical.size(), 1u);
    EXPECT_TRUE(client.critical[0].text.ends_with("Routine: DeleteTasks")) << client.critical[0].text;
  });
  // The inserted pairs are gone again, which shows that the rollback covers the bulk insert as
  // well as the procedure.
  EXPECT_EQ(One("SELECT count(*) FROM RG_TASKLIST_TMP"), "0");
  EXPECT_EQ(One("SELECT count(*) FROM RG_TASKLIST WHERE ID IN (12, 13)"), "2");
}

TEST_F(JobOperations, DoPurgeFollowsTheTasksPurgeSettings) {
  WithClient([&](RequestClient& client) {
    // Reads the task's record from the server, which costs one request and supplies the purge
    // settings and connection that DoPurge works with.
    auto task = [&](const char* id) {
      CTask record;
      EXPECT_TRUE(record.CreateTask(id, record, client.connection)) << id;
      return record;
    };
    server_->server().ClearRequests();
    EXPECT_TRUE(DoPurge(task("101"))) << "AutoPurge N";
    // That one request is the read by the helper, so DoPurge itself sent nothing.
    EXPECT_EQ(server_->server().Requests().size(), 1u) << "only the task's own record";
    EXPECT_TRUE(DoPurge(task("171"))) << "interval 0: deleted at once";
    EXPECT_TRUE(DoPurge(task("151"))) << "alone in its job";
    // False concerns the job: the task itself has been marked by then, as the rows below show.
    EXPECT_FALSE(DoPurge(task("161"))) << "its job has other tasks";
    EXPECT_TRUE(client.critical.empty());
    // Fails with error 13 before anything is written; 163 has no status row and no purge time
    // below.
    EXPECT_FALSE(DoPurge(task("163")));
    ASSERT_EQ(client.critical.size(), 1u);
    EXPECT_TRUE(client.critical[0].text.starts_with("Error: 13 - ")) << client.critical[0].text;
    EXPECT_TRUE(client.downloader->PurgeJob(17, 2, "Done", client.connection).IsEmpty());
  });
  EXPECT_EQ(One("SELECT count(*) FROM RG_TASKLIST WHERE ID = 171"), "0");
  // The rows appear in the order written: for job 15 the task's mark comes first, then the job's
  // with no task id, shown as 0.
  EXPECT_EQ(Rows("SELECT JOB_ID || '|' || NVL(TASK_ID, 0) || '|' || STATUS_MESSAGE FROM TASK_STATUS "
                 "WHERE JOB_ID IN (15, 16, 17) ORDER BY ROWID"),
            (std::vector<std::string>{"15|151|Marked for delete", "15|0|Job Group marked for delete",
                                      "16|161|Marked for delete", "17|0|Job Group marked for delete"}));
  // A purge time depends on the clock, so it is reduced to whether it is set.
  const std::string purged = "CASE WHEN PURGE_TIME IS NULL THEN 'none' ELSE 'set' END";
  EXPECT_EQ(Rows("SELECT ID || '|' || " + purged + " FROM RG_TASKLIST WHERE ID IN (151, 161, 162, 163) "
                 "UNION ALL SELECT 'job ' || ID || '|' || " + purged + " FROM RG_JOBLIST WHERE ID IN (15, 16)"),
            (std::vector<std::string>{"151|set", "161|set", "162|none", "163|none", "job 15|set", "job 16|none"}));
  const auto purges = testing::RequestsWith(*server_, "PurgeTime");
  // Task 151, job 15, task 161 and job 17. Job 16 is missing because it has other tasks, and task
  // 171 because it was deleted instead of marked.
  ASSERT_EQ(purges.size(), 4u);
  EXPECT_NE(purges[0].find(R"(<ARG Value="7" Type="double" Name="Offset"/>)"), std::string::npos) << purges[0];
  EXPECT_NE(purges[1].find("RG_SetJobPurgeTime"), std::string::npos) << purges[1];
  EXPECT_NE(purges[1].find(R"(<ARG Value="7" Type="double" Name="Offset"/>)"), std::string::npos) << purges[1];
}

TEST_F(JobOperations, ReRunIsNotOfferedByAStandardServer) {
  WithClient([&](RequestClient& client) {
    runtime::VariantArray rerun(1, 2, 1, 1);
    rerun.At(1, 1) = runtime::Variant(std::string("NULL"));
    rerun.At(2, 1) = runtime::Variant(std::string("1"));
    EXPECT_FALSE(client.downloader->ReRunTaskOrJob(client.connection, rerun));
    ASSERT_EQ(client.critical.size(), 1u);
    // The event carries the number without the object error base.
    EXPECT_EQ(client.critical[0].number, 28004);
    EXPECT_EQ(client.critical[0].text,
              "The Enterprise server you are connected to does not support re-run of tasks/jobs.");
  });
  // The refused re-run leaves the failed task in its status.
  EXPECT_EQ(One("SELECT STATUS_CODE FROM RG_TASKLIST WHERE ID = 104"), "5");
}

class EnterpriseJobOperations : public JobOperations {
protected:
  EnterpriseJobOperations() : JobOperations(true) {}
};

TEST_F(EnterpriseJobOperations, ReRunPutsFailedTasksBack) {
  WithClient([&](RequestClient& client) {
    runtime::VariantArray rerun(1, 2, 1, 2);
    // Lower case on purpose, to show that the word is recognised either way. The first pair asks
    // for the whole of job 1, the second for the single task 114.
    rerun.At(1, 1) = runtime::Variant(std::string("null"));
    rerun.At(2, 1) = runtime::Variant(std::string("1"));
    rerun.At(1, 2) = runtime::Variant(std::string("114"));
    rerun.At(2, 2) = runtime::Variant(std::string("11"));
    EXPECT_TRUE(client.downloader->ReRunTaskOrJob(client.connection, rerun));
    EXPECT_TRUE(client.critical.empty());
  });
  const auto calls = testing::RequestsWith(*server_, "rerun_failed_tasks");
  ASSERT_EQ(calls.size(), 2u);
  // The word travels as the caller wrote it; the Null attribute is what marks the argument as
  // null.
  EXPECT_NE(calls[0].find(R"(<ARG Value="1" Type="int" Name="job_id"/><ARG Value="null" Type="int" Name="task_id" )"
                          R"(Null="yes"/>)"),
            std::string::npos)
      << calls[0];
  // Both routes end in the same status: 104 is reached through its job, 114 by its own id.
  EXPECT_EQ(Rows("SELECT ID || '|' || STATUS_CODE FROM RG_TASKLIST WHERE ID IN (104, 114) ORDER BY ID"),
            (std::vector<std::string>{"104|1", "114|1"}));
}

TEST_F(JobOperations, ClientQueryJoinsEachRowsFields) {
  WithClient([&](RequestClient& client) {
    auto query = [&](const std::string& sql) { return client.downloader->ClientQuery(client.connection, sql); };
    // A NULL field becomes an empty text between its separators, so the positions of the later
    // fields hold.
    EXPECT_EQ(query("SELECT 'a', NULL, 'c' FROM DUAL"), std::vector<std::string>{"a||c"});
    EXPECT_EQ(query("SELECT NULL, 'b' FROM DUAL"), std::vector<std::string>{"|b"}) << "a NULL first field";
    // No rows give an empty list and not an error.
    EXPECT_EQ(query("SELECT ID FROM RG_TASKLIST WHERE ID < 0"), std::vector<std::string>{});
    EXPECT_EQ(query("SELECT ID, REPORT_TYPE FROM RG_TASKLIST WHERE ID IN (12, 14) ORDER BY ID"),
              (std::vector<std::string>{"12|TRAFFIC", "14|Aggregator"}));
    // 10 x 10 x 10 x 10 x 4 rows: past a 16-bit count.
    const auto many = query("SELECT a.STATUS_CODE FROM STATUS_CODES a, STATUS_CODES b, STATUS_CODES c, "
                            "STATUS_CODES d, (SELECT 1 FROM STATUS_CODES WHERE STATUS_CODE < 4) e");
    EXPECT_EQ(many.size(), 40000u);
    // ClientQuery throws to its caller, unlike the operations above, so the error is caught here
    // and the list of critical events stays empty.
    try {
      query("SELECT * FROM NO_SUCH_TABLE");
      ADD_FAILURE() << "no error";
    } catch (const runtime::ComError& error) {
      // The thrown error still includes the base that the reported event in the re-run test lacks.
      EXPECT_EQ(error.Number(), kObjectErrorBase + 28004);
      EXPECT_NE(error.Description().find("ORA-00942"), std::string::npos) << error.Description();
    }
    EXPECT_TRUE(client.critical.empty());
  });
}

}  // namespace
}  // namespace webfetchwork
