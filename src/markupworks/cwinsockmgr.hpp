// The one TCP connection of a client thread to the data server: its settings
// (host, port, time-outs in seconds, login), the login, the synchronous
// request RunQuerySync with its guard against reentrance and its automatic
// reconnect, long queries, and an event mode that hands every answer to a
// sink. Reached through GXMLProc, which forwards to the thread's instance
// (MXMLProc::WinsockMgr).
//
// While RunQuerySync waits for its answer the thread's event loop runs, so
// timers and other watches are served; a RunQuerySync started by one of them
// fails at once with the busy error (code 32) and leaves the first alone.
// A wait of a request given up because its caller has gone
// (runtime/abandon.hpp) ends at once: the connection is closed, as after a
// time-out, and runtime::AbandonedRequest is raised; such a request sends
// nothing more.
//
// Transport errors are raised through the transport's error handler, which
// the client registers first (base 1700, size 100): number (base + code) with
// the bits 0x80040000, source "XML_Processor.CWinsockMgr.<member>".
//
// Event mode needs the object to be owned by a std::shared_ptr (as the
// thread's instance is). Its answers reach the sink while whoever runs the
// thread's loop waits for something else, so nothing is raised there: a
// connection that fails or closes, or a frame that is no answer, is logged as
// an error and ends the connection as CloseSocket does, the socket-error
// callback hearing SocketError(false); the next RunQuerySync reconnects. An
// exception of the sink is logged, and delivery goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "markupworks/data_server_frame.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CSocketX;
class IProcessEvent;
class ISocketError;

namespace testing {
struct WinsockMgrAccess;
}

class CWinsockMgr : public runtime::Object, public std::enable_shared_from_this<CWinsockMgr> {
public:
  CWinsockMgr();
  ~CWinsockMgr() override;
  CWinsockMgr(const CWinsockMgr&) = delete;
  CWinsockMgr& operator=(const CWinsockMgr&) = delete;

  // Seconds, read when a connection is made (10, 15 and 0 at first; a
  // receive time-out of 0 or less waits 30 s).
  int32_t ConnectTimeout() const noexcept { return connectTimeout_; }
  void ConnectTimeout(int32_t value) noexcept { connectTimeout_ = value; }
  int32_t SendTimeout() const noexcept { return sendTimeout_; }
  void SendTimeout(int32_t value) noexcept { sendTimeout_ = value; }
  int32_t ReceiveTimeout() const noexcept { return receiveTimeout_; }
  void ReceiveTimeout(int32_t value) noexcept { receiveTimeout_ = value; }

  // The transaction nesting count the query objects keep here.
  int16_t TransCount() const noexcept { return transCount_; }
  void TransCount(int16_t value) noexcept { transCount_ = value; }

  // Stores host and port for the next connect; resolves nothing.
  void ResolveINETAddress(std::string_view sRemoteHost, int32_t iPortNumber);
  const std::string& ServerAddress() const noexcept { return serverAddress_; }
  int32_t RemotePort() const noexcept { return port_; }

  const std::string& LoginName() const noexcept { return loginName_; }
  void LoginName(std::string_view value) { loginName_ = value; }
  const std::string& LoginPassword() const noexcept { return loginPassword_; }
  void LoginPassword(std::string_view value) { loginPassword_ = value; }

  // Stores name and password (kept even when refused), connects when not
  // connected (or the server closed the connection meanwhile) and logs in;
  // raises on failure (29 when refused).
  void DataServerLogin(std::string_view sUser, std::string_view sPassword);
  // DataServerLogin, false when the login is refused, the connection refused
  // or the host invalid; a connect that timed out raises code 23.
  bool LoginToDataServer(std::string_view sUser, std::string_view sPassword);

  // Sends a request (or the identifier of a stored query) and returns the
  // answer, reconnecting and logging in again first (once) when the
  // connection is down, the server closed it meanwhile or an answer nobody
  // asked for waits in it. Failures come with " inside
  // CWinsockMgr.RunQuerySync" added to their source; the busy counter is
  // back where it was.
  std::string RunQuerySync(std::string_view sQueryIn, bool fNoQueryHeader = false);
  // One exchange on a new connection, without login; refused with the busy
  // error while a request waits, as it replaces the connection.
  std::string ConnectSocket(std::string_view sQueryIn, bool fNoQueryHeader = false);
  // Connects and logs in with the stored name and password; refused with the
  // busy error while a request waits.
  void Reconnect();
  // Closes the connection (nothing before the first connect); the next
  // RunQuerySync reconnects.
  void CloseSocket();
  bool ConnectionOk() const noexcept;
  // Bytes of the answer under way (or the last one) received so far, its
  // frame's header included: a long download's progress.
  uint64_t AnswerReceived() const noexcept { return reader_.Received(); }
  // The socket's state (4 connected, 0 closed) and last Winsock error;
  // before the first connect both raise 91.
  int32_t GetSocketState() const;
  int32_t GetSocketLastError() const;

  // Lengthens the receive time-out of the current connection to iTimeOut
  // seconds when ReceiveTimeout is shorter; EndLongQuery puts ReceiveTimeout
  // back.
  void StartLongQuery(int32_t iTimeOut);
  void EndLongQuery();

  // Event mode: every answer that arrives while the thread's event loop runs
  // goes to pe->ProcessEvent.
  void InitializeEventService(std::shared_ptr<IProcessEvent> pe);
  void SuspendEventService();

  void SocketErrorCB(std::shared_ptr<ISocketError> callback) { socketErrorCB_ = std::move(callback); }
  void HandleSocketErrorCB(bool fShutDown);

  void ValidateDomDoc(const runtime::xml::Node& xDoc) const;

  // The most a compressed answer may inflate to; beyond it the answer fails
  // with code 25 ("Buffer too small").
  size_t InflateLimit() const noexcept { return reader_.InflateLimit(); }
  void InflateLimit(size_t limit) noexcept { reader_.InflateLimit(limit); }
  // The most an answer may hold as it arrives (1 GiB at first); a larger one
  // is read to its end without being kept and fails with code 22 ("Answer
  // too large (n bytes)"), the connection staying usable.
  size_t AnswerLimit() const noexcept { return reader_.AnswerLimit(); }
  void AnswerLimit(size_t limit) noexcept { reader_.AnswerLimit(limit); }

private:
  // Tests reach the socket and the frame routines through it.
  friend struct testing::WinsockMgrAccess;

  // ConnectionOk, the peer has not closed the connection meanwhile and no
  // answer waits in it that no request asked for; a connection that fails
  // this is closed here, to be opened again.
  bool ConnectionUsable();
  // Reconnect inside a request that holds the busy counter already.
  void ReconnectForRequest();
  void ConnectToServer();
  void SendLogin();
  void ProcessLoginResults(const std::string& answer);
  void PrepareQuery(std::string_view sQueryIn, bool fNoQueryHeader);
  void SendDataToServer();
  void ReceiveDataFromServer();
  std::string Exchange(std::string_view sQueryIn, bool fNoQueryHeader);
  std::string InterpretResults();

  void StartEventWatch();
  void StopEventWatch();
  void OnSocketEvent();
  void ProcessEventData(std::string& data);
  bool DeliverEvent();
  void EndEventConnection(std::string_view reason) noexcept;

  std::shared_ptr<CSocketX> socket_;
  std::shared_ptr<ISocketError> socketErrorCB_;
  std::shared_ptr<IProcessEvent> eventSink_;
  runtime::ScopedWatch eventWatch_;
  std::string serverAddress_;
  int32_t port_ = 0;
  int32_t connectTimeout_ = 10;
  int32_t sendTimeout_ = 15;
  int32_t receiveTimeout_ = 0;
  int16_t transCount_ = 0;
  std::string loginName_ = "system";
  std::string loginPassword_;

  std::string frame_;
  size_t written_ = 0;
  AnswerReader reader_;
  bool receiving_ = false;  // a synchronous exchange reads the socket
};

}  // namespace markupworks
