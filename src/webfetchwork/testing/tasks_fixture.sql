-- Tasks of the engine's task-service tests, after the demo fixture: a job
-- without a group name, report spec ids NULL, 42 and "abc", a lower-case
-- retrieve mode, a report name that is no valid workbook name.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (50, NULL, 'demo', 'Hourly', '2024-05-06 08:00:00', 'R', 1002, 'Running');

INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REPORTSPECID,
                         REMOTESERVERID, DESTINATIONID, SPOOLFILEID, MACHINENAME, AUTOPURGE, PURGEINTERVAL,
                         RETRIEVEMODE, IS_SUSPENDED, TASK_STARTED, TASK_ENDED, STATUS_CODE, STATUS_MESSAGE)
VALUES
  (501, 50, 11, 'Cells [a]/b?', 'TRAFFIC', 'X', NULL, 1, NULL, NULL, NULL, 'Y', '3', 'i', 'N',
   '2024-05-06 08:00:05', NULL, 1002, 'Running'),
  (502, 50, 12, 'Cells', 'TRAFFIC', 'Z', 42, 1, NULL, NULL, 'PC9', 'N', '0', 'I', 'N',
   NULL, NULL, 1, 'Pending'),
  (503, 50, 12, 'Bad spec', 'TRAFFIC', 'X', 'abc', 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   NULL, NULL, 1, 'Pending');
