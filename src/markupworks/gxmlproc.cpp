/*
 * Forwards the public transport calls to the objects that do the work and raises their errors
 * unchanged. Anything about the connection goes through Connection(), which fetches the calling
 * thread's object anew for each call, so settings last only as long as that object. The activity
 * date and the error handler come from MXMLProc, and the text rules and document check from
 * MDatasetUtil. Only the two counting members work here, walking the XML themselves.
 */
#include "markupworks/gxmlproc.hpp"

#include "markupworks/cwinsockmgr.hpp"
#include "markupworks/iprocessevent.hpp"
#include "markupworks/isocketerror.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"

namespace markupworks {

namespace {

// A copy, so that the object outlives a call during which a handler drops
// the thread's instance.
std::shared_ptr<CWinsockMgr> Connection() { return MXMLProc::WinsockMgr(); }

// Finds the root element for the counting members, skipping nodes before it that are not elements.
// A null node and a document without a root raise the same error, with the member's name in its
// source, such as "GXMLProc.ClassCount". Callers use the result unchecked, so it must never be
// null.
runtime::xml::Node RootOf(const runtime::xml::Node& nodeDoc, std::string_view member) {
  if (!nodeDoc) runtime::RaisePlatformError(runtime::errObjectNotSet, "GXMLProc." + std::string(member));
  runtime::xml::Node root = MDatasetUtil::FirstChildElement(nodeDoc);
  if (!root) runtime::RaisePlatformError(runtime::errObjectNotSet, "GXMLProc." + std::string(member));
  return root;
}

}  // namespace

std::string GXMLProcClass::EscToTokenDelimiter(std::string sStr) const {
  return MDatasetUtil::EscToTokenDelimiter(std::move(sStr));
}

std::string GXMLProcClass::TokenDelimiterToEsc(std::string sStr) const {
  return MDatasetUtil::TokenDelimiterToEsc(std::move(sStr));
}

void GXMLProcClass::FreezeLastActivityDate(bool fState) const { MXMLProc::FreezeActivityDate(fState); }
runtime::Date GXMLProcClass::LastActivityDate() const { return MXMLProc::GetLastActivityDate(); }
void GXMLProcClass::LastActivityDate(runtime::Date date) const { MXMLProc::SetLastActivityDate(date); }

// The pointer returned by Connection() lives until the end of the full expression and so covers
// the whole call. A reference or raw pointer kept from it would not be covered. Getters take this
// path too, so after InitializeSocket they read a new object's defaults.
int32_t GXMLProcClass::ConnectTimeout() const { return Connection()->ConnectTimeout(); }
void GXMLProcClass::ConnectTimeout(int32_t seconds) const { Connection()->ConnectTimeout(seconds); }
int32_t GXMLProcClass::SendTimeout() const { return Connection()->SendTimeout(); }
void GXMLProcClass::SendTimeout(int32_t seconds) const { Connection()->SendTimeout(seconds); }
int32_t GXMLProcClass::ReceiveTimeout() const { return Connection()->ReceiveTimeout(); }
void GXMLProcClass::ReceiveTimeout(int32_t seconds) const { Connection()->ReceiveTimeout(seconds); }
int16_t GXMLProcClass::TransCount() const { return Connection()->TransCount(); }
void GXMLProcClass::TransCount(int16_t count) const { Connection()->TransCount(count); }

// Has to come before the first query: with no address set, RunQuerySync fails with an
// invalid-argument error.
void GXMLProcClass::ResolveINETAddress(std::string_view sRemoteHost, int32_t iPortNumber) const {
  Connection()->ResolveINETAddress(sRemoteHost, iPortNumber);
}

std::string GXMLProcClass::ServerAddress() const { return Connection()->ServerAddress(); }

// False does not cover every failure: a connect that times out raises error 23 instead.
bool GXMLProcClass::LoginToDataServer(std::string_view sUser, std::string_view sPassword) const {
  return Connection()->LoginToDataServer(sUser, sPassword);
}

void GXMLProcClass::DataServerLogin(std::string_view sUser, std::string_view sPassword) const {
  Connection()->DataServerLogin(sUser, sPassword);
}

// This and GetSocketState raise 91 on a fresh connection object instead of returning a neutral
// value.
int32_t GXMLProcClass::GetSocketLastError() const { return Connection()->GetSocketLastError(); }
int32_t GXMLProcClass::GetSocketState() const { return Connection()->GetSocketState(); }
void GXMLProcClass::CloseSocket() const { Connection()->CloseSocket(); }
// Does not go through Connection(), which would make an object just to drop it. A call still
// running holds its own pointer, so its object lives until that call returns.
void GXMLProcClass::InitializeSocket() const { MXMLProc::ReleaseWinsockMgr(); }
void GXMLProcClass::Reconnect() const { Connection()->Reconnect(); }
bool GXMLProcClass::IsConnectionOk() const { return Connection()->ConnectionOk(); }

std::string GXMLProcClass::RunQuerySync(std::string_view sQueryIn, bool fNoQueryHeader) const {
  return Connection()->RunQuerySync(sQueryIn, fNoQueryHeader);
}

std::string GXMLProcClass::ConnectSocket(std::string_view sQueryIn, bool fNoQueryHeader) const {
  return Connection()->ConnectSocket(sQueryIn, fNoQueryHeader);
}

void GXMLProcClass::ValidateDomDoc(const runtime::xml::Node& xDoc) const { MDatasetUtil::ValidateDocument(xDoc); }

// Returns a reference to the pointer MXMLProc holds; a caller that wants to keep the handler must
// copy it.
const std::shared_ptr<toolbase::CErrorHandler>& GXMLProcClass::XML_ProcessorErrorHandler() const {
  return MXMLProc::ErrorHandler();
}

std::string GXMLProcClass::LoginName() const { return Connection()->LoginName(); }
void GXMLProcClass::LoginName(std::string_view sName) const { Connection()->LoginName(sName); }
std::string GXMLProcClass::LoginPassword() const { return Connection()->LoginPassword(); }
void GXMLProcClass::LoginPassword(std::string_view sPassword) const { Connection()->LoginPassword(sPassword); }

// The handler goes to the connection object current at this moment. One made after
// InitializeSocket has not been given it, so register again; the same holds for SocketErrorCB.
void GXMLProcClass::InitializeEventService(std::shared_ptr<IProcessEvent> pe) const {
  Connection()->InitializeEventService(std::move(pe));
}

void GXMLProcClass::SuspendEventService() const { Connection()->SuspendEventService(); }

void GXMLProcClass::SocketErrorCB(std::shared_ptr<ISocketError> callback) const {
  Connection()->SocketErrorCB(std::move(callback));
}

void GXMLProcClass::StartLongQuery(int32_t iTimeOut) const { Connection()->StartLongQuery(iTimeOut); }
void GXMLProcClass::EndLongQuery() const { Connection()->EndLongQuery(); }

int32_t GXMLProcClass::ClassCount(const runtime::xml::Node& nodeDoc) const {
  // Takes the first SCHEMA at any depth below the root, then counts CLASS at any depth below that.
  // A SCHEMA without classes gives 0, and only a missing one raises.
  const runtime::xml::Node schema = RootOf(nodeDoc, "ClassCount").getElementsByTagName("SCHEMA").item(0);
  if (!schema) runtime::RaisePlatformError(runtime::errObjectNotSet, "GXMLProc.ClassCount");
  return schema.getElementsByTagName("CLASS").length();
}

int32_t GXMLProcClass::CellCount(const runtime::xml::Node& nodeDoc) const {
  // Counts position over nodes of every kind, so a comment or text node ahead of the wanted
  // element shifts it. The loop below looks at elements only.
  const runtime::xml::Node second = RootOf(nodeDoc, "CellCount").childNodes().item(1);
  if (!second) runtime::RaisePlatformError(runtime::errObjectNotSet, "GXMLProc.CellCount");
  int32_t count = 0;
  for (runtime::xml::Node element = MDatasetUtil::FirstChildElement(second); element;
       element = MDatasetUtil::NextSiblingElement(element)) {
    if (element.getAttribute("Class") == "Cell") ++count;
  }
  return count;
}

std::string GXMLProcClass::ChildCDATAText(const runtime::xml::Node& nodeParent) const {
  return MDatasetUtil::ChildCDATAText(nodeParent);
}

}  // namespace markupworks
