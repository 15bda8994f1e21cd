-- Rows of the request tests (downloads, logs, enterprise groups, job and
-- task operations), after the demo and task fixtures. enterprise_fixture.sql
-- turns the same world into an enterprise server's.

-- Mail is set up (the schema has PM_EMAIL). Task 101 keeps a destination
-- that does not mail.
INSERT INTO PM_DESTINATION (ID, NAME, TOEMAIL) VALUES (2, 'Mail desk', 'Y');
UPDATE RG_TASKLIST SET DESTINATIONID = 1 WHERE ID = 101;
INSERT INTO EA_REMOTE_SERVER VALUES (2, 'NORTH');

-- Job 1 of the demo (101 and 102 done, reports 11 and 12 on server 1) gets
-- 103 and 105 of report 11 on server 2, mailed, and 104 of report 12, failed.
INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (21, 103, 1, 'job1/r103.lis'), (22, 105, 1, 'job1/r105.lis');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, DESTINATIONID,
                         SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES
  (103, 1, 11, 'Cell traffic north', 'TRAFFIC', 'X', 2, 2, 21, 'N', '0', 4, 'Done'),
  (104, 1, 12, 'Dropped calls north', 'TRAFFIC', 'X', 2, 2, NULL, 'N', '0', 5, 'Failed'),
  (105, 1, 11, 'Cell traffic north 2', 'TRAFFIC', 'X', 2, 2, 22, 'N', '0', 4, 'Done');

-- Job 10: single tasks and their logs. 12 done, 13 failed, 14 an aggregator
-- without files, 15 an aggregator and 16 a soft alarm with logs of their
-- own, 17 of kind Z, 18 "traffic" and 19 "Traffic" each with a spool file
-- and a log of its own, 20 scheduled, 21 and 22 exports with and without a
-- log of their own; the job's log is job10/job10.log.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, DLGROUPBY, STATUS_CODE, STATUS_MESSAGE) VALUES
  (10, 'Singles', 'demo', 'Daily', 'R', 4, 'Done'),
  (11, 'Partly failed', 'demo', 'Daily', 'R', 5, 'Failed'),
  (12, 'All failed', 'demo', 'Daily', 'R', 5, 'Failed'),
  (13, 'Nothing to fetch', 'demo', 'Daily', 'R', 4, 'Done'),
  (14, 'Not mine', 'other', 'Daily', 'R', 4, 'Done'),
  (15, 'Purge alone', 'demo', 'Daily', 'R', 4, 'Done'),
  (16, 'Purge busy', 'demo', 'Daily', 'R', 4, 'Done'),
  (17, 'Purge now', 'demo', 'Daily', 'R', 4, 'Done');
INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (30, 12, 10, 'job10/r12.lis'), (31, 13, 10, 'job10/r13.lis'), (32, 15, 10, 'job10/r15.log'),
  (33, 16, 10, 'job10/r16.log'), (34, 17, 10, 'job10/r17.xml'), (35, 18, 10, 'job10/r18.lis'),
  (36, 18, 10, 'job10/r18.log'), (37, 19, 10, 'job10/r19.lis'), (38, 19, 10, 'job10/r19.log'),
  (39, 21, 10, 'job10/r21.log'), (40, NULL, 10, 'job10/job10.log'),
  (41, 111, 11, 'job11/r111.lis'), (42, 112, 11, 'job11/r112.lis'), (43, 113, 11, 'job11/r113.lis'),
  (44, NULL, 11, 'job11/job11.log'), (45, 121, 12, 'job12/r121.lis'), (46, NULL, 12, 'job12/job12.log'),
  (47, 141, 14, 'job14/r141.lis');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, DESTINATIONID,
                         SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES
  (12, 10, 1, 'Twelve', 'TRAFFIC', 'X', 1, 2, 30, 'N', '0', 4, 'Done'),
  (13, 10, 2, 'Thirteen', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 5, 'Failed'),
  (14, 10, 3, 'Fourteen', 'Aggregator', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
  (15, 10, 4, 'Fifteen', 'AGGREGATOR', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
  (16, 10, 5, 'Sixteen', 'Soft Alarm', 'X', 1, 2, NULL, 'N', '0', 5, 'Failed'),
  (17, 10, 6, 'Seventeen', 'TRAFFIC', 'Z', 1, 2, 34, 'N', '0', 4, 'Done'),
  (18, 10, 7, 'Eighteen', 'traffic', 'X', 1, 2, 35, 'N', '0', 4, 'Done'),
  (19, 10, 8, 'Nineteen', 'Traffic', 'X', 1, 2, 37, 'N', '0', 4, 'Done'),
  (20, 10, 9, 'Twenty', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 0, 'Scheduled'),
  (21, 10, 10, 'Export', 'EA  Export', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
  (22, 10, 10, 'Export 2', 'ea  export', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
-- Job 11 failed with three finished tasks, job 12 failed without one, job 13
-- done without a spool file, job 14 another user's.
  (111, 11, 1, 'a', 'TRAFFIC', 'X', 1, 2, 41, 'N', '0', 4, 'Done'),
  (112, 11, 2, 'b', 'TRAFFIC', 'X', 1, 2, 42, 'N', '0', 4, 'Done'),
  (113, 11, 3, 'c', 'TRAFFIC', 'X', 1, 1, 43, 'N', '0', 4, 'Done'),
  (114, 11, 4, 'd', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 5, 'Failed'),
  (121, 12, 121, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 5, 'Failed'),
  (131, 13, 1, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
  (141, 14, 1, 'a', 'TRAFFIC', 'X', 1, 2, 47, 'N', '0', 4, 'Done'),
-- Purge settings: 151 alone in its job after 7 days, 161 beside 162 and
-- 163 (no number), 171 at once.
  (151, 15, 1, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'Y', '7', 4, 'Done'),
  (161, 16, 1, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'Y', '7', 4, 'Done'),
  (162, 16, 1, 'b', 'TRAFFIC', 'X', 1, 2, NULL, 'Y', '7', 4, 'Done'),
  (163, 16, 1, 'c', 'TRAFFIC', 'X', 1, 2, NULL, 'Y', 'abc', 4, 'Done'),
  (171, 17, 1, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'Y', '0', 4, 'Done');

-- Enterprise grouping: job 71 groups by "s", 72 by nothing, 73 by "X"; in
-- job 74 (by report) the third task's remote server has no row.
INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, DLGROUPBY, STATUS_CODE, STATUS_MESSAGE) VALUES
  (71, 'By server', 'demo', 'Daily', 's', 4, 'Done'),
  (72, 'No grouping', 'demo', 'Daily', NULL, 4, 'Done'),
  (73, 'Bad grouping', 'demo', 'Daily', 'X', 4, 'Done'),
  (74, 'Lost server', 'demo', 'Daily', 'R', 4, 'Done');
INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (71, 711, 71, 'job71/r711.lis'), (72, 712, 71, 'job71/r712.lis'), (73, 713, 71, 'job71/r713.lis'),
  (74, 721, 72, 'job72/r721.lis'), (75, 731, 73, 'job73/r731.lis');
INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REMOTESERVERID, DESTINATIONID,
                         SPOOLFILEID, AUTOPURGE, PURGEINTERVAL, STATUS_CODE, STATUS_MESSAGE) VALUES
  (711, 71, 71, 'a', 'TRAFFIC', 'X', 1, 2, 71, 'N', '0', 4, 'Done'),
  (712, 71, 72, 'b', 'TRAFFIC', 'X', 1, 2, 72, 'N', '0', 4, 'Done'),
  (713, 71, 71, 'c', 'TRAFFIC', 'X', 2, 2, 73, 'N', '0', 4, 'Done'),
  (721, 72, 72, 'a', 'TRAFFIC', 'X', 1, 2, 74, 'N', '0', 4, 'Done'),
  (731, 73, 73, 'a', 'TRAFFIC', 'X', 1, 2, 75, 'N', '0', 4, 'Done'),
  (741, 74, 74, 'a', 'TRAFFIC', 'X', 1, 2, NULL, 'N', '0', 4, 'Done'),
  (742, 74, 74, 'b', 'TRAFFIC', 'X', 2, 2, NULL, 'N', '0', 4, 'Done'),
  (743, 74, 74, 'c', 'TRAFFIC', 'X', NULL, 2, NULL, 'N', '0', 4, 'Done');
