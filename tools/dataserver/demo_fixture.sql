-- The demo world: the user demo (password "demo"), three jobs with traffic,
-- user-defined and configuration tasks in various states, a cancelled
-- schedule, a job with one raw data export, and their files in demo_spool/:
-- 101 a kind X report (its layout in an XML header), 102 a plain traffic
-- report with its layout block, too big for a workbook, 106 a report whose
-- block asks for raw data, 108 (job 7) a report sorted and highlighted by
-- its rate with one field hidden. Runs after schema.sql.
-- Tasks 101 and 107 (job 6, alone in its job) go to a mailed destination.
-- The report server has finished the reports to fetch (status Done, which a
-- download needs); their message says the download is pending until the
-- engine's last step writes "Done".

INSERT INTO DS_USERS (USER_NAME, PASSWORD) VALUES ('demo', 'demo'), ('system', '');

INSERT INTO PM_PRODUCT_INFO VALUES
  ('ProductName', 'Nerimo'), ('ProductFullName', 'Velquor Nerimo'), ('ProductRelease', '2.1'),
  ('ProductVersion', '2.1.0'), ('ProductType', 'Standard Install'), ('TimeSlices', '96'),
  ('BusyHourTimeSlices', '24'), ('MainAppIconFile', 'Nerimo.ico');

INSERT INTO VQ_SYSTEM_VARIABLE VALUES (1, 'EnableNHighAttempts'), (2, 'StartOfWeek'), (3, 'ClientCompatability');
INSERT INTO VQ_SYSTEM_VALUE VALUES (1, 'True'), (2, '1'), (3, '8.0');

-- Task 101's report is mailed with template 1 to two addresses.
INSERT INTO PM_EMAIL (EMAILID, SUBJECT, MESSAGE) VALUES
  (1, 'Daily traffic reports', 'The daily traffic reports are attached.');
INSERT INTO PM_EMAIL_ADDRESS (EMAILID, ADDRESSID, ADDRESS) VALUES
  (1, 1, 'noc@example.test'), (1, 2, 'planning@example.test');
INSERT INTO PM_DESTINATION (ID, NAME, TOEMAIL, EMAILID) VALUES
  (1, 'Operations desk', 'N', NULL), (5, 'Reports by mail', 'Y', 1);
INSERT INTO EA_REMOTE_SERVER VALUES (1, 'LOCAL');

INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (1, 'Daily traffic', 'demo', 'Every morning', '2024-03-04 06:00:00', 'R', 4, 'Job Group download done'),
  (2, 'Weekly user reports', 'demo', 'Mondays', '2024-03-04 07:00:00', 'S', 1002, 'Running'),
  (3, 'Configuration audit', 'demo', 'Once', '2024-03-01 22:00:00', 'R', 5, 'Job Group download failed'),
  (4, 'Cancelled schedule', 'demo', 'Never', '2024-02-28 12:00:00', NULL, 7, 'Schedule cancelled'),
  (5, 'Raw exports', 'demo', 'Every morning', '2024-03-04 06:00:00', 'R', 4, 'Job Group download done'),
  (6, 'Mailed reports', 'demo', 'Every morning', '2024-03-04 06:00:00', 'R', 4, 'Job Group download done'),
  (7, 'Cell quality', 'demo', 'Every morning', '2024-03-04 06:10:00', 'R', 4, 'Job Group download done');

INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME, "LIMIT") VALUES
  (1, 101, 1, 'job1/r101.lis', NULL),
  (2, 102, 1, 'job1/r102.lis', 'Y');
INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME) VALUES
  (3, NULL, 1, 'job1/job1.log'),
  (4, 201, 2, 'job2/r201.lis'),
  (5, NULL, 2, 'job2/job2.log'),
  (6, 301, 3, 'job3/r301.xml'),
  (7, NULL, 3, 'job3/job3.log'),
  (11, 106, 5, 'job5/r106.lis'),
  (12, NULL, 5, 'job5/job5.log'),
  (13, 107, 6, 'job6/r107.lis'),
  (14, NULL, 6, 'job6/job6.log'),
  (15, 108, 7, 'job7/r108.lis'),
  (16, NULL, 7, 'job7/job7.log');

INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REPORTSPECID,
                         REMOTESERVERID, DESTINATIONID, SPOOLFILEID, MACHINENAME, AUTOPURGE, PURGEINTERVAL,
                         RETRIEVEMODE, IS_SUSPENDED, TASK_STARTED, TASK_ENDED, STATUS_CODE, STATUS_MESSAGE)
VALUES
  (101, 1, 11, 'Cell traffic|busy hour', 'TRAFFIC', 'X', 5001, 1, 5, 1, 'PC17', 'N', '0', 'I', 'N',
   '2024-03-04 06:00:05', '2024-03-04 06:02:41', 4, 'Pending'),
  (102, 1, 12, 'Dropped calls', 'TRAFFIC', 'T', 5002, 1, 1, 2, NULL, 'Y', '7', 'I', 'N',
   '2024-03-04 06:00:05', '2024-03-04 06:03:10', 4, 'Pending'),
  (201, 2, 21, 'Top users', 'UDR', 'X', 5101, 1, NULL, 4, NULL, 'N', '0', 'M', 'N',
   '2024-03-04 07:00:02', '2024-03-04 07:04:55', 4, 'Download queued'),
  (202, 2, 22, 'Handover summary', 'UDR', 'X', 5102, 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   '2024-03-04 07:00:02', NULL, 1002, 'Running'),
  (203, 2, 23, 'Capacity outlook', 'UDR', 'X', NULL, 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   NULL, NULL, 1, 'Pending'),
  (301, 3, 31, 'Cell map', 'CONFIG MAP', 'G', 5201, 1, NULL, 6, NULL, 'N', '0', 'M', 'N',
   '2024-03-01 22:00:01', '2024-03-01 22:01:30', 4, 'Done'),
  (302, 3, 32, 'Entity list', 'CONFIG ENTITY', 'X', 5202, 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   '2024-03-01 22:00:01', '2024-03-01 22:00:44', 5, 'Failed: no data for the period'),
  (401, 4, 41, 'Never run', 'TRAFFIC', 'X', NULL, 1, NULL, NULL, NULL, 'N', '0', 'M', 'N',
   NULL, NULL, 7, 'Schedule cancelled'),
  (106, 5, 13, 'Cell counters', 'TRAFFIC', 'T', 5003, 1, 1, 11, 'PC17', 'N', '0', 'I', 'N',
   '2024-03-04 06:00:02', '2024-03-04 06:00:40', 4, 'Pending'),
  (107, 6, 14, 'Busy hour cells', 'TRAFFIC', 'X', 5004, 1, 5, 13, 'PC17', 'N', '0', 'I', 'N',
   '2024-03-04 06:00:03', '2024-03-04 06:01:12', 4, 'Pending'),
  (108, 7, 15, 'Drop rates', 'TRAFFIC', 'T', 5005, 1, 1, 15, 'PC17', 'N', '0', 'I', 'N',
   '2024-03-04 06:10:02', '2024-03-04 06:10:30', 4, 'Pending');

INSERT INTO TASK_STATUS (JOB_ID, TASK_ID, STATUS_CODE, STATUS_MESSAGE, STATUS_TIME) VALUES
  (1, 101, 4, 'Done', '2024-03-04 06:02:41'),
  (1, 102, 4, 'Done', '2024-03-04 06:03:10'),
  (5, 106, 4, 'Done', '2024-03-04 06:00:40'),
  (6, 107, 4, 'Done', '2024-03-04 06:01:12'),
  (7, 108, 4, 'Done', '2024-03-04 06:10:30'),
  (3, 302, 5, 'Failed: no data for the period', '2024-03-01 22:00:44'),
  (4, 401, 7, 'Schedule cancelled', '2024-02-28 11:59:00');

INSERT INTO DS_STORED_QUERIES VALUES
  ('task_status', 'SELECT TASK_ID, REPORT_NAME, STATUS_WORD FROM REPORT_STATUS_V ORDER BY TASK_ID');

-- A report group of two reports (the second with a channel-set plan and a
-- time scope), each of its own server group.
INSERT INTO EA_SERVER_GROUP (ID, NAME, INVALID_REASON) VALUES (1, 'All servers', NULL);
INSERT INTO JOB_GROUP (ID, NAME) VALUES (1, 'Daily traffic');
INSERT INTO PM_REPORT (ID, NAME, SERVERGROUPID, CHANSETPLANID, DTSCOPEID) VALUES
  (11, 'Cell traffic', 1, NULL, NULL), (12, 'Dropped calls', 1, 7, 3);
INSERT INTO JOB_GROUP_ITEM (GROUP_ID, DOCUMENT_ID) VALUES (1, 11), (1, 12);

INSERT INTO VQ_AVAILABLE_DATA VALUES
  ('2024-03-02 12:15:00'), ('2024-03-01 00:00:00'), ('2024-03-04 06:00:00');
INSERT INTO EA_MODULE VALUES (1, 'Traffic'), (2, 'Configuration audit');
INSERT INTO EA_MODULE_VERSION VALUES (1, 1, 'Traffic 1.0'), (1, 2, 'Traffic 2.1'), (2, 1, 'Audit 1.0');
