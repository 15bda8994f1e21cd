-- Tasks of the engine's task-service tests, after the demo fixture: a job
-- without a group name, REPORTSPECID NULL, 42 and "abc", a lower-case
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
  (503, 50, 12, 'Bad id', 'TRAFFIC', 'X', 'abc', 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   NULL, NULL, 1, 'Pending');

-- Jobs in the states that decide their completion: 60 one failed task among
-- done and deleted ones, 61 one task still downloading, 62 all done, 63 no
-- tasks, 64 a task whose word is "Failed", 65 a task queued.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (60, 'J60', 'demo', 'S', NULL, 'R', 1002, 'Running'), (61, 'J61', 'demo', 'S', NULL, 'R', 1002, 'Running'),
  (62, 'J62', 'demo', 'S', NULL, 'R', 1002, 'Running'), (63, 'J63', 'demo', 'S', NULL, 'R', 1002, 'Running'),
  (64, 'J64', 'demo', 'S', NULL, 'R', 1002, 'Running'), (65, 'J65', 'demo', 'S', NULL, 'R', 1002, 'Running');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORT_NAME, REPORT_TYPE, REPORTKIND, STATUS_CODE, STATUS_MESSAGE) VALUES
  (601, 60, 'a', 'TRAFFIC', 'X', 4, 'Done'), (602, 60, 'b', 'TRAFFIC', 'X', 6, 'Marked for delete'),
  (603, 60, 'c', 'TRAFFIC', 'X', 4, 'Download failed (no data)'), (604, 60, 'd', 'TRAFFIC', 'X', 4, 'DONE'),
  (611, 61, 'a', 'TRAFFIC', 'X', 4, 'Done'), (612, 61, 'b', 'TRAFFIC', 'X', 4, 'Download complete'),
  (621, 62, 'a', 'TRAFFIC', 'X', 4, 'Done'), (622, 62, 'b', 'TRAFFIC', 'X', 4, 'Marked for DELETE'),
  (641, 64, 'a', 'TRAFFIC', 'X', 5, 'Pending'), (642, 64, 'b', 'TRAFFIC', 'X', 6, 'Done'),
  (651, 65, 'a', 'TRAFFIC', 'X', 4, 'Done'), (652, 65, 'b', 'TRAFFIC', 'X', 4, 'Download queued');

-- Weight factor template rows of task 101: codes S, d and X, flags Y, n, y;
-- task 102 has a NULL header.
INSERT INTO EA_RG_TASKLIST_TMPLT_FLDS (TASK_ID, ORDINAL, FIELD_HEADER, FIELD_HEADER2, FIELD_AGGREGATOR,
                                       HAS_WEIGHT_FIELD) VALUES
  (101, 2, 'B', 'b', 'd', 'n'), (101, 1, 'A', 'a', 'S', 'Y'), (101, 3, 'C', 'c', 'X', 'y'),
  (102, 1, NULL, 'x', 'S', 'Y');
