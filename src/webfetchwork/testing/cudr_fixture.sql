-- User-defined report tasks of the CUdr tests, after the demo fixture; their
-- spool files are in udr_spool/. Job 70: two reports saved in C:\Out, the
-- second requested from another machine; job 71: a report holding only its
-- block, a raw data view, raw data asked by the block, output types 2 and 3,
-- a task whose status word is "Failed";
-- job 72: a report whose spool file is missing; job 73: one whose spool is
-- a zip (the reader's deep.xlsx) with a control block after it.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (70, 'User reports', 'demo', 'Weekly', '2024-05-06 08:00:00', 'R', 1002, 'Running'),
  (71, 'User outputs', 'demo', 'Weekly', '2024-05-06 08:00:00', 'R', 1002, 'Running'),
  (72, 'User missing', 'demo', 'Weekly', '2024-05-06 08:00:00', 'R', 1002, 'Running'),
  (73, 'User zipped', 'demo', 'Weekly', '2024-05-06 08:00:00', 'R', 1002, 'Running');

INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (701, 701, 70, 'users.lis'), (702, 702, 70, 'users2.lis'), (703, 703, 71, 'onlyblock.lis'),
  (705, 705, 71, 'raw.lis'), (709, 721, 72, 'missing.lis'), (710, 731, 73, 'zipped.lis');

INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, SPOOLFILEID, MACHINENAME,
                         AUTOPURGE, PURGEINTERVAL, RETRIEVEMODE, IS_SUSPENDED, STATUS_CODE, STATUS_MESSAGE) VALUES
  (701, 70, 21, 'Users', 'UDR', 'T', 701, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (702, 70, 22, 'Users second', 'UDR', 'T', 702, 'other', 'N', '0', 'M', 'N', 1, 'Pending'),
  (703, 71, 23, 'Only block', 'UDR', 'T', 703, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (704, 71, 21, 'Users view', 'UDR', 'T', 701, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (705, 71, 24, 'Users raw', 'UDR', 'T', 705, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (706, 71, 22, 'Users log', 'UDR', 'T', 702, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (707, 71, 22, 'Users map', 'UDR', 'T', 702, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (708, 71, 22, 'Users again', 'UDR', 'T', 702, 'machine', 'N', '0', 'M', 'N', 5, 'Download failed'),
  (721, 72, 25, 'Users missing', 'UDR', 'T', 709, 'machine', 'N', '0', 'M', 'N', 1, 'Pending'),
  (731, 73, 22, 'Zipped spool', 'UDR', 'T', 710, 'machine', 'N', '0', 'M', 'N', 1, 'Pending');
