// What the transport and the XML dataset model share about failing, and the
// calling thread's single objects: the error codes 1 to 34 with their texts,
// the Winsock error texts, the two ways the codes are raised, the thread's
// connection object and error handler, and the last-activity date.
//
// Two ways to raise:
//   MXMLProc::RaiseProcError(XMLProcObjectNoID, "CXMLObject.ID.Let");  // 25012
//   MXMLProc::ErrorHandler()->Raise(XMLProcQueryTimeout, "CWinsockMgr", "ReceiveDataFromServer", {});
// The first is the number 25000 + code; the second goes through the
// transport's error handler (project "XML_Processor"), which a client must
// register first (base 1700, size 100), else it raises the utility library's
// initialisation error.
//
// Everything here belongs to the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
class CErrorHandler;
}

namespace markupworks {

class CWinsockMgr;

enum EnumErrors : int32_t {
  XMLProcWrongDoctype = 1,
  XMLProcBadTagAtDatasetLevel = 2,
  XMLProcUnexpectedTag = 3,
  XMLProcNullElement = 4,
  XMLProcNoSchemaAtAll = 5,
  XMLProcInvalidYesNo = 6,
  XMLProcCantCoerceToVariant = 7,
  XMLProcCantCoerceToXML = 8,
  XMLProcClassMemberNoName = 9,
  XMLProcClassMemberNoType = 10,
  XMLProcClassDuplicateMember = 11,
  XMLProcObjectNoID = 12,
  XMLProcObjectNoClass = 13,
  XMLProcObjectUnknownClass = 14,
  XMLProcObjectMemberNoName = 15,
  XMLProcObjectMemberNoType = 16,
  XMLProcObjectInvalidMemberName = 17,
  XMLProcObjectDuplicateMember = 18,
  XMLProcNoSuchClass = 19,
  XMLProcSchemaAlreadyNamed = 20,
  XMLProcTooFewFieldsInString = 21,
  XMLProcGeneralServerError = 22,
  XMLProcConnectionTimeout = 23,
  XMLProcQueryTimeout = 24,
  XMLProcDecompressionError = 25,
  XMLProcServerNoResponse = 26,
  XMLProcServerEmptyResponse = 27,
  XMLProcCdataParseFailed = 28,
  XMLProcLoginError = 29,
  XMLProcConnectionRefusedError = 30,
  XMLProcInvalidDSHost = 31,
  XMLProcReentrantError = 32,
  XMLProcGeneralError = 33,
  XMLProcMaxErrors = 34,
};

namespace MXMLProc {

// The project of the transport's error handler and of the sources it makes.
inline constexpr std::string_view kProject = "XML_Processor";
// Path-A errors are raised as this plus the code.
inline constexpr int32_t kProcErrorBase = 25000;

// The module table's text of a code; codes outside 1 to 33 give the text of 34.
std::string_view ErrorText(int32_t code);

// Path A: the number 25000 + code with `source` and `text` (the table text
// when empty); every "%s" of the text is replaced by `argument` when that is
// neither Empty nor Null, else the marks stay.
[[noreturn]] void RaiseProcError(int32_t code, std::string_view source, std::string_view text = {},
                                 const runtime::Variant& argument = {});

// The text of a Winsock error code; empty for a code it does not know.
std::string_view WinsockErrorText(int32_t code);

// The thread's transport error handler, project "XML_Processor", with the
// texts of the codes raised through it; made on first use, never dropped.
const std::shared_ptr<toolbase::CErrorHandler>& ErrorHandler();

// The thread's connection object, made on first use with its defaults;
// ReleaseWinsockMgr forgets it, so the next call makes a fresh one.
const std::shared_ptr<CWinsockMgr>& WinsockMgr();
void ReleaseWinsockMgr();

// Runs `body`; a ComError it raises is passed on with " inside " and
// `routine` added to its source.
template <class F>
decltype(auto) PassOn(std::string_view routine, F&& body) {
  try {
    return body();
  } catch (const runtime::ComError& e) {
    throw e.Inside(routine);
  }
}

// The source of the platform's own errors raised by this library's routines.
inline constexpr std::string_view kLibraryName = "Markupworks";

// The last-activity date: SetLastActivityDate changes it only while the
// freeze counter is 0. FreezeActivityDate(true) counts up (overflow error 6 at
// the top), false counts down, never below 0.
void FreezeActivityDate(bool fState);
runtime::Date GetLastActivityDate();
void SetLastActivityDate(runtime::Date date);

}  // namespace MXMLProc
}  // namespace markupworks
