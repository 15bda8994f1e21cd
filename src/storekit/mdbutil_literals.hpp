// SQL text from values and typed values from answer fields: the literal
// builders (each returns a new CDBLiteral), the argument list builders, the
// field value readers, and two server values read through them.
//
//   MDBUtil::DBStr("O'Brien")->Value();              // 'O''Brien'
//   MDBUtil::DBArgs({5, "Don't", Variant::Null()});  // " 5,'Don''t',NULL "
//   MDBUtil::DBSetArgs({"Status", "Done", "Ord", 7}); // " Status = 'Done',Ord = 7 "
//
// Numbers are written with "." whatever the user's decimal separator;
// texts between quotes have every "'" doubled. The readers raise the
// platform's conversion errors (13 for a text that is no number or date).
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

namespace askwire {
class CXML_Query;
}

namespace storekit::MDBUtil {

// s unchanged.
std::shared_ptr<CDBLiteral> DBLiteral(std::string_view s);
// "NULL" for the empty text, else s between quotes with every "'" doubled.
std::shared_ptr<CDBLiteral> DBStr(std::string_view s);
// "NULL" for 0, else the decimal text.
std::shared_ptr<CDBLiteral> DBOrd(int32_t ord);
// "NULL" when i equals iNull, else the decimal text.
std::shared_ptr<CDBLiteral> DBInt(int32_t i, int32_t iNull = 0);
// "NULL" when i equals iNull, else the number's text with "." as its point.
std::shared_ptr<CDBLiteral> DBFloat(double i, int32_t iNull = 0);
// "NULL" for an empty date text, else TO_DATE(DBStr(sDate),DBStr(sFormat)).
std::shared_ptr<CDBLiteral> DBDateString(std::string_view sDate, std::string_view sFormat);
// "NULL" for the zero date, else
// TO_DATE('yyyy-mm-dd hh:nn:ss','YYYY-MM-DD HH24:MI:SS').
std::shared_ptr<CDBLiteral> DateToDBString(runtime::Date d);
// TRUNC(SYSDATE,'MI'): the server's time to the minute.
std::shared_ptr<CDBLiteral> CurrentDateTime();
// sSequence & ".NEXTVAL".
std::shared_ptr<CDBLiteral> NextInSequence(std::string_view sSequence);

// Library-internal: s with every "'" doubled, for text between quotes.
std::string DoubledQuotes(std::string_view s);

// Null gives "", else the value's text without leading and trailing blanks.
std::string CVString(const runtime::Variant& vString);
// Null gives 0, else the value as Long.
int32_t CVId(const runtime::Variant& vId);
// Null and the text "(NaN)" (blanks around it aside) give iNull, else the
// value as Long.
int32_t CVInt(const runtime::Variant& vInt, int32_t iNull = 0);
// GUtility.StrToDbl of the value's text, or of iNull's for Null.
double CVDbl(const runtime::Variant& vInt, int32_t iNull = 0);
// Null gives the zero date, else the value as Date.
runtime::Date CVDateTime(const runtime::Variant& vDate);
// True only for the value "Y" exactly.
bool CVBoolean(const runtime::Variant& vYesNo);

// The SQL text of one value: a CDBLiteral's Value; "NULL" for Null; Single,
// Double and Currency with "." as their point; a Date through
// DateToDBString; a text through DBStr; a Boolean as 'Y' or 'N'; any other
// value its text (Empty gives "").
std::string DBArg(const runtime::Variant& v);
// The DBArg texts joined with ",", one blank on each side.
std::string DBArgs(std::span<const runtime::Variant> vArgs);
std::string DBArgs(std::initializer_list<runtime::Variant> vArgs);
// Names and values alternately: name = value pairs joined with ",", one blank
// on each side; an odd count ends with the last name and " = ".
std::string DBSetArgs(std::span<const runtime::Variant> vArgs);
std::string DBSetArgs(std::initializer_list<runtime::Variant> vArgs);
// " " & s & " ".
std::string PadStr(std::string_view s);
// The current row, one line per field: CR LF, the name right-aligned in 32
// characters (a longer name without blanks), ": '", the value ("" for
// Null), "'".
std::string GenerateRecordString(const std::shared_ptr<askwire::CXML_Query>& rst);

// The server's time cut to the minute; the zero date when the query fails.
runtime::Date GetCurrentDateTime();
// The sequence's next value; a value of 0 or less (also a failed query,
// shown by ExecuteQuery) raises the utility library's assertion error.
int32_t GetNextInSequence(std::string_view sSequence);

}  // namespace storekit::MDBUtil
