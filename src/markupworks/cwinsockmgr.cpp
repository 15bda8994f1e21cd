#include "markupworks/cwinsockmgr.hpp"

#include <chrono>
#include <span>
#include <utility>

#include "markupworks/csocketx.hpp"
#include "markupworks/iprocessevent.hpp"
#include "markupworks/isocketerror.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "markupworks/internal/sent_data_log.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/abandon.hpp"
#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/text.hpp"
#include "toolbase/cerror_handler.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_text.hpp"

namespace markupworks {

namespace {

constexpr std::string_view kModule = "CWinsockMgr";
constexpr int32_t kWsaInvalidArgument = 10022;
constexpr int32_t kWsaMessageTooLong = 10040;
constexpr int32_t kWsaTimedOut = 10060;
constexpr int32_t kWsaRefused = 10061;

[[noreturn]] void RaiseTransport(int32_t code, std::string_view member) {
  MXMLProc::ErrorHandler()->Raise(code, std::string(kModule), member);
}

[[noreturn]] void RaiseTransport(int32_t code, std::string_view member, std::string_view argument) {
  MXMLProc::ErrorHandler()->Raise(code, std::string(kModule), member, {runtime::Variant(argument)});
}

// The module of the log lines: the class name, as the object itself would give.
runtime::Variant Module() { return runtime::Variant(kModule); }

runtime::Date CurrentDate() {
  const auto utc = runtime::DefaultClock().WallNow().Utc;
  return runtime::Now(std::chrono::duration_cast<std::chrono::seconds>(utc.time_since_epoch()).count());
}

// Event mode has no caller to raise to: its trouble goes to the log, and a
// log that fails in turn leaves only the socket-error callback to tell.
void LogEventError(std::string_view message) noexcept {
  try {
    noticedesk::GMsgHandler.LogError(message, Module());
  } catch (...) {
  }
}

// Lowers the thread's busy counter once, on every way out.
class BusyGuard {
public:
  BusyGuard() { toolbase::GUtility.IncrementConnectionBusy("RunQuerySync"); }
  ~BusyGuard() { toolbase::GUtility.DecrementConnectionBusy("RunQuerySync"); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

}  // namespace

CWinsockMgr::CWinsockMgr() = default;

CWinsockMgr::~CWinsockMgr() = default;

void CWinsockMgr::ResolveINETAddress(std::string_view sRemoteHost, int32_t iPortNumber) {
  serverAddress_ = sRemoteHost;
  port_ = iPortNumber;
}

bool CWinsockMgr::ConnectionOk() const noexcept {
  return socket_ && socket_->State() == CSocketX::kStateConnected;
}

bool CWinsockMgr::ConnectionUsable() {
  if (!ConnectionOk()) return false;
  const CSocketX::Arrived unread = socket_->Unread();
  // In event mode what has arrived is the sink's next answer.
  if (unread == CSocketX::Arrived::Nothing || (unread == CSocketX::Arrived::Bytes && eventSink_)) return true;
  // The server went (restarted, or dropped an idle connection), or the answer
  // of a request given up before it came waits there: either would be taken
  // for the next request's answer.
  noticedesk::GMsgHandler.LogDiagnostic(unread == CSocketX::Arrived::End
                                            ? "The server closed the connection"
                                            : "An answer no request waits for is dropped with its connection",
                                        Module());
  CloseSocket();
  return false;
}

int32_t CWinsockMgr::GetSocketState() const {
  if (!socket_) runtime::RaisePlatformError(runtime::errObjectNotSet, "CWinsockMgr.GetSocketState");
  return socket_->State();
}

int32_t CWinsockMgr::GetSocketLastError() const {
  if (!socket_) runtime::RaisePlatformError(runtime::errObjectNotSet, "CWinsockMgr.GetSocketLastError");
  return socket_->LastError();
}

void CWinsockMgr::HandleSocketErrorCB(bool fShutDown) {
  if (socketErrorCB_) socketErrorCB_->SocketError(fShutDown);
}

void CWinsockMgr::ValidateDomDoc(const runtime::xml::Node& xDoc) const { MDatasetUtil::ValidateDocument(xDoc); }

void CWinsockMgr::ConnectToServer() {
  noticedesk::GMsgHandler.LogDiagnostic("ConnectToServer", Module());
  try {
    // An address never given is an invalid argument like any other the
    // socket meets, and fails the same way (the old socket object stays).
    if (serverAddress_.empty()) {
      throw runtime::ComError(kWsaInvalidArgument, "ConnectToServer", "Server address not resolved at time of connection");
    }
    auto socket = std::make_shared<CSocketX>();
    socket->SendTimeout(sendTimeout_);
    socket->ReceiveTimeout(receiveTimeout_ > 0 ? receiveTimeout_ : 30);
    socket->ConnectTimeout(connectTimeout_);
    socket->RemoteHost(serverAddress_);
    socket->RemotePort(port_);
    socket_ = socket;
    socket->Connect();
  } catch (const runtime::ComError& e) {
    HandleSocketErrorCB(true);
    if (e.Number() == kWsaInvalidArgument) {
      noticedesk::GMsgHandler.LogDiagnostic(e.Description(), Module());  // the transport error has no room for it
      RaiseTransport(XMLProcGeneralError, "ConnectToServer");
    }
    if (e.Number() == kWsaRefused) RaiseTransport(XMLProcConnectionRefusedError, "ConnectToServer");
    throw e.Inside("ConnectToServer");
  }
  if (!ConnectionOk()) {
    HandleSocketErrorCB(true);
    return;
  }
  if (eventSink_) StartEventWatch();
}

void CWinsockMgr::PrepareQuery(std::string_view sQueryIn, bool fNoQueryHeader) {
  frame_ = RequestFrame(RequestPayload(sQueryIn, fNoQueryHeader));
  written_ = 0;
  reader_.Reset();
}

void CWinsockMgr::SendDataToServer() {
  while (written_ < frame_.size()) {
    const size_t taken = socket_ ? socket_->Write(std::string_view(frame_).substr(written_)) : 0;
    if (taken == 0) {
      CloseSocket();
      throw runtime::ComError(kWsaMessageTooLong, "CWinsockMgr.SendDataToServer",
                              "Query was too long(" + std::to_string(written_) + " bytes out of " +
                                  std::to_string(frame_.size()) + "sent)");
    }
    written_ += taken;
  }
  reader_.Awaiting(true);
}

void CWinsockMgr::ReceiveDataFromServer() {
  // The socket stays alive here even if a handler run meanwhile replaces it.
  const std::shared_ptr<CSocketX> socket = socket_;
  const bool wasReceiving = std::exchange(receiving_, true);
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{receiving_, wasReceiving};

  std::string chunk;
  while (reader_.Awaiting()) {
    size_t got = 0;
    bool direct = false;
    const auto readAvailable = [&] {
      // A long payload is read straight into place, so it is neither copied
      // from a chunk nor moved as it grows; until its header is in, a chunk
      // takes one block. Asked after every wait: a handler run meanwhile may
      // have started the frame afresh.
      chunk.clear();
      const std::span<char> room = reader_.PayloadRoom(CSocketX::kReadBlock);
      direct = !room.empty();
      return direct ? socket->ReadAvailable(room.data(), room.size(), got)
                    : socket->ReadAvailable(chunk, CSocketX::kReadBlock);
    };
    const auto result = socket ? socket->Read(readAvailable) : CSocketX::ReadResult::Failed;
    if (result == CSocketX::ReadResult::Data) {
      // What follows the frame in the same read belongs to no request.
      if (direct) {
        reader_.Appended(got, chunk);
      } else {
        reader_.ProcessData(chunk);
      }
      continue;
    }
    reader_.Awaiting(false);
    // Closed, so that an answer still to come is never taken for another request's.
    CloseSocket();
    if (result == CSocketX::ReadResult::Abandoned) throw runtime::AbandonedRequest();
    // A frame cut short is no answer: never hand back a part of it.
    if (result == CSocketX::ReadResult::TimedOut) RaiseTransport(XMLProcQueryTimeout, "ReceiveDataFromServer");
    RaiseTransport(XMLProcGeneralError, "ReceiveDataFromServer");
  }
}

std::string CWinsockMgr::Exchange(std::string_view sQueryIn, bool fNoQueryHeader) {
  PrepareQuery(sQueryIn, fNoQueryHeader);
  SendDataToServer();
  ReceiveDataFromServer();
  std::string answer = InterpretResults();
  // In event mode the reader goes back to waiting for the next pushed frame;
  // left complete it would hand this answer to the sink again.
  if (eventSink_) {
    reader_.Reset();
    reader_.Awaiting(true);
  }
  return answer;
}

std::string CWinsockMgr::InterpretResults() {
  if (reader_.Compressed()) noticedesk::GMsgHandler.LogDiagnostic("uncompressing payload...");
  return reader_.InterpretResults();
}

void CWinsockMgr::SendLogin() {
  std::string answer = Exchange(LoginRequest(loginName_, loginPassword_), true);
  ProcessLoginResults(answer);
}

void CWinsockMgr::ProcessLoginResults(const std::string& answer) {
  runtime::xml::Document document;
  if (!document.loadXML(answer)) RaiseTransport(XMLProcGeneralServerError, "ProcessLoginResults", answer);
  MDatasetUtil::ValidateDocument(document);
  const runtime::xml::Node first = document.documentElement().firstChild();
  if (runtime::UCase(runtime::Trim(first.nodeName())) != "ERROR") return;
  const runtime::xml::Node message = first.attributes().item(0);
  if (message && toolbase::MUtility::StringMatch(message.nodeValue(), "Login Failed", true)) {
    RaiseTransport(XMLProcLoginError, "ProcessLoginResults");
  }
  RaiseTransport(XMLProcGeneralServerError, "ProcessLoginResults", answer);
}

void CWinsockMgr::DataServerLogin(std::string_view sUser, std::string_view sPassword) {
  // A login is a query like any other: it never writes while another waits.
  if (toolbase::GUtility.IsConnectionBusy()) RaiseTransport(XMLProcReentrantError, "DataServerLogin");
  if (runtime::RequestAbandoned()) throw runtime::AbandonedRequest();  // it sends nothing more
  const auto self = weak_from_this().lock();
  BusyGuard busy;
  loginName_ = sUser;
  loginPassword_ = sPassword;
  if (!ConnectionUsable()) {
    ConnectToServer();
    if (!ConnectionOk()) RaiseTransport(XMLProcConnectionTimeout, "DataServerLogin");
  }
  SendLogin();
}

bool CWinsockMgr::LoginToDataServer(std::string_view sUser, std::string_view sPassword) {
  try {
    DataServerLogin(sUser, sPassword);
    return true;
  } catch (const runtime::ComError& e) {
    const int32_t code = MXMLProc::ErrorHandler()->code(e.Number());
    if (code == XMLProcLoginError || code == XMLProcConnectionRefusedError || code == XMLProcInvalidDSHost) {
      return false;
    }
    if (e.Number() == kWsaTimedOut) RaiseTransport(XMLProcConnectionTimeout, "LoginToDataServer");
    throw runtime::ComError(e.Number(), "LoginToDataServer", e.Description());
  }
}

void CWinsockMgr::Reconnect() {
  // It replaces the connection a waiting request reads from.
  if (toolbase::GUtility.IsConnectionBusy()) RaiseTransport(XMLProcReentrantError, "Reconnect");
  const auto self = weak_from_this().lock();
  BusyGuard busy;
  ConnectToServer();
  SendLogin();
}

void CWinsockMgr::ReconnectForRequest() {
  ConnectToServer();
  SendLogin();
}

std::string CWinsockMgr::RunQuerySync(std::string_view sQueryIn, bool fNoQueryHeader) {
  if (toolbase::GUtility.IsConnectionBusy()) {
    if (noticedesk::GMsgHandler.IsLoggingDiagnostic()) {
      noticedesk::GMsgHandler.LogDiagnostic("RunQuerySync reentrant error, Query: " + std::string(sQueryIn), Module());
    }
    RaiseTransport(XMLProcReentrantError, "RunQuerySync");
  }
  if (runtime::RequestAbandoned()) throw runtime::AbandonedRequest();  // it sends nothing more
  // A handler run while waiting may drop the thread's connection object.
  const auto self = weak_from_this().lock();
  BusyGuard busy;
  try {
    SentDataLog::LogSentRequest(sQueryIn);
    if (!ConnectionUsable()) {
      ReconnectForRequest();
      if (!ConnectionOk()) RaiseTransport(XMLProcConnectionTimeout, "RunQuerySync");
    }
    std::string answer = Exchange(sQueryIn, fNoQueryHeader);
    noticedesk::GMsgHandler.LogReceivedData(answer);
    MXMLProc::SetLastActivityDate(CurrentDate());
    return answer;
  } catch (const runtime::ComError& e) {
    MXMLProc::SetLastActivityDate(CurrentDate());
    throw e.Inside("CWinsockMgr.RunQuerySync");
  }
}

std::string CWinsockMgr::ConnectSocket(std::string_view sQueryIn, bool fNoQueryHeader) {
  // It replaces the connection a waiting request reads from.
  if (toolbase::GUtility.IsConnectionBusy()) RaiseTransport(XMLProcReentrantError, "ConnectSocket");
  const auto self = weak_from_this().lock();
  BusyGuard busy;
  try {
    ConnectToServer();
    if (!ConnectionOk()) RaiseTransport(XMLProcConnectionTimeout, "ConnectSocket");
    return Exchange(sQueryIn, fNoQueryHeader);
  } catch (const runtime::ComError& e) {
    throw e.Inside("CWinsockMgr.ConnectSocket");
  }
}

void CWinsockMgr::CloseSocket() {
  if (!socket_) return;
  noticedesk::GMsgHandler.LogDiagnostic("CloseSocket", Module());
  socket_->Close();
  StopEventWatch();
  try {
    HandleSocketErrorCB(false);
  } catch (...) {
    // The callback's trouble is not the caller's: the socket is closed.
  }
}

void CWinsockMgr::StartLongQuery(int32_t iTimeOut) {
  if (socket_ && receiveTimeout_ < iTimeOut) socket_->ReceiveTimeout(iTimeOut);
}

void CWinsockMgr::EndLongQuery() {
  if (socket_ && socket_->ReceiveTimeout() != receiveTimeout_) socket_->ReceiveTimeout(receiveTimeout_);
}

void CWinsockMgr::InitializeEventService(std::shared_ptr<IProcessEvent> pe) {
  eventSink_ = std::move(pe);
  reader_.Reset();
  reader_.Awaiting(true);
  if (eventSink_ && ConnectionOk()) StartEventWatch();
}

void CWinsockMgr::SuspendEventService() {
  eventSink_.reset();
  reader_.Awaiting(false);
  StopEventWatch();
}

void CWinsockMgr::StartEventWatch() {
  eventWatch_ = runtime::ScopedWatch(runtime::EventLoop::Current(), socket_->Descriptor(), runtime::ioRead,
                                     [owner = weak_from_this()](unsigned) {
                                       if (const auto self = owner.lock()) self->OnSocketEvent();
                                     });
}

void CWinsockMgr::StopEventWatch() { eventWatch_.reset(); }

void CWinsockMgr::OnSocketEvent() {
  // A synchronous exchange reads its answer itself.
  if (receiving_ || !eventSink_ || !socket_) return;
  std::string data;
  const auto result = socket_->ReadAvailable(data);
  if (result == CSocketX::ReadResult::Data) {
    ProcessEventData(data);
    return;
  }
  if (result == CSocketX::ReadResult::TimedOut) return;
  // The peer closed or the socket failed: a frame cut short is not delivered.
  const int32_t error = result == CSocketX::ReadResult::Failed ? socket_->LastError() : 0;
  if (error == 0) {
    EndEventConnection("The server closed the connection");
    return;
  }
  EndEventConnection("CWinsockMgr.ISocketXObjNotify_Close: " + std::to_string(error) + " " +
                     std::string(MXMLProc::WinsockErrorText(error)));
}

void CWinsockMgr::ProcessEventData(std::string& data) {
  bool more = reader_.ProcessData(data);
  while (more && eventSink_) {
    if (!DeliverEvent()) return;
    more = reader_.ProcessData(data);
  }
  DeliverEvent();
}

// False when the frame was no answer and the connection has ended.
bool CWinsockMgr::DeliverEvent() {
  if (reader_.Awaiting() || !eventSink_) return true;
  const std::shared_ptr<IProcessEvent> sink = eventSink_;
  std::string answer;
  try {
    answer = InterpretResults();
  } catch (const runtime::ComError& e) {
    EndEventConnection(e.Source() + ": " + std::to_string(e.Number()) + " " + e.Description());
    return false;
  }
  reader_.Reset();
  reader_.Awaiting(true);
  try {
    sink->ProcessEvent(answer);
  } catch (const std::exception& e) {
    // The sink's trouble is its own, and the stream is in step: go on.
    LogEventError(std::string("IProcessEvent.ProcessEvent: ") + e.what());
  }
  return true;
}

void CWinsockMgr::EndEventConnection(std::string_view reason) noexcept {
  reader_.Reset();
  reader_.Awaiting(false);
  LogEventError(reason);
  try {
    CloseSocket();
  } catch (...) {
    // Only its diagnostic line can fail, and that before anything is closed.
    socket_->Close();
    StopEventWatch();
  }
}

}  // namespace markupworks
