// The query library's common answer handling: its error numbers, the check
// that turns an ERROR answer into the thread's server error record and error
// 28004, a quick probe of an answer text for an error, and the loading of an
// answer into the dataset model. GXML_Query publishes these (see
// gxml_query_answers.hpp); the request objects call them directly.
//
//   runtime::xml::Document answer;
//   if (!answer.loadXML(text)) MXML_Util::RaiseError(xmlqParseFailed, "XML Parser could not load document", "");
//   MXML_Util::ValidateServerResponse(answer);   // 28004: see XMLError()
//
// The thread's error record and set-value buffer belong to the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"

namespace markupworks {
class CXMLDataset;
class CXMLObject;
class CXMLObjectIterator;
}  // namespace markupworks

namespace toolbase {
class CString;
}

namespace askwire {

class CXML_Error;

// Code n is raised as 28000 + n with the bits 0x80040000 set.
enum xmlqErrNums : int32_t {
  xmlqParseFailed = 1,
  xmlqInvalidResponse = 2,
  xmlqEmptyResponse = 3,
  xmlqResponseError = 4,
  xmlqSchemaMissing = 5,
  xmlqClassMissing = 6,
  xmlqDataMissing = 7,
  xmlqNonCData = 8,
  xmlqNonObjectElement = 9,
  xmlqIllegalNodeType = 10,
  xmlqFieldCount = 11,
  xmlqUserCancel = 12,
  xmlqReportQueryStatus = 13,
  xmlqSystemQueryFailed = 14,
  xmlqErrorMax = 15,
  xmlqErrBase = 28000,
};

namespace MXML_Util {

// The source of errors this library raises without one of its own.
inline constexpr std::string_view kLibraryName = "Askwire";

// ErrorReturned's number, raised without the 0x80040000 bits.
inline constexpr int32_t kErrorReturnedFailed = 410;

// m with the bits 0x80040000 set.
constexpr int32_t ErrNumber(int32_t m) noexcept { return runtime::ComNumber(m); }

// The number code n of xmlqErrNums is raised as.
constexpr int32_t XmlqNumber(int32_t code) noexcept { return ErrNumber(xmlqErrBase + code); }

[[noreturn]] void RaiseError(xmlqErrNums code, std::string description, std::string source = std::string(kLibraryName));

// The thread's server error record, made on first use; the same object on
// every call.
const std::shared_ptr<CXML_Error>& XMLError();

// The thread's set-value buffer (Padding 10000).
const std::shared_ptr<toolbase::CString>& SetValueBuffer();

// With diagnostic logging on, logs `prefix`, the first 500 characters of
// `text` and "..."; builds nothing otherwise.
void LogDiagnosticText(std::string_view prefix, std::string_view text);

// Returns for a good answer. Raises the transport's 4, 26 or 27 for a
// document that is no answer; for an ERROR answer refills XMLError() from it
// and raises 28004 with its Message.
void ValidateServerResponse(const runtime::xml::Node& xDoc);

// The value of the first attribute of /RESPONSE/ERROR; "" when there is no
// such element. Any failure raises 410 "XML3 not installed: " + its text.
std::string ErrorReturned(std::string_view sXml);

// The answer in the dataset model, or none for a text that does not parse.
std::shared_ptr<markupworks::CXMLDataset> LoadXML(std::string_view sXml, bool fMaterializeSchema = true);
std::shared_ptr<markupworks::CXMLObjectIterator> LoadXMLObjectIterator(std::string_view sXml);
// The answer's first object; none when it has none.
std::shared_ptr<markupworks::CXMLObject> LoadXMLObject(std::string_view sXml);

}  // namespace MXML_Util
}  // namespace askwire
