/*
 * Turns values into SQL text and answer fields into typed values. The builders wrap finished text
 * in a CDBLiteral, and DBArg passes such a literal through untouched while it quotes or converts
 * plain values, so expressions and data can stand in the same argument list. The list builders
 * call DBArg for each value and pad the result through PadStr. Quoted text gets its doubled quotes
 * in DBStr, which the date builders use as well. The last two functions send a built literal to
 * the server and read the answer back.
 */
#include "storekit/mdbutil_literals.hpp"

#include <algorithm>

#include "askwire/cxml_query.hpp"
#include "runtime/format.hpp"
#include "runtime/object.hpp"
#include "runtime/text.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_queries.hpp"
#include "toolbase/gutility.hpp"

namespace storekit::MDBUtil {

namespace {

using runtime::Variant;

constexpr std::string_view kNull = "NULL";
constexpr int32_t kNameColumn = 32;

std::shared_ptr<CDBLiteral> Literal(std::string value) { return std::make_shared<CDBLiteral>(std::move(value)); }

// A number's text in SQL: the platform's text with "." for the user's
// decimal separator.
std::string PointedNumber(const Variant& number) {
  // CStr writes the user's separator, so with a comma 2.5 arrives as "2,5" and leaves as "2.5".
  // The separator is read on each call, so a changed setting takes effect at once.
  const std::string text = runtime::CStr(number);
  const std::string separator = toolbase::GUtility.DecimalSeparator();
  if (separator.empty() || separator == ".") return text;
  return runtime::Replace(text, separator, ".");
}

// Gives null for a value that is no object and for an object of another type, so the caller can
// test and use the result in one step.
const CDBLiteral* AsLiteral(const Variant& v) {
  if (v.Type() != runtime::vbObject) return nullptr;
  return dynamic_cast<const CDBLiteral*>(v.AsObject().get());
}

}  // namespace

std::shared_ptr<CDBLiteral> DBLiteral(std::string_view s) { return Literal(std::string(s)); }

std::string DoubledQuotes(std::string_view s) { return runtime::Replace(s, "'", "''"); }

std::shared_ptr<CDBLiteral> DBStr(std::string_view s) {
  if (s.empty()) return Literal(std::string(kNull));
  return Literal("'" + DoubledQuotes(s) + "'");
}

std::shared_ptr<CDBLiteral> DBOrd(int32_t ord) {
  return Literal(ord == 0 ? std::string(kNull) : std::to_string(ord));
}

std::shared_ptr<CDBLiteral> DBInt(int32_t i, int32_t iNull) {
  return Literal(i == iNull ? std::string(kNull) : std::to_string(i));
}

std::shared_ptr<CDBLiteral> DBFloat(double i, int32_t iNull) {
  // Exact comparison: with the default iNull a value of 0.0 becomes NULL, while 0.001 is written
  // as a number.
  if (i == static_cast<double>(iNull)) return Literal(std::string(kNull));
  return Literal(PointedNumber(Variant(i)));
}

std::shared_ptr<CDBLiteral> DBDateString(std::string_view sDate, std::string_view sFormat) {
  if (sDate.empty()) return Literal(std::string(kNull));
  // An empty format is not refused; DBStr turns it into NULL, giving TO_DATE('31.01.2004',NULL).
  return Literal("TO_DATE(" + DBStr(sDate)->Value() + "," + DBStr(sFormat)->Value() + ")");
}

std::shared_ptr<CDBLiteral> DateToDBString(runtime::Date d) {
  if (d.Serial() == 0) return Literal(std::string(kNull));
  // Written with ":" as it stands, whatever the user's time separator.
  const std::string text =
      runtime::Format(Variant(d), "yyyy-mm-dd hh:nn:ss", runtime::FormatSeparators::AsWritten);
  return Literal("TO_DATE(" + DBStr(text)->Value() + "," + DBStr("YYYY-MM-DD HH24:MI:SS")->Value() + ")");
}

std::shared_ptr<CDBLiteral> CurrentDateTime() { return Literal("TRUNC(SYSDATE,'MI')"); }

std::shared_ptr<CDBLiteral> NextInSequence(std::string_view sSequence) {
  return Literal(std::string(sSequence) + ".NEXTVAL");
}

std::string CVString(const Variant& vString) {
  if (vString.IsNull()) return {};
  return runtime::Trim(runtime::CStr(vString));
}

int32_t CVId(const Variant& vId) {
  if (vId.IsNull()) return 0;
  return runtime::CLng(vId);
}

int32_t CVInt(const Variant& vInt, int32_t iNull) {
  if (vInt.IsNull()) return iNull;
  // Tested on texts only and before the conversion, which would raise a type mismatch for "(NaN)".
  if (vInt.Type() == runtime::vbString && runtime::Trim(runtime::CStr(vInt)) == "(NaN)") return iNull;
  return runtime::CLng(vInt);
}

double CVDbl(const Variant& vInt, int32_t iNull) {
  // Goes through the text even for a number, so a field holding the user's "2,5" and a Double 2.5
  // take the same path.
  return toolbase::GUtility.StrToDbl(runtime::CStr(vInt.IsNull() ? Variant(iNull) : vInt));
}

runtime::Date CVDateTime(const Variant& vDate) {
  if (vDate.IsNull()) return runtime::Date();
  return runtime::CDate(vDate);
}

bool CVBoolean(const Variant& vYesNo) {
  if (vYesNo.IsNull()) return false;
  // A number 1 or a lower-case "y" gives false.
  return runtime::Compare(vYesNo, Variant("Y")) == 0;
}

std::string DBArg(const Variant& v) {
  // Comes before the switch, as the type of a literal is just object there. This is what keeps
  // TRUNC(SYSDATE,'MI') from being quoted as data.
  if (const CDBLiteral* literal = AsLiteral(v)) return literal->Value();
  switch (v.Type()) {
    case runtime::vbNull: return std::string(kNull);
    case runtime::vbSingle:
    case runtime::vbDouble:
    // A currency with the user's "," would split into two SQL arguments.
    case runtime::vbCurrency: return PointedNumber(v);
    case runtime::vbDate: return DateToDBString(runtime::CDate(v))->Value();
    case runtime::vbString: return DBStr(runtime::CStr(v))->Value();
    case runtime::vbBoolean: return DBStr(runtime::CBool(v) ? "Y" : "N")->Value();
    default: return runtime::CStr(v);
  }
}

std::string DBArgs(std::span<const Variant> vArgs) {
  std::string list;
  for (size_t i = 0; i < vArgs.size(); ++i) {
    if (i > 0) list += ",";
    list += DBArg(vArgs[i]);
  }
  return PadStr(list);
}

std::string DBArgs(std::initializer_list<Variant> vArgs) {
  return DBArgs(std::span<const Variant>(vArgs.begin(), vArgs.size()));
}

std::string DBSetArgs(std::span<const Variant> vArgs) {
  std::string list;
  for (size_t i = 0; i < vArgs.size(); ++i) {
    // Odd positions hold values. For {"Status", "Done", "Ord", 7} the list grows from "Status = "
    // to "Status = 'Done'", then ",Ord = " and "7" follow.
    if (i % 2 == 1) {
      list += DBArg(vArgs[i]);
      continue;
    }
    if (!list.empty()) list += ",";
    // Names are written as they are, neither quoted nor escaped, so they must be column names and
    // not data.
    list += runtime::CStr(vArgs[i]) + " = ";
  }
  return PadStr(list);
}

std::string DBSetArgs(std::initializer_list<Variant> vArgs) {
  return DBSetArgs(std::span<const Variant>(vArgs.begin(), vArgs.size()));
}

std::string PadStr(std::string_view s) { return " " + std::string(s) + " "; }

std::string GenerateRecordString(const std::shared_ptr<askwire::CXML_Query>& rst) {
  const askwire::CXML_Query& query = runtime::Deref(rst, "GenerateRecordString");
  std::string block;
  for (const auto& field : *query.Fields()) {
    const Variant& value = field->Value();
    block += "\r\n";
    // "ID" gets 32 - 2 = 30 blanks; a name of 33 characters would give -1, which the lower bound
    // turns into none.
    block += runtime::Space(std::max(0, kNameColumn - runtime::Len(field->Name())));
    // Quotes inside the value are not doubled: the block is for reading, not for SQL.
    block += field->Name() + ": '" + (value.IsNull() ? std::string() : runtime::CStr(value)) + "'";
  }
  return block;
}

runtime::Date GetCurrentDateTime() {
  return ExecuteQueryReturningDate("SELECT " + CurrentDateTime()->Value() + " FROM DUAL", runtime::Date());
}

int32_t GetNextInSequence(std::string_view sSequence) {
  // The default of 0 makes a failed query end in the assertion below instead of passing for a
  // sequence value.
  const int32_t value = ExecuteQueryReturningLong("SELECT " + NextInSequence(sSequence)->Value() + " FROM DUAL", 0);
  toolbase::GUtility.GlobalAssertion(value > 0, kProject, Variant(kModule), "GetNextInSequence");
  return value;
}

}  // namespace storekit::MDBUtil
