-- Traffic tasks of graph and map output, after the task fixture: 701 a map
-- without graph, 702 a graph, 703 both, 704 neither (all in job 50).
INSERT INTO RG_TASKLIST (ID, JOBID, REPORT_NAME, REPORT_TYPE, REPORTKIND, GRAPHID, MAPID, STATUS_CODE,
                         STATUS_MESSAGE) VALUES
  (701, 50, 'Cell map', 'TRAFFIC', 'Z', NULL, 12, 4, 'Download complete'),
  (702, 50, 'Cell graph', 'TRAFFIC', 'G', 5, NULL, 4, 'Download complete'),
  (703, 50, 'Cell atlas', 'TRAFFIC', 'A', 5, 12, 4, 'Download complete'),
  (704, 50, 'Cell plain', 'TRAFFIC', 'Z', 0, NULL, 4, 'Download complete');
