/*
 * Builds a stored procedure request as an XML document, sends it and reads values out of the
 * answer. Name creates the document and its PROCEDURE element, AddArgument appends to that
 * element, and Execute sends the text and hands the answer to ReadAnswer. Request and answer are
 * held separately, so a new Name leaves the last answer readable and a second Execute sends the
 * same request.
 */
#include "askwire/cxml_procedure.hpp"

#include "askwire/mxml_util_answers.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"

namespace askwire {

namespace {

using runtime::xml::Node;

[[noreturn]] void NotSet(std::string_view member) {
  runtime::RaisePlatformError(runtime::errObjectNotSet, "CXML_Procedure." + std::string(member));
}

// The element that holds the returned arguments: the answer root's first child.
Node ReturnedArguments(const runtime::xml::Document& answer, std::string_view member) {
  // In <RESPONSE><P><ARG/></P></RESPONSE> this is P, whatever its name; the arguments are its
  // children.
  const Node root = answer.documentElement();
  if (!root) NotSet(member);
  const Node arguments = root.firstChild();
  if (!arguments) NotSet(member);
  return arguments;
}

}  // namespace

std::string CXML_Procedure::Name() const {
  if (!procedure_) return {};
  return procedure_.getAttribute("Name").value_or("");
}

void CXML_Procedure::Name(std::string_view sName) {
  request_ = std::make_shared<runtime::xml::Document>();
  query_ = request_->createElement("QUERY");
  AppendAttribute(query_, "Type", "DB");
  // The remote settings are copied into the request here, so a later RemoteConnect takes effect at
  // the next Name.
  if (IsRemote()) {
    AppendAttribute(query_, "RemoteHost", remoteHost_);
    AppendAttribute(query_, "RemotePort", std::to_string(remotePort_));
    AppendAttribute(query_, "RemoteUser", remoteUser_);
    AppendAttribute(query_, "RemotePassword", remotePassword_);
    AppendAttribute(query_, "RemoteTimeout", std::to_string(remoteTimeout_));
  }
  request_->documentElement(query_);
  procedure_ = request_->createElement("PROCEDURE");
  AppendAttribute(procedure_, "Name", sName);
  query_.appendChild(procedure_);
}

void CXML_Procedure::AddArgument(std::string_view sArgValue, std::string_view sArgType, std::string_view sArgName,
                                 bool fArgNull) {
  // Name sets request_ and procedure_ together, so this one check covers both.
  if (!request_) NotSet("AddArgument");
  const Node argument = request_->createElement("ARG");
  AppendAttribute(argument, "Value", sArgValue);
  AppendAttribute(argument, "Type", sArgType);
  AppendAttribute(argument, "Name", sArgName);
  if (fArgNull) AppendAttribute(argument, "Null", "yes");
  procedure_.appendChild(argument);
}

runtime::Variant CXML_Procedure::Execute() {
  if (!request_) NotSet("Execute");
  // A transport failure raises before ReadAnswer starts, so the previous answer then stays
  // readable.
  return ReadAnswer(markupworks::GXMLProc.RunQuerySync(request_->xml(), false));
}

runtime::Variant CXML_Procedure::ReadAnswer(std::string_view answer) {
  // Dropped before parsing, so that after a text that does not parse ArgValue gives Empty and not
  // a value of the earlier call.
  answer_.reset();
  auto document = std::make_shared<runtime::xml::Document>();
  if (!document->loadXML(answer)) {
    MXML_Util::RaiseError(xmlqParseFailed, "XML Parser could not load document", "");
  }
  // Stored before the check, so an ERROR answer is kept as well, and ArgValue then reads from it.
  answer_ = std::move(document);
  MXML_Util::ValidateServerResponse(*answer_);
  const runtime::xml::NodeList returned = ReturnedArguments(*answer_, "Execute").childNodes();
  // Without children the index is -1, which finds no node and ends in 91.
  const Node last = returned.item(returned.length() - 1);
  if (!last) NotSet("Execute");
  runtime::Variant result = runtime::Variant::Null();
  const runtime::xml::NamedNodeMap attributes = last.attributes();
  for (int32_t i = 0, count = attributes.length(); i < count; ++i) {
    const Node attribute = attributes.item(i);
    // The name must match in letter case: an attribute called value leaves the result Null.
    if (attribute.nodeName() == "Value") result = attribute.nodeValue();
  }
  return result;
}

runtime::Variant CXML_Procedure::ArgValue(int16_t Index) const {
  if (!answer_) return {};
  const Node argument = ReturnedArguments(*answer_, "ArgValue").childNodes().item(Index);
  if (!argument) NotSet("ArgValue");
  // A child such as a CDATA section has no attributes to read, so it raises a type mismatch
  // instead of passing for Null.
  if (argument.nodeType() != runtime::xml::NODE_ELEMENT) {
    runtime::RaisePlatformError(runtime::errTypeMismatch, "CXML_Procedure.ArgValue");
  }
  const std::optional<std::string> value = argument.getAttribute("Value");
  if (!value) return runtime::Variant::Null();
  return runtime::Variant(*value);
}

void CXML_Procedure::RemoteConnect(std::string_view sHost, int32_t nPort, std::string_view sUser,
                                   std::string_view sPwd, int32_t nTOut) {
  remoteHost_ = sHost;
  remotePort_ = nPort;
  remoteUser_ = sUser;
  remotePassword_ = sPwd;
  remoteTimeout_ = nTOut;
  remote_ = true;
}

void CXML_Procedure::AppendAttribute(const Node& element, std::string_view name, std::string_view value) const {
  // The value is set as plain text and escaped when the document is written out, so callers pass
  // quotes and ampersands unescaped.
  const Node attribute = request_->createAttribute(name);
  attribute.nodeValue(value);
  element.attributes().setNamedItem(attribute);
}

}  // namespace askwire
