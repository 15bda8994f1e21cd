// GDBUtil's query execution members (see mdbutil_queries.hpp). The published
// statement and text members use the process's own server; the library's
// routines take the remote arguments too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "askwire/cxml_query.hpp"
#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "storekit/mdbutil_queries.hpp"

namespace storekit {

// From a whole record set down to a single value, the members differ in what they hand back and in
// how arguments are given: separate Variants for a procedure, one text for a function.
struct GDBUtilQueries {
  // The result can be null, so test it before use. The data flag comes before the host: a host
  // literal passed second would convert to bool and compile as fDataRequired = true. The time-out
  // defaults to 60, not to 0 as in the existence checks.
  std::shared_ptr<askwire::CXML_Query> ExecuteQuery(std::string_view sSql, bool fDataRequired = false,
                                                    std::string_view sHostName = {}, int32_t nPortNumber = 0,
                                                    std::string_view sUserName = {}, std::string_view sPassword = {},
                                                    int32_t nTimeOut = 60) const {
    return MDBUtil::ExecuteQuery(sSql, fDataRequired, sHostName, nPortNumber, sUserName, sPassword, nTimeOut);
  }
  void ExecuteRequest(std::string_view sSql) const { MDBUtil::ExecuteRequest(sSql); }
  void ExecuteProcedure(std::string_view sProc, std::span<const runtime::Variant> vArgs) const {
    MDBUtil::ExecuteProcedure(sProc, vArgs);
  }
  // Lets a caller write the arguments in braces, as in {job, task, 4, "Done"}; vectors go to the
  // span overload.
  void ExecuteProcedure(std::string_view sProc, std::initializer_list<runtime::Variant> vArgs) const {
    MDBUtil::ExecuteProcedure(sProc, vArgs);
  }
  int32_t ExecuteFunctionReturningLong(std::string_view sProc, std::string_view sArgs) const {
    return MDBUtil::ExecuteFunctionReturningLong(sProc, sArgs);
  }
  std::string ExecuteFunctionReturningString(std::string_view sProc, std::string_view sArgs) const {
    return MDBUtil::ExecuteFunctionReturningString(sProc, sArgs);
  }
  int32_t ExecuteQueryReturningLong(std::string_view sQuery, int32_t iDefault = 0) const {
    return MDBUtil::ExecuteQueryReturningLong(sQuery, iDefault);
  }
  // The result is a string of its own, so the text behind sDefault need only last for the call.
  std::string ExecuteQueryReturningString(std::string_view sQuery, std::string_view sDefault = {}) const {
    return MDBUtil::ExecuteQueryReturningString(sQuery, sDefault);
  }
  runtime::Date ExecuteQueryReturningDate(std::string_view sQuery, runtime::Date dateDefault = {}) const {
    return MDBUtil::ExecuteQueryReturningDate(sQuery, dateDefault);
  }
};

}  // namespace storekit
