-- Traffic tasks of the traffic task type's tests, after the demo fixture;
-- their spool files are in traffic_spool/. Job 80: two plain reports saved
-- in C:\Out; job 81: one report from three servers (an enterprise group by
-- server); job 82: a report too big for a workbook, one holding only its
-- block, raw data, a graph (no graph id, map 12), a kind-X report, one
-- whose spool has no report header, a failed task, a too-big report whose
-- block names a file longer than a file name can be, one whose report name
-- holds a line break, and two whose blocks leave the file name empty and
-- whose report names (300 bytes of ASCII, 84 CJK characters) are longer
-- than a file name can be; job 83: one whose spool is a zip (the reader's deep.xlsx) with a
-- control block after it.
INSERT INTO EA_REMOTE_SERVER VALUES (2, 'North'), (3, 'South'), (4, 'East');

INSERT INTO RG_JOBLIST (ID, REPORTGROUPNAME, OWNER, SCHEDULE_NAME, JOB_SCHEDULED_START, DLGROUPBY,
                        STATUS_CODE, STATUS_MESSAGE) VALUES
  (80, 'Cell reports', 'demo', 'Hourly', '2024-05-06 08:00:00', 'R', 1002, 'Running'),
  (81, 'Traffic group', 'demo', 'Hourly', '2024-05-06 08:00:00', 'S', 1002, 'Running'),
  (82, 'Other outputs', 'demo', 'Hourly', '2024-05-06 08:00:00', 'R', 1002, 'Running'),
  (83, 'Zipped outputs', 'demo', 'Hourly', '2024-05-06 08:00:00', 'R', 1002, 'Running');

INSERT INTO TASK_FILENAME (ID, TASKID, JOBID, FILENAME, "LIMIT") VALUES
  (80, 801, 80, 'cells.lis', NULL), (81, 802, 80, 'cells2.lis', NULL),
  (82, 811, 81, 'north.lis', NULL), (83, 812, 81, 'south.lis', NULL), (84, 813, 81, 'east.lis', NULL),
  (85, 821, 82, 'big.lis', 'Y'), (86, 822, 82, 'onlyblock.lis', NULL), (87, 823, 82, 'raw.lis', NULL),
  (88, 824, 82, 'graph.lis', NULL), (89, 825, 82, 'kindx.lis', NULL),
  (90, 826, 82, 'cells2.lis', NULL), (91, 827, 82, 'cells2.lis', NULL),
  (92, 828, 82, 'bigname.lis', 'Y'), (93, 829, 82, 'cells.lis', NULL),
  (95, 832, 82, 'noname.lis', NULL), (96, 833, 82, 'noname.lis', NULL),
  (94, 831, 83, 'zipped.lis', NULL);

INSERT INTO RG_TASKLIST (ID, JOBID, REPORTID, REPORT_NAME, REPORT_TYPE, REPORTKIND, REPORTSPECID,
                         REMOTESERVERID, DESTINATIONID, SPOOLFILEID, GRAPHID, MAPID, MACHINENAME, AUTOPURGE,
                         PURGEINTERVAL, RETRIEVEMODE, IS_SUSPENDED, TASK_STARTED, TASK_ENDED, STATUS_CODE,
                         STATUS_MESSAGE) VALUES
  (801, 80, 11, 'Cells', 'TRAFFIC', 'T', NULL, 1, NULL, 80, NULL, NULL, 'machine', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (802, 80, 12, 'Cells second', 'TRAFFIC', 'T', NULL, 1, NULL, 81, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (811, 81, 11, 'Cells', 'TRAFFIC', 'T', NULL, 2, NULL, 82, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (812, 81, 11, 'Cells', 'TRAFFIC', 'T', NULL, 3, NULL, 83, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (813, 81, 11, 'Cells', 'TRAFFIC', 'T', NULL, 4, NULL, 84, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (821, 82, 13, 'Big cells', 'TRAFFIC', 'T', NULL, 1, NULL, 85, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (822, 82, 14, 'Only block', 'TRAFFIC', 'T', NULL, 1, NULL, 86, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (823, 82, 15, 'Raw cells', 'TRAFFIC', 'T', NULL, 1, NULL, 87, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (824, 82, 16, 'Cell graph', 'TRAFFIC', 'G', NULL, 1, NULL, 88, NULL, 12, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (825, 82, 17, 'Cell traffic', 'TRAFFIC', 'X', NULL, 1, NULL, 89, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (826, 82, 18, 'No header', 'TRAFFIC', 'X', NULL, 1, NULL, 90, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (827, 82, 12, 'Cells again', 'TRAFFIC', 'T', NULL, 1, NULL, 91, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 5, 'Failed'),
  (828, 82, 13, 'Long name', 'TRAFFIC', 'T', NULL, 1, NULL, 92, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (829, 82, 11, 'Two' || char(13) || char(10) || 'lines', 'TRAFFIC', 'T', NULL, 1, NULL, 93, NULL, NULL, 'other', 'N',
   '0', 'M', 'N', '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (832, 82, 11,
   'Busy hour traffic per cell and day Busy hour traffic per cell and day Busy ' ||
   'hour traffic per cell and day Busy hour traffic per cell and day Busy hour ' ||
   'traffic per cell and day Busy hour traffic per cell and day Busy hour traff' ||
   'ic per cell and day Busy hour traffic per cell and day Busy hour traffic pe',
   'TRAFFIC', 'T', NULL, 1, NULL, 95, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (833, 82, 11, '基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局別通話量日報基地局',
   'TRAFFIC', 'T', NULL, 1, NULL, 96, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done'),
  (831, 83, 12, 'Zipped spool', 'TRAFFIC', 'T', NULL, 1, NULL, 94, NULL, NULL, 'other', 'N', '0', 'M', 'N',
   '2024-05-06 08:00:05', '2024-05-06 08:01:00', 4, 'Done');
