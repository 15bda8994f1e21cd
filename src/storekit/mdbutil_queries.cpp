/*
 * Sends SQL text and stored-procedure calls to the data server and turns the answers into plain
 * values. The value queries build on ExecuteQuery, which reports a failure to the user and returns
 * a null pointer, so they fall back to their defaults. ExecuteProcedure builds on ExecuteRequest,
 * which passes failures on to its caller. Both paths record a failure in the shared error object
 * before doing anything else with it. ProcedureCall stands apart: it collects arguments in a
 * request of its own and lets errors through untouched.
 */
#include "storekit/mdbutil_queries.hpp"

#include "askwire/cxml_procedure.hpp"
#include "askwire/cxml_query.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "storekit/cerror_object.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_literals.hpp"
#include "toolbase/cmouse_pointer_stack.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using noticedesk::GMsgHandler;
using runtime::Variant;

// Used by the Long and Date queries, which offer no timeout parameter; the String query passes on
// the one its caller gives.
constexpr int32_t kValueQueryTimeout = 60;

// Returns a reference to the thread's slot, not a copy, so that ExecuteRequest can fill it on
// first use and StatementQuery sees the same object.
std::shared_ptr<askwire::CXML_Query>& ThreadStatementQuery() {
  thread_local std::shared_ptr<askwire::CXML_Query> statement;
  return statement;
}

std::string QueryLine(std::string_view sSql) { return "\r\nQuery: " + std::string(sSql); }

// The first field of the current row, or Empty for no row or Null; the
// query is closed either way.
Variant FirstValue(askwire::CXML_Query& query) {
  Variant value;
  // The value is copied out before the recordset is closed, and the fields are not touched when
  // there is no row.
  if (!query.EOF_()) value = query.Fields()->Item(0)->Value();
  query.CloseRecset();
  // Turning Null into Empty lets the callers cover no row, Null and a failed query with the single
  // test IsEmpty.
  return value.IsNull() ? Variant() : value;
}

Variant QueryValue(std::string_view sQuery, std::string_view sHostName, int32_t nPortNumber,
                   std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  // Data is not required here, so an answer without rows leads to the caller's default instead of
  // an error box.
  const auto query = ExecuteQuery(sQuery, false, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  if (!query) return {};
  return FirstValue(*query);
}

// For example, "pkg.f" with "1,2" gives "SELECT pkg.f(1,2) FROM DUAL". The arguments go in as they
// are, so texts among them must already be SQL literals.
std::string FunctionQuery(std::string_view sProc, std::string_view sArgs) {
  return "SELECT " + std::string(sProc) + "(" + std::string(sArgs) + ")" + " FROM DUAL";
}

}  // namespace

std::shared_ptr<askwire::CXML_Query> ExecuteQuery(std::string_view sSql, bool fDataRequired,
                                                  std::string_view sHostName, int32_t nPortNumber,
                                                  std::string_view sUserName, std::string_view sPassword,
                                                  int32_t nTimeOut) {
  try {
    auto query = std::make_shared<askwire::CXML_Query>();
    query->Query(sSql, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
    if (query->EOF_() && fDataRequired) {
      query->CloseRecset();
      // This raise is caught by the handler below, so the caller gets the box and a null pointer,
      // not an exception. The query is closed first because nobody receives it afterwards.
      RaiseError(dbuNoDataError, "ExecuteQuery");
    }
    if (GMsgHandler.IsLoggingDiagnostic()) {
      GMsgHandler.LogDiagnostic("ExecuteQuery returned " + std::to_string(query->RowCount()) + " row(s)." +
                                QueryLine(sSql));
    }
    return query;
  } catch (const runtime::ComError& failure) {
    const std::shared_ptr<CErrorObject>& errorObject = DBUtilErrorObject();
    // The error object is shared by the thread's calls, so it has to take over this failure before
    // Text() is read for the box.
    errorObject->Reset(failure);
    toolbase::GUtility.PointerStack()->Reset();
    GMsgHandler.ShowMsgBox("Error ExecuteQuery:" + errorObject->Text(), noticedesk::msghCritical,
                           toolbase::GUtility.ProductName());
    // The box shows only the error text; the SQL that failed goes to the log.
    GMsgHandler.LogError("Query: " + std::string(sSql));
    return nullptr;
  }
}

void ExecuteRequest(std::string_view sSql, std::string_view sHostName, int32_t nPortNumber,
                    std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  try {
    std::shared_ptr<askwire::CXML_Query>& statement = ThreadStatementQuery();
    // Created on the thread's first request and reused by later ones, so StatementQuery gives the
    // object of the latest statement.
    if (!statement) statement = std::make_shared<askwire::CXML_Query>();
    statement->Execute(sSql, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
    if (GMsgHandler.IsLoggingDiagnostic()) GMsgHandler.LogDiagnostic("ExecuteRequest succeeded." + QueryLine(sSql));
  } catch (const runtime::ComError& failure) {
    const std::shared_ptr<CErrorObject>& errorObject = DBUtilErrorObject();
    errorObject->Reset(failure);
    // Logging has to come before Raise, which leaves the function. The text comes from the error
    // object, already filled with this failure.
    if (GMsgHandler.IsLoggingDiagnostic()) {
      GMsgHandler.LogDiagnostic("ExecuteRequest failed.\r\n" + errorObject->Text() + QueryLine(sSql));
    }
    errorObject->Raise();
  }
}

// Wraps the call in an anonymous PL/SQL block. DBArgs writes the values as SQL text, but sProc is
// inserted unchanged.
void ExecuteProcedure(std::string_view sProc, std::span<const Variant> vArgs) {
  ExecuteRequest("BEGIN " + std::string(sProc) + "(" + DBArgs(vArgs) + "); END;");
}

void ExecuteProcedure(std::string_view sProc, std::initializer_list<Variant> vArgs) {
  // The explicit span selects the other overload; passing vArgs itself would call this function
  // again. The list's values live until the call returns, so the span stays valid throughout.
  ExecuteProcedure(sProc, std::span<const Variant>(vArgs.begin(), vArgs.size()));
}

int32_t ExecuteQueryReturningLong(std::string_view sQuery, int32_t iDefault) {
  const Variant value = QueryValue(sQuery, {}, 0, {}, {}, kValueQueryTimeout);
  // The default is chosen before any conversion: with iDefault 7, no row gives 7, while a stored 0
  // gives 0. CLng runs outside ExecuteQuery's handler, so a conversion error reaches the caller
  // without a box.
  return value.IsEmpty() ? iDefault : runtime::CLng(value);
}

std::string ExecuteQueryReturningString(std::string_view sQuery, std::string_view sDefault,
                                        std::string_view sHostName, int32_t nPortNumber,
                                        std::string_view sUserName, std::string_view sPassword, int32_t nTimeOut) {
  const Variant value = QueryValue(sQuery, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  return value.IsEmpty() ? std::string(sDefault) : runtime::CStr(value);
}

runtime::Date ExecuteQueryReturningDate(std::string_view sQuery, runtime::Date dateDefault) {
  const Variant value = QueryValue(sQuery, {}, 0, {}, {}, kValueQueryTimeout);
  return value.IsEmpty() ? dateDefault : runtime::CDate(value);
}

// The default is 0, so a result of 0 may also mean Null or a failed query. Callers that must tell
// these apart need ExecuteQueryReturningLong with a default the function cannot return.
int32_t ExecuteFunctionReturningLong(std::string_view sProc, std::string_view sArgs) {
  return ExecuteQueryReturningLong(FunctionQuery(sProc, sArgs), 0);
}

std::string ExecuteFunctionReturningString(std::string_view sProc, std::string_view sArgs,
                                           std::string_view sHostName, int32_t nPortNumber,
                                           std::string_view sUserName, std::string_view sPassword,
                                           int32_t nTimeOut) {
  return ExecuteQueryReturningString(FunctionQuery(sProc, sArgs), {}, sHostName, nPortNumber, sUserName, sPassword,
                                     nTimeOut);
}

// Creates nothing. A reference taken before the thread's first ExecuteRequest is null at first and
// shows the object once that call has made it.
const std::shared_ptr<askwire::CXML_Query>& StatementQuery() { return ThreadStatementQuery(); }

// -- The stored-procedure call pattern ----------------------------------------

ProcedureCall::ProcedureCall() : request_(std::make_shared<askwire::CXML_Procedure>()) {}

ProcedureCall& ProcedureCall::Start(std::string_view sName, bool fFunction) {
  request_->Name(sName);
  // Arguments carry no names, so their order decides their meaning, and the return slot has to be
  // added before the others. Start("pkg.f", true).Integer(5) puts the slot at 0 and "5" at 1.
  if (fFunction) request_->AddArgument("", "integer", "", false);
  return *this;
}

ProcedureCall& ProcedureCall::Integer(int32_t value) {
  request_->AddArgument(std::to_string(value), "integer", "", false);
  return *this;
}

// The text is passed as a typed argument and not as part of an SQL string, so it takes no quoting
// by DBStr.
ProcedureCall& ProcedureCall::String(std::string_view value) {
  request_->AddArgument(value, "string", "", false);
  return *this;
}

// There is no handler here, so a failure is neither logged nor stored in the shared error object
// by this call.
void ProcedureCall::Execute() { request_->Execute(); }

// Meaningful only after Start with fFunction set and a finished Execute. For a plain procedure,
// position 0 holds its first ordinary argument.
int32_t ProcedureCall::ReturnedNumber() const { return CVInt(request_->ArgValue(0), 0); }

// The request is not consulted: the caller supplies the call as text and must keep it in step with
// the arguments actually added. The early return avoids building the message when it would not be
// logged.
void ProcedureCall::LogCall(std::string_view sCaption, std::string_view sCallText) {
  if (!GMsgHandler.IsLoggingDiagnostic()) return;
  GMsgHandler.LogDiagnostic(std::string(sCaption) + "\r\nQuery: BEGIN " + std::string(sCallText) + " ; END;");
}

void LogFunctionReturned(int32_t value) { GMsgHandler.LogDiagnostic("Function returned: " + std::to_string(value)); }

}  // namespace storekit::MDBUtil
