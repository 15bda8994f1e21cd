// The engine's list of a job's reports by its rules alone: which run is
// handed it, and when it starts and ends while runs of the job are open.
#include "webfetchwork/job_mail.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/testing/fresh_thread.hpp"
#include "runtime/variant.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {
namespace {

// A report macro's answer: it saved `path` and mailed nothing.
runtime::Variant Saved(const std::string& path) {
  return runtime::Variant(runtime::VariantArray::Of({runtime::Variant(path), runtime::Variant(std::string())}));
}

TEST(JobMail, TheListGoesToTheMailingRunOnlyAndLivesWhileARunOfTheJobIsOpen) {
  runtime::testing::InFreshThread([] {
    KeepMacroAnswer("1", "7", false, Saved("/out/a.xlsx"));
    KeepMacroAnswer("2", "7", false, Saved("/out/b.xlsx"));
    KeepMacroAnswer("2", "7", false, Saved("/out/b.xlsx"));  // an enterprise group saves one workbook twice
    KeepMacroAnswer("9", "8", false, Saved("/out/other.xlsx"));
    EXPECT_EQ(TakeJobReports("7", false), "") << "a run that mails nothing is handed nothing";
    EXPECT_EQ(TakeJobReports("7", true), "/out/a.xlsx;/out/b.xlsx");

    // A second request for the job while a run of it is still queued: the
    // first request's list carries on, and a last run that ends then does
    // not end it either.
    Runs().Queued("3", "7");
    BeginJobReports("7");
    JobRunEnded("7", true);
    EXPECT_EQ(TakeJobReports("7", true), "/out/a.xlsx;/out/b.xlsx");

    // The queued run dropped (the queue cleared): the next job request
    // starts afresh.
    Runs().Dropped("3", "the queue was cleared");
    BeginJobReports("7");
    EXPECT_EQ(TakeJobReports("7", true), "");

    // Only the end of the job's last run ends the list; another job's stays.
    KeepMacroAnswer("1", "7", false, Saved("/out/c.xlsx"));
    JobRunEnded("7", false);
    EXPECT_EQ(TakeJobReports("7", true), "/out/c.xlsx");
    JobRunEnded("7", true);
    EXPECT_EQ(TakeJobReports("7", true), "");
    EXPECT_EQ(TakeJobReports("8", true), "/out/other.xlsx");
  });
}

}  // namespace
}  // namespace webfetchwork
