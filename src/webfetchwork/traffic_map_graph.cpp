/*
 * Looks up a task's graph and map ids, reads its saved report whole and hands both, with the
 * connection's profile, to the output server's DoOutput by name. The steps run in one fixed order
 * inside a single try: id check, query, file read, output server, call. A step that raises
 * therefore keeps the later ones from running. The helpers raise for an unset object or an
 * unopened file, and the one catch turns any exception into a report and the fixed failure text.
 */
#include "webfetchwork/traffic_map_graph.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/variant.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace {

constexpr const char* kFailed = "MapGraph function failed";

// Message and path are joined with nothing between them, so each message passed in ends with its
// own blank.
void Note(std::string_view message, std::string_view reportPath, int32_t severity) {
  WriteLog(std::string(32, ' ') + std::string(message) + std::string(reportPath), "Fetchwork", "CTraffic",
           "DoMapGraph", severity);
}

// Reads the current row, so the caller checks RowCount first. Null and Empty become 0, which
// DoMapGraph takes as no graph or no map.
int32_t IdOrZero(const askwire::CXML_Query& answer, const char* column) {
  const runtime::Variant& value = answer.Fields()->Item(column)->Value();
  return value.IsNull() || value.IsEmpty() ? 0 : runtime::CLng(value);
}

// Binary mode keeps the bytes as saved, CR LF included. A file that cannot be opened for whatever
// reason is raised as errFileNotFound.
std::string ReadWholeFile(std::string_view reportPath) {
  std::ifstream in(runtime::LocalPath(reportPath), std::ios::binary);
  if (!in) {
    throw runtime::ComError(runtime::errFileNotFound, "DoMapGraph",
                            std::string(runtime::PlatformErrorText(runtime::errFileNotFound)));
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Raises errObjectNotSet for a null pointer. The reference returned holds no ownership, and the
// pointer passed in may be a temporary, so something else must keep the object alive while it is
// used.
template <class T>
T& Required(const std::shared_ptr<T>& object) {
  if (!object) runtime::RaisePlatformError(runtime::errObjectNotSet, "DoMapGraph");
  return *object;
}

}  // namespace

std::string DoMapGraph(ITaskType& task, std::string_view reportPath) {
  try {
    Note("*Begin MapGraph processing. ", reportPath, msghSeverityDiagnostic);
    const CTask& record = Required(task.Task());
    // The id is pasted into the SQL text.
    const std::string taskId = WholeNumberId(record.TaskId());
    int32_t graphId = 0;
    int32_t mapId = 0;
    const auto answer = OpenRecordset("Select GraphId, MapId from rg_tasklist where id = " + taskId);
    // A task without a row is no error: both ids stay 0 and DoOutput is still called, with flags
    // 0.
    if (answer->RowCount() > 0) {
      graphId = IdOrZero(*answer, "GraphId");
      mapId = IdOrZero(*answer, "MapID");
    }
    // Graph adds 2 and map adds 4: ids 5 and 12 give 6, ids 0 and 12 give 4. Zero or negative ids
    // add nothing.
    int32_t flags = graphId > 0 ? 2 : 0;
    if (mapId > 0) flags += 4;
    std::string reportText = ReadWholeFile(reportPath);

    // Without an output server the result is still success, but no success line is logged.
    const auto server = Required(task.Main()).GetOutputServer();
    if (server) {
      const auto& group = task.EnterpriseInfo();
      // The group's own GUID goes out only when a group is set and the task is marked enterprise;
      // otherwise each call gets a fresh one.
      const std::string groupGuid =
          group && task.IsEnterprise() ? group->GUID : toolbase::GUtility.CreateGUIDString();
      const storekit::CConnection& connection = Required(record.Connection());
      const toolbase::CProfile& profile = Required(connection.Profile());
      // DoOutput takes these by position, so their order is part of the call and must change on
      // both sides together.
      std::vector<runtime::Variant> args{flags,
                                         profile.RemoteHost(),
                                         profile.RemotePort(),
                                         profile.uId(),
                                         profile.PWD(),
                                         runtime::Variant(connection.DestPath()),
                                         profile.ConnectionTimeout(),
                                         profile.ReceiveTimeout(),
                                         profile.SendTimeout(),
                                         graphId,
                                         mapId,
                                         std::move(reportText),
                                         record.ReportName(),
                                         record.TaskId(),
                                         record.JobId(),
                                         groupGuid};
      runtime::CallByName(server, "DoOutput", args);
      Note("*Success: Map processing. ", reportPath, msghSeverityInformation);
    }
    return {};
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CTraffic", "DoMapGraph", "");
    return kFailed;
  }
}

}  // namespace webfetchwork
