// GXMLProc: the public face of the data-server transport, one per thread and
// used without creating it. It keeps nothing of its own; its members reach
// the thread's connection object (made with its defaults on first need), the
// transport's error handler and last-activity date, and the XML text rules.
//
//   toolbase::MUtility::RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), 1700, 100);
//   GXMLProc.ResolveINETAddress("dataserver", 6444);
//   if (!GXMLProc.LoginToDataServer(user, scrambledPassword)) ...
//   std::string answer = GXMLProc.RunQuerySync(request);
//
// Errors raised below any member reach the caller unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/xml.hpp"

namespace toolbase {
class CErrorHandler;
}

namespace markupworks {

class IProcessEvent;
class ISocketError;

class GXMLProcClass {
public:
  static constexpr std::string_view kDefaultHost = "localhost";
  static constexpr int32_t kDefaultPort = 6444;

  std::string EscToTokenDelimiter(std::string sStr) const;
  std::string TokenDelimiterToEsc(std::string sStr) const;

  void FreezeLastActivityDate(bool fState) const;
  runtime::Date LastActivityDate() const;
  void LastActivityDate(runtime::Date date) const;

  int32_t ConnectTimeout() const;
  void ConnectTimeout(int32_t seconds) const;
  int32_t SendTimeout() const;
  void SendTimeout(int32_t seconds) const;
  int32_t ReceiveTimeout() const;
  void ReceiveTimeout(int32_t seconds) const;
  int16_t TransCount() const;
  void TransCount(int16_t count) const;

  void ResolveINETAddress(std::string_view sRemoteHost = kDefaultHost, int32_t iPortNumber = kDefaultPort) const;
  std::string ServerAddress() const;

  bool LoginToDataServer(std::string_view sUser, std::string_view sPassword) const;
  void DataServerLogin(std::string_view sUser, std::string_view sPassword) const;
  int32_t GetSocketLastError() const;
  int32_t GetSocketState() const;
  void CloseSocket() const;
  // Drops the thread's connection object; the next member that needs one
  // makes a fresh one with the creation defaults.
  void InitializeSocket() const;
  void Reconnect() const;
  bool IsConnectionOk() const;

  std::string RunQuerySync(std::string_view sQueryIn, bool fNoQueryHeader = false) const;
  std::string ConnectSocket(std::string_view sQueryIn, bool fNoQueryHeader = false) const;

  // Raises 4, 26 or 27 when the document is no data-server answer.
  void ValidateDomDoc(const runtime::xml::Node& xDoc) const;
  const std::shared_ptr<toolbase::CErrorHandler>& XML_ProcessorErrorHandler() const;

  std::string LoginName() const;
  void LoginName(std::string_view sName) const;
  std::string LoginPassword() const;
  void LoginPassword(std::string_view sPassword) const;

  void InitializeEventService(std::shared_ptr<IProcessEvent> pe) const;
  void SuspendEventService() const;
  void SocketErrorCB(std::shared_ptr<ISocketError> callback) const;

  void StartLongQuery(int32_t iTimeOut) const;
  void EndLongQuery() const;

  // The CLASS elements below the first SCHEMA of the document's root (91
  // when there is no root or no SCHEMA).
  int32_t ClassCount(const runtime::xml::Node& nodeDoc) const;
  // The element children of the root's second child node whose Class
  // attribute is exactly "Cell" (91 when the root has fewer than two children).
  int32_t CellCount(const runtime::xml::Node& nodeDoc) const;
  // The joined CDATA sections of the element, line feeds made CR LF; comment
  // children are removed from it.
  std::string ChildCDATAText(const runtime::xml::Node& nodeParent) const;
};

inline thread_local GXMLProcClass GXMLProc;

}  // namespace markupworks
