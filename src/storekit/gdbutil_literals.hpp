// GDBUtil's SQL literal, argument and field value members (see
// mdbutil_literals.hpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"
#include "storekit/cdbliteral.hpp"
#include "storekit/mdbutil_literals.hpp"

namespace storekit {

// Two families live here: the members returning CDBLiteral build pieces for a statement, and the
// CV members turn a field's Variant into a plain C++ type. Some names differ by little more than a
// prefix, so the result type is the surest guide.
struct GDBUtilLiterals {
  std::shared_ptr<CDBLiteral> DBLiteral(std::string_view s) const { return MDBUtil::DBLiteral(s); }
  std::shared_ptr<CDBLiteral> DBStr(std::string_view s) const { return MDBUtil::DBStr(s); }
  std::shared_ptr<CDBLiteral> DBOrd(int32_t ord) const { return MDBUtil::DBOrd(ord); }
  std::shared_ptr<CDBLiteral> DBInt(int32_t i, int32_t iNull = 0) const { return MDBUtil::DBInt(i, iNull); }
  // iNull is an int32_t although the value is a double: 1.5 passed as iNull arrives as 1.
  std::shared_ptr<CDBLiteral> DBFloat(double i, int32_t iNull = 0) const { return MDBUtil::DBFloat(i, iNull); }
  std::shared_ptr<CDBLiteral> DBDateString(std::string_view sDate, std::string_view sFormat) const {
    return MDBUtil::DBDateString(sDate, sFormat);
  }
  std::shared_ptr<CDBLiteral> DateToDBString(runtime::Date d) const { return MDBUtil::DateToDBString(d); }
  // Yields a literal to place in a statement; GetCurrentDateTime yields a Date to use in the
  // program. NextInSequence and GetNextInSequence differ in the same way, literal against int32_t.
  std::shared_ptr<CDBLiteral> CurrentDateTime() const { return MDBUtil::CurrentDateTime(); }
  std::shared_ptr<CDBLiteral> NextInSequence(std::string_view sSequence) const {
    return MDBUtil::NextInSequence(sSequence);
  }
  runtime::Date GetCurrentDateTime() const { return MDBUtil::GetCurrentDateTime(); }
  int32_t GetNextInSequence(std::string_view sSequence) const { return MDBUtil::GetNextInSequence(sSequence); }

  std::string CVString(const runtime::Variant& vString) const { return MDBUtil::CVString(vString); }
  int32_t CVId(const runtime::Variant& vId) const { return MDBUtil::CVId(vId); }
  int32_t CVInt(const runtime::Variant& vInt, int32_t iNull = 0) const { return MDBUtil::CVInt(vInt, iNull); }
  double CVDbl(const runtime::Variant& vInt, int32_t iNull = 0) const { return MDBUtil::CVDbl(vInt, iNull); }
  runtime::Date CVDateTime(const runtime::Variant& vDate) const { return MDBUtil::CVDateTime(vDate); }
  bool CVBoolean(const runtime::Variant& vYesNo) const { return MDBUtil::CVBoolean(vYesNo); }

  std::string DBArg(const runtime::Variant& v) const { return MDBUtil::DBArg(v); }
  // The span overload takes vectors and arrays. The initializer_list overload below is there for
  // braced lists, which do not convert to a C++20 span; DBSetArgs is paired the same way.
  std::string DBArgs(std::span<const runtime::Variant> vArgs) const { return MDBUtil::DBArgs(vArgs); }
  std::string DBArgs(std::initializer_list<runtime::Variant> vArgs) const { return MDBUtil::DBArgs(vArgs); }
  std::string DBSetArgs(std::span<const runtime::Variant> vArgs) const { return MDBUtil::DBSetArgs(vArgs); }
  std::string DBSetArgs(std::initializer_list<runtime::Variant> vArgs) const { return MDBUtil::DBSetArgs(vArgs); }
  std::string PadStr(std::string_view s) const { return MDBUtil::PadStr(s); }
  // error_text_fuzz.cpp calls this once per row, before MoveNext, on an open query.
  std::string GenerateRecordString(const std::shared_ptr<askwire::CXML_Query>& rst) const {
    return MDBUtil::GenerateRecordString(rst);
  }
};

}  // namespace storekit
