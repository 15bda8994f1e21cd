// The server's stored procedures and packaged functions, written in C++ over
// the session's database, each with its effects on the tables:
//
//   STATUS.UPDATE_STATUS(job_id, task_id, status_code, message)
//   RG_TERMINATE_TASKLIST([i_delete])   deletes (1, the default) or stops (0)
//                                       the tasks listed in RG_TASKLIST_TMP
//   RG_SETJOBPURGETIME(JobID, Offset), RG_SETTASKPURGETIME(TaskID, Offset)
//   EA_CLIENT.RERUN_FAILED_TASKS(job_id, task_id)
//   VQ_QUERY.NEW_QUERY(p_name, p_query_id OUT), SET_QUERY(p_query_id),
//   ADD_QUERY_TEXT(p_text), CLEAR_QUERY(p_query_id), DELETE_QUERY(p_query_id),
//   COPY_QUERY(p_query_id, p_name, p_new_id OUT)
//                                       stored queries as numbered text rows
//                                       (VQQ_QUERY, VQQ_QUERY_TEXT); the
//                                       current query belongs to the connection
//   VQ_QUERY.CREATEFQUERY(p_query_id, p_filter_id IN OUT),
//   COPYNFQUERY(p_query_id, p_filter_id)
//                                       a stored query copied to a new one, or
//                                       over another
//   EA_CLIENT.ADD_COMMON_ENTITY(name, parent) RETURN NUMBER,
//   REPARENT_COMMON_ENTITY(entity, parent), REMOVE_COMMON_ENTITY(entity),
//   ENTITY_HAS_EQUIV(entity) RETURN NUMBER,
//   ISSERVERGROUPDOCUMENTVALID(id, a, b, c) RETURN VARCHAR2,
//   EA_DD.EA_ADD_ENTITY_EQV(version, common_name, label)
//                                       common entities and their
//                                       equivalences; changes stamp ENTITY
//   EA_EXP.EXPORT_REQUIRED(group, server, user, time) RETURN NUMBER,
//   CLEAR_EXP_REQUIRED(user, time)      export marks
//   EA_FINDORCREATEUSER(p_user, p_pwd, p_create IN OUT)
//   CHECK_SMTP_VAL(p_message OUT) RETURN NUMBER
//   LENGTHYREPORT.REASON(report, unused), LENGTHYREPORTS(group) RETURN VARCHAR2
//   EA_LAST_ENTITY_UPDATE(), LAST_FIELD_UPDATE() RETURN DATE
//
// Dates travel as "YYYY-MM-DD HH:MM:SS". Functions are also callable in SQL
// ("SELECT pkg.f(args) FROM DUAL").
//
// A failure is a DbError; application errors carry 20001 to 20999.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataserver {

class Database;

// An argument as the requests carry it: text, or NULL.
using ArgValue = std::optional<std::string>;

struct ParameterDef {
  std::string name;
  std::string dataType;  // "NUMBER", "VARCHAR2"
  bool out = false;
  std::optional<std::string> defaultValue;  // set for an optional IN parameter
};

struct ProcedureDef {
  std::string package;  // "" for a standalone procedure
  std::string name;
  std::optional<std::string> returns;  // the data type of a function's result
  std::vector<ParameterDef> parameters;
  // For a function, args[0] is the result; the parameters follow.
  std::function<void(Database&, std::vector<ArgValue>&)> body;
};

const std::vector<ProcedureDef>& Procedures();

// Calls "pkg.name" or "name" (without regard to case) and returns what it
// called. `withResultSlot`: the caller put a slot for a function's result
// first, as PROCEDURE requests do; a BEGIN block calls procedures only.
// Missing trailing arguments are added to `args`: optional ones with their
// defaults, OUT ones with the values the call gives them. The call changes
// all or nothing.
const ProcedureDef& CallProcedure(Database& db, std::string_view name, std::vector<ArgValue>& args,
                                  bool withResultSlot);
// A function called inside a SQL statement: `args` holds the result slot
// and the arguments given; the body runs within the statement.
void CallInSql(Database& db, const ProcedureDef& function, std::vector<ArgValue>& args);

}  // namespace dataserver
