/*
 * Takes a snapshot of a raised error and turns it into text for the user. Reset copies number,
 * source and description, and for an error answered by the server also the fields of that answer.
 * The number alone then decides which of three kinds it is: server error, connection error or
 * other, and Text picks its wording by that. The snapshot can be raised again with Raise.
 */
#include "storekit/cerror_object.hpp"

#include <exception>
#include <memory>

#include "askwire/cxml_error.hpp"
#include "askwire/mxml_util_answers.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/text.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/gutility.hpp"

namespace storekit {

namespace {

constexpr std::string_view kCrLf = "\r\n";

constexpr std::string_view kConnectTimeoutText =
    "The connection to the Data Server has taken longer than the maximum time allowed.\r\n"
    "This can be caused by a low 'Connect Timeout' value in your Connection\r\n"
    "Profile, or a Data Server failure.  Try increasing your 'Connect Timeout' using\r\n"
    "the Connection Manager, and try again.";

constexpr std::string_view kReceiveTimeoutText =
    "The Data Server request has taken longer than the maximum time allowed.  This can be\r\n"
    "caused by a low 'Receive Timeout' value in your Connection Profile, or a\r\n"
    "Data Server failure.  Try increasing your 'Receive Timeout' using the Connection\r\n"
    "Manager, and try again.";

constexpr std::string_view kRefusedText =
    "The connection to the Data Server has been refused/severed.  This can be caused by\r\n"
    "an invalid Connection Profile, or a Data Server failure, respectively.  If you are\r\n"
    "trying to start the application for the first time, you may have entered invalid\r\n"
    "information in your Connection Profile.  Use the Connection Manager to verify your\r\n"
    "connection information is valid.";

// Serves two transport codes, XMLProcInvalidDSHost and XMLProcGeneralError, hence the wording that
// names both the host and the network.
constexpr std::string_view kFailedText =
    "The connection to the Data Server has failed.  This may be due to an invalid Data Server Host/Port \r\n"
    "in your Connection Profile or a network failure.  If you are trying to start the application for \r\n"
    "the first time, you may have entered invalid information in your Connection Profile.  \r\n"
    "Use the Connection Manager to verify your connection information is valid and check that \r\n"
    "your network cable is plugged in and that your network is working.";

// The transport's code of a number, through its registered handler (0 while
// that handler has no range).
int32_t TransportCode(int32_t number) { return markupworks::GXMLProc.XML_ProcessorErrorHandler()->code(number); }

EDBErrorType TypeOf(int32_t dbNumber) {
  switch (dbNumber) {
    // Also the result for errors that did not come from the server, since Reset sets their server
    // number to 0.
    case 0: return dbeNone;
    case 1: return dbeUniqueConstraintViolated;
    case 2291: return dbeIntegrityConstraintViolated_ParentKeyNotFound;
    case 2292: return dbeIntegrityConstraintViolated_ChildRecordFound;
    default: return dbeUnknown;
  }
}

// A value of several lines starts on its own line, each line under the
// heading by four blanks.
std::string Indented(std::string_view value) {
  // A single line stays behind its heading. \"a\\r\\nb\" becomes a line break, then a and b on
  // lines of their own, each after four blanks.
  if (value.find(kCrLf) == std::string_view::npos) return std::string(value);
  return "\r\n    " + runtime::Replace(value, kCrLf, "\r\n    ");
}

std::string ErrorBlock(int32_t number, std::string_view description, std::string_view source,
                       std::string_view details) {
  std::string block = "Error: " + std::to_string(number) + "\r\nDescription: " + Indented(description);
  // Source and details are left out together with their headings when empty; number and
  // description are printed regardless.
  if (!source.empty()) block += "\r\nSource: " + std::string(source);
  if (!details.empty()) block += "\r\nDetails: " + Indented(details);
  return block;
}

// An Empty variant and an object variant holding Nothing both give \"\", so no details are
// printed. Plain values are converted to text. Among objects only a CXMLObject is accepted;
// another one raises a type mismatch.
std::string DetailsText(const runtime::Variant& vDetails) {
  if (vDetails.IsEmpty()) return {};
  if (vDetails.Type() != runtime::vbObject) return runtime::CStr(vDetails);
  const std::shared_ptr<runtime::Object>& object = vDetails.AsObject();
  if (!object) return {};
  const auto* xmlObject = dynamic_cast<const markupworks::CXMLObject*>(object.get());
  if (xmlObject == nullptr) runtime::RaisePlatformError(runtime::errTypeMismatch, "CErrorObject.Text");
  // Has line breaks, so ErrorBlock prints these three lines indented below the Details heading.
  return "ID=" + xmlObject->ID() + "\r\nCLASSNAME=" + xmlObject->ClassName() + "\r\nDATA=" + xmlObject->DataString();
}

}  // namespace

void CErrorObject::Clear() {
  number_ = 0;
  helpContext_ = 0;
  dbNumber_ = 0;
  dbHelpContext_ = 0;
  source_.clear();
  description_.clear();
  helpFile_.clear();
  dbSource_.clear();
  dbDescription_.clear();
  dbHelpFile_.clear();
  // Emptied with the other server fields, so a cleared object names no
  // originator of an earlier failure.
  dbOriginator_.clear();
  dbErrorType_ = dbeNone;
}

void CErrorObject::Reset(const runtime::ComError& error) {
  // Must be set before IsDBError is asked below, because that test reads number_ and would
  // otherwise judge the previous error.
  number_ = error.Number();
  source_ = error.Source();
  description_ = error.Description();
  helpFile_.clear();
  helpContext_ = 0;
  if (IsDBError()) {
    // The details are taken from the answer held by MXML_Util, not from the error itself, so Reset
    // has to run before another answer takes its place. The values are copied, so the snapshot
    // does not change afterwards.
    const askwire::CXML_Error& answer = *askwire::MXML_Util::XMLError();
    dbNumber_ = answer.Code();
    // Context \"Save\" and originator \"DB\" give \"Save (DB)\"; the brackets appear even when the
    // originator is empty.
    dbSource_ = answer.Context() + " (" + answer.Originator() + ")";
    dbDescription_ = answer.Message() + " (" + answer.VendorMessage() + ")";
    dbOriginator_ = answer.Originator();
  } else {
    // Clears what an earlier server error left, so a reused object does not mix two failures.
    dbNumber_ = 0;
    dbSource_.clear();
    dbDescription_.clear();
    dbOriginator_.clear();
  }
  dbHelpFile_.clear();
  dbHelpContext_ = 0;
  dbErrorType_ = TypeOf(dbNumber_);
}

// Meant to be called from within a catch block, where it takes the error being handled. Outside
// one there is no current exception and the object is cleared.
void CErrorObject::Reset() {
  const std::exception_ptr handled = std::current_exception();
  if (!handled) {
    Clear();
    return;
  }
  try {
    // Rethrown only to learn its type; both handlers below end it here, so it does not leave
    // Reset.
    std::rethrow_exception(handled);
  } catch (const runtime::ComError& error) {
    Reset(error);
  } catch (...) {
    // Only the system's numbered errors are snapshots.
    Clear();
  }
}

bool CErrorObject::IsDBError() const noexcept {
  // Number 0 is ruled out first, so a cleared object is never taken for a server error.
  return number_ != 0 && runtime::ObjectCode(number_) == askwire::xmlqErrBase + askwire::xmlqResponseError;
}

bool CErrorObject::IsConnectionError() const {
  // Server errors are excluded before the transport is asked, so an error is never both kinds.
  if (number_ == 0 || IsDBError()) return false;
  switch (TransportCode(number_)) {
    case markupworks::XMLProcConnectionTimeout:
    case markupworks::XMLProcQueryTimeout:
    case markupworks::XMLProcConnectionRefusedError:
    case markupworks::XMLProcInvalidDSHost:
    case markupworks::XMLProcGeneralError: return true;
    default: return false;
  }
}

std::string CErrorObject::ConnectionErrorDescription() const {
  if (!IsConnectionError()) return {};
  switch (TransportCode(number_)) {
    case markupworks::XMLProcConnectionTimeout: return std::string(kConnectTimeoutText);
    case markupworks::XMLProcQueryTimeout: return std::string(kReceiveTimeoutText);
    case markupworks::XMLProcConnectionRefusedError: return std::string(kRefusedText);
    // IsConnectionError has let through five codes and three are handled above, so only the
    // invalid host and the general error arrive here. A code added there without a case here would
    // get this text as well.
    default: return std::string(kFailedText);
  }
}

std::string CErrorObject::Text(const runtime::Variant& vDetails) const {
  // Converted before the kind of error is known, so an unsuitable object raises even for a
  // connection error, whose text does not use the details.
  const std::string details = DetailsText(vDetails);
  if (IsDBError()) return ErrorBlock(dbNumber_, dbDescription_, dbSource_, details);
  // Only the advice is returned: number, source and details do not appear.
  if (IsConnectionError()) return ConnectionErrorDescription();
  return ErrorBlock(toolbase::GUtility.ObjectError(number_), description_, source_, details);
}

// Raises the copied number, source and description; the server fields are not used. The details
// are appended without a separator, so the caller has to supply a blank or line break.
void CErrorObject::Raise(std::string_view sDetails) const {
  // Raising error 0 is itself the platform's invalid-call error.
  if (number_ == 0) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, source_);
  throw runtime::ComError(number_, source_, description_ + std::string(sDetails));
}

}  // namespace storekit
