#include "bookkit/cstatus.hpp"

#include <memory>
#include <string>

#include "askwire/cxml_procedure.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/com_error.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/gutility.hpp"

namespace bookkit {

namespace {

using markupworks::GXMLProc;
using markupworks::kTransportErrorBase;
using markupworks::kTransportErrorSize;

// The transport's own code for an error of its range. Any other failure
// keeps its number: the code there would be 0, which a caller testing the
// number reads as success.
int32_t RaisedNumber(int32_t number) {
  const int32_t code = GXMLProc.XML_ProcessorErrorHandler()->code(number);
  return code != 0 ? code : number;
}

[[noreturn]] void RaiseAgain(const runtime::ComError& caught, std::string_view member) {
  throw runtime::ComError(RaisedNumber(caught.Number()), "Bookkit.CStatus." + std::string(member),
                          caught.Description());
}

}  // namespace

CStatus::~CStatus() {
  try {
    GXMLProc.CloseSocket();
  } catch (...) {
    // Closing never fails the release of the object.
  }
}

void LoginDataServer(std::string_view sHostName, int32_t lHostPort, std::string_view sUser,
                     std::string_view sPassword, std::string_view source) {
  try {
    toolbase::GUtility.RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), kTransportErrorBase,
                                            kTransportErrorSize);
  } catch (...) {
    // Already registered on this thread (a second login): the range stands.
  }
  try {
    GXMLProc.ResolveINETAddress(sHostName, lHostPort);
    GXMLProc.ConnectTimeout(60);
    GXMLProc.ReceiveTimeout(30);
    GXMLProc.SendTimeout(30);
    GXMLProc.DataServerLogin(sUser, toolbase::GUtility.EncryptUserPassword(sPassword));
  } catch (const runtime::ComError& caught) {
    GXMLProc.CloseSocket();
    throw runtime::ComError(RaisedNumber(caught.Number()), std::string(source), caught.Description());
  } catch (...) {
    GXMLProc.CloseSocket();
    throw;
  }
}

void CStatus::Init(std::string_view sHostName, int32_t lHostPort, std::string_view sUser, std::string_view sPassword) {
  LoginDataServer(sHostName, lHostPort, sUser, sPassword, "Bookkit.CStatus.Init");
}

bool CStatus::StatusMsg(std::string_view sJobID, std::string_view sTaskID, std::string_view sMsg) {
  const std::string taskId = sTaskID.empty() ? std::string("NULL") : std::string(sTaskID);
  try {
    const auto procedure = std::make_shared<askwire::CXML_Procedure>();
    procedure->Name("status.update_status");
    procedure->AddArgument(sJobID, "int", "job_id", false);
    procedure->AddArgument(taskId, "int", "task_id", taskId == "NULL");
    // 4: the status code of a task that is done.
    procedure->AddArgument("4", "int", "status_code", false);
    procedure->AddArgument(sMsg, "string", "message", false);
    procedure->Execute();
    return true;
  } catch (const runtime::ComError& caught) {
    // An answer that never came (late, cut short, not readable) says
    // nothing of the write, which the server may have carried out: a report
    // macro's step, it fails neither the macro nor its report. The engine's
    // own statuses say how the run ended.
    if (markupworks::AnswerNeverCame(caught.Number(), caught.Description())) return true;
    RaiseAgain(caught, "StatusMsg");
  }
}

}  // namespace bookkit
