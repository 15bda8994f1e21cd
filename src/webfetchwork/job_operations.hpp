// The job and task operations of GlobalMod: scheduling an administrative job
// (JTKill), deleting and stopping tasks through the server's task list (one
// transaction each), marking jobs and tasks for deletion after an offset,
// the purge after a download (DoPurge) and the re-run of failed tasks on an
// enterprise server. Each reports its own failures (CriticalError and a
// Critical log line) and answers False or nothing then.
//
//   runtime::VariantArray pairs(1, 2, 1, 1);   // (1, i) task id, (2, i) job id
//   pairs.At(1, 1) = runtime::Variant(int32_t{12});
//   pairs.At(2, 1) = runtime::Variant(int32_t{5});
//   DeleteTasks(pairs, connection);
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/variant.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

class CTask;

// Inserts the Schedule row; id and type whole numbers, the admin task a
// whole number or "NULL", sWhen "SYSDATE" or TO_DATE('text', 'text') and
// sSuspend one character other than a quote, else error 5 is reported and
// nothing is sent.
runtime::Variant JTKill(std::string_view sID, std::string_view sType,
                        const std::shared_ptr<storekit::CConnection>& Connection, std::string_view sAdminTask = "NULL",
                        std::string_view sWhen = "SYSDATE", std::string_view sSuspend = "N");
// The pairs go to RG_TASKLIST_TMP, then RG_TERMINATE_TASKLIST deletes them
// (DeleteTasks) or stops them (StopTasks); an error answer or a failure
// rolls everything back. An array without pairs is reported, nothing sent.
void DeleteTasks(const runtime::VariantArray& lArray, const std::shared_ptr<storekit::CConnection>& oConn);
void StopTasks(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& TaskId);
bool PurgeJob(int32_t JobId, double Offset, std::string_view StatusWord,
              const std::shared_ptr<storekit::CConnection>& Connection);
runtime::Variant PurgeTask(std::string_view JobId, std::string_view TaskId, double Offset, std::string_view StatusWord,
                           const std::shared_ptr<storekit::CConnection>& Connection);
// After a download: nothing for AutoPurge "N", the task deleted at once for
// a PurgeInterval of 0, else the task (and the job with its last task)
// marked for deletion after the interval. False when the job stays.
bool DoPurge(const CTask& Task);
// (1, i) a task id or "NULL" for the whole job, (2, i) the job id.
bool ReRunTaskOrJob(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& strTask_Job);

}  // namespace webfetchwork
