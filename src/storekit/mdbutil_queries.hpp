// Every SQL text of the database utilities reaches the data server through
// these routines, with one way of logging and one way of failing:
//
//   if (auto q = MDBUtil::ExecuteQuery("SELECT ID FROM PM_DESTINATION")) {   // Nothing after a failure
//     for (; !q->EOF_(); q->MoveNext()) Use(q->Fields()->Item(0)->Value());
//     q->CloseRecset();
//   }
//   MDBUtil::ExecuteProcedure("status.update_status", {1, 101, 5, "Done"});   // raises on failure
//
// ExecuteQuery never raises: after a failure it shows the box "Error
// ExecuteQuery:" with the error object's text (titled with the product name),
// logs "Query: " and the SQL as an error line, and returns Nothing; the value
// queries turn that Nothing into their default. ExecuteRequest and
// ExecuteProcedure raise the failure again unchanged. Both keep the failure
// in the thread's shared error object. With diagnostic logging on, each
// success is logged with its SQL.
//
// A host name sends the request to that data server through the process's
// connection (the remote attributes of CXML_Query); an empty one uses the
// process's own server.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace askwire {
class CXML_Procedure;
class CXML_Query;
}  // namespace askwire

namespace storekit::MDBUtil {

// A new query object holding the answer, open (at EOF for no rows); with
// fDataRequired an answer without rows is a failure (DBUtil error 6).
std::shared_ptr<askwire::CXML_Query> ExecuteQuery(std::string_view sSql, bool fDataRequired = false,
                                                  std::string_view sHostName = {}, int32_t nPortNumber = 0,
                                                  std::string_view sUserName = {}, std::string_view sPassword = {},
                                                  int32_t nTimeOut = 60);
// Runs a statement on the thread's one statement query object.
void ExecuteRequest(std::string_view sSql, std::string_view sHostName = {}, int32_t nPortNumber = 0,
                    std::string_view sUserName = {}, std::string_view sPassword = {}, int32_t nTimeOut = 0);
// "BEGIN " sProc "(" DBArgs(vArgs) "); END;" through ExecuteRequest.
void ExecuteProcedure(std::string_view sProc, std::span<const runtime::Variant> vArgs);
void ExecuteProcedure(std::string_view sProc, std::initializer_list<runtime::Variant> vArgs);

// The first field of the first row converted, or the default for no query
// object, no row or Null; a value that does not convert raises (13).
int32_t ExecuteQueryReturningLong(std::string_view sQuery, int32_t iDefault = 0);
std::string ExecuteQueryReturningString(std::string_view sQuery, std::string_view sDefault = {},
                                        std::string_view sHostName = {}, int32_t nPortNumber = 0,
                                        std::string_view sUserName = {}, std::string_view sPassword = {},
                                        int32_t nTimeOut = 0);
runtime::Date ExecuteQueryReturningDate(std::string_view sQuery, runtime::Date dateDefault = {});
// "SELECT " sProc "(" sArgs ") FROM DUAL" as a value query (default 0 or "");
// sArgs is SQL text already.
int32_t ExecuteFunctionReturningLong(std::string_view sProc, std::string_view sArgs);
std::string ExecuteFunctionReturningString(std::string_view sProc, std::string_view sArgs,
                                           std::string_view sHostName = {}, int32_t nPortNumber = 0,
                                           std::string_view sUserName = {}, std::string_view sPassword = {},
                                           int32_t nTimeOut = 0);

// Library-internal: the thread's statement query object; Nothing before the
// thread's first ExecuteRequest.
const std::shared_ptr<askwire::CXML_Query>& StatementQuery();

// The stored-procedure call pattern of the library's server calls: a
// CXML_Procedure request whose arguments carry no name and no Null mark,
// numbers as decimal "integer", texts unchanged as "string"; a function gets
// the empty "integer" return slot first and its value comes back as
// argument 0.
//
//   ProcedureCall call;
//   call.Start("EA_Client.Add_Common_Entity", true).String(name).Integer(parent);
//   ProcedureCall::LogCall("Add Common Entity Ready.", callText);   // callText: the call as PL/SQL
//   call.Execute();
//   const int32_t result = call.ReturnedNumber();
//   LogFunctionReturned(result);
//
// Errors of the request reach the caller as raised.
class ProcedureCall {
public:
  ProcedureCall();

  // The request itself, for RemoteConnect before Start.
  askwire::CXML_Procedure& Request() const noexcept { return *request_; }
  // Names the procedure ("package.procedure") and, for a function, adds the
  // return slot.
  ProcedureCall& Start(std::string_view sName, bool fFunction = false);
  ProcedureCall& Integer(int32_t value);
  ProcedureCall& String(std::string_view value);
  void Execute();
  // Argument 0 of the answer read as CVInt does with the default 0.
  int32_t ReturnedNumber() const;

  // With diagnostic logging on: sCaption, CR LF, "Query: BEGIN ", sCallText
  // and " ; END;".
  static void LogCall(std::string_view sCaption, std::string_view sCallText);

private:
  std::shared_ptr<askwire::CXML_Procedure> request_;
};

// "Function returned: " and the value, handed to the message library without
// asking first (it writes the line only while diagnostic logging is on).
void LogFunctionReturned(int32_t value);

}  // namespace storekit::MDBUtil
