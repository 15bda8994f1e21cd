-- Study tasks of the QUD task type's tests, after the demo fixture: one job
-- per task (91 to 96 with tasks 911 to 961), each task's superfile
-- "qud/s<task>.sup" in the test's spool folder. Task 921 was requested from
-- another machine; 961 names no superfile.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (91, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running'),
  (92, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running'),
  (93, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running'),
  (94, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running'),
  (95, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running'),
  (96, 'Studies', 'demo', 'Once', NULL, 'R', 1002, 'Running');
INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (911, 911, 91, 'qud/s911.sup'), (921, 921, 92, 'qud/s921.sup'), (931, 931, 93, 'qud/s931.sup'),
  (941, 941, 94, 'qud/s941.sup'), (951, 951, 95, 'qud/s951.sup');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORT_NAME, REPORT_TYPE, REPORTKIND, SPOOLFILEID, MACHINENAME, AUTOPURGE,
                         PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES
  (911, 91, 'Hom study', 'hom Study', 'S', 911, 'machine', 'N', '0', 1, 'Pending'),
  (921, 92, 'Plm study', 'plm Study', 'S', 921, 'PC9', 'N', '0', 1, 'Pending'),
  (931, 93, 'Rf study', 'rf call trace Study', 'S', 931, 'machine', 'N', '0', 1, 'Pending'),
  (941, 94, 'Vcsa study', 'vcsa Study', 'S', 941, 'machine', 'N', '0', 1, 'Pending'),
  (951, 95, 'Hom study 2', 'HOM STUDY', 'S', 951, 'machine', 'N', '0', 1, 'Pending'),
  (961, 96, 'No superfile', 'hom Study', 'S', NULL, 'machine', 'N', '0', 1, 'Pending');
