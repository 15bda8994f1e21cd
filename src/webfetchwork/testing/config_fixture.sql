-- Configuration tasks of job 47, after the demo fixture, each with its
-- superfile in the spool folder's "cfg" folder (written by the tests):
-- 4711 CONFIG ENTITY, 4712 CONFIG MAP (as the server writes it), 4713 CONFIG
-- SCENARIO whose status word is "Failed", 4714 CONFIG ENTITY marked too big
-- for a workbook, 4715 CONFIG ENTITY without superfile.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (47, 'Configuration', 'demo', 'Daily', '2024-05-06 08:00:00', 'R', 1002, 'Running');

INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME, "LIMIT") VALUES
  (4711, 4711, 47, 'cfg/super4711.txt', 'N'), (4712, 4712, 47, 'cfg/super4712.txt', 'N'),
  (4713, 4713, 47, 'cfg/super4713.txt', 'N'), (4714, 4714, 47, 'cfg/super4714.txt', 'Y');

INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, SPOOLFILEID, MACHINENAME,
                         AUTOPURGE, PURGEINTERVAL, RETRIEVEMODE, IS_SUSPENDED, STATUS_CODE, STATUS_MESSAGE) VALUES
  (4711, 47, 21, 'Cell config', 'CONFIG ENTITY', 'X', 4711, NULL, 'N', '0', 'I', 'N', 2, 'Active'),
  (4712, 47, 22, 'Cell map', 'CONFIG MAP', 'X', 4712, NULL, 'N', '0', 'I', 'N', 2, 'Active'),
  (4713, 47, 23, 'Scenario', 'CONFIG SCENARIO', 'X', 4713, NULL, 'N', '0', 'I', 'N', 5, 'Failed'),
  (4714, 47, 24, 'Too big', 'CONFIG ENTITY', 'X', 4714, NULL, 'N', '0', 'I', 'N', 2, 'Active'),
  (4715, 47, 25, 'No super', 'CONFIG ENTITY', 'X', NULL, NULL, 'N', '0', 'I', 'N', 2, 'Active');
