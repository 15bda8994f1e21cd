/*
 * Checks server answers and turns them into error records or dataset objects. A text goes through
 * LoadXML, which parses it, has ValidateServerResponse reject an ERROR answer, and fills a
 * dataset; the iterator and single-object loaders build on that result and pass its null on.
 * ErrorReturned is a separate probe that leaves the error record alone. The record and the
 * set-value buffer are kept per thread, so the details of an error must be read on the thread that
 * met it.
 */
#include "askwire/mxml_util_answers.hpp"

#include "askwire/cxml_error.hpp"
#include "markupworks/cxmldataset.hpp"
#include "markupworks/cxmlobject.hpp"
#include "markupworks/cxmlobjectiterator.hpp"
#include "markupworks/gxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/text.hpp"
#include "toolbase/cstring.hpp"

namespace askwire::MXML_Util {

// The transport's clients tell this number from other failures.
static_assert(XmlqNumber(xmlqParseFailed) == markupworks::kAnswerNotXml);

namespace {

using runtime::xml::Node;

constexpr int32_t kDiagnosticLength = 500;
constexpr int32_t kSetValuePadding = 10000;

// Skips comments and other nodes before the root element. Without a root the result is an empty
// node.
Node DocumentElement(const Node& xDoc) {
  for (Node child = xDoc.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == runtime::xml::NODE_ELEMENT) return child;
  }
  return {};
}

// The children of an ERROR element that set a field, by their name in upper case.
void SetFromChild(CXML_Error& record, const Node& child) {
  const std::string name = runtime::UCase(child.nodeName());
  // The explicit type picks the setter among overloads that share a name with their getter. It
  // stays null for an unknown child, whose text is then never read and so cannot raise.
  void (CXML_Error::*setter)(std::string_view) = nullptr;
  if (name == "VENDORMESSAGE") {
    setter = &CXML_Error::VendorMessage;
  } else if (name == "MESSAGE") {
    setter = &CXML_Error::Message;
  } else if (name == "CONTEXT") {
    setter = &CXML_Error::Context;
  } else if (name == "ORIGINATOR") {
    setter = &CXML_Error::Originator;
  } else if (name == "DATA") {
    setter = &CXML_Error::Data;
  }
  if (setter != nullptr) (record.*setter)(markupworks::GXMLProc.ChildCDATAText(child));
}

}  // namespace

void RaiseError(xmlqErrNums code, std::string description, std::string source) {
  // The order differs from RaiseError's own parameters: ComError takes the source before the
  // description.
  throw runtime::ComError(XmlqNumber(code), std::move(source), std::move(description));
}

const std::shared_ptr<CXML_Error>& XMLError() {
  thread_local const std::shared_ptr<CXML_Error> record = std::make_shared<CXML_Error>();
  return record;
}

const std::shared_ptr<toolbase::CString>& SetValueBuffer() {
  thread_local const std::shared_ptr<toolbase::CString> buffer = [] {
    auto made = std::make_shared<toolbase::CString>();
    made->Padding(kSetValuePadding);
    return made;
  }();
  return buffer;
}

void LogDiagnosticText(std::string_view prefix, std::string_view text) {
  if (!noticedesk::GMsgHandler.IsLoggingDiagnostic()) return;
  noticedesk::GMsgHandler.LogDiagnostic(std::string(prefix) + runtime::Left(text, kDiagnosticLength) + "...");
}

void ValidateServerResponse(const Node& xDoc) {
  // Must run first: it raises for an empty node, a wrong root or a root without children, so the
  // next line has a first child to look at.
  markupworks::GXMLProc.ValidateDomDoc(xDoc);
  const Node error = DocumentElement(xDoc).firstChild();
  if (runtime::UCase(runtime::Trim(error.nodeName())) != "ERROR") return;

  CXML_Error& record = *XMLError();
  // Done only once the answer is known to be an ERROR, so a good answer leaves the record as it
  // was. Without it, fields this answer lacks would keep the values of an earlier one.
  record.Clear();
  const runtime::xml::NamedNodeMap attributes = error.attributes();
  for (int32_t i = 0, count = attributes.length(); i < count; ++i) {
    const Node attribute = attributes.item(i);
    std::vector<runtime::Variant> value{runtime::Variant(attribute.nodeValue())};
    try {
      // Finds the field by name in any letter case. The try block is inside the loop, so
      // code="x42" leaves Code at 0 and the attributes after it are still read.
      record.Invoke(attribute.nodeName(), value);
    } catch (const runtime::ComError&) {
      // An attribute that names no field, or whose value does not fit it, is skipped.
    }
  }
  // Children come after the attributes, so a MESSAGE child replaces a Message attribute.
  const runtime::xml::NodeList children = error.childNodes();
  for (int32_t i = 0, count = children.length(); i < count; ++i) {
    try {
      SetFromChild(record, children.item(i));
    } catch (const runtime::ComError&) {
      // A child that cannot be read (text that is no CDATA) is skipped.
    }
  }
  RaiseError(xmlqResponseError, record.Message());
}

std::string ErrorReturned(std::string_view sXml) {
  try {
    runtime::xml::Document document;
    // The result is not tested: a text that does not parse has no document element, so the next
    // line raises and the handler reports it.
    document.loadXML(sXml);
    const Node error = document.documentElement().selectSingleNode("/RESPONSE/ERROR");
    if (!error) return {};
    // Takes the first attribute whatever its name: with Code="1" before the Message the result is
    // "1".
    return error.attributes().item(0).nodeValue();
  } catch (const runtime::ComError& e) {
    throw runtime::ComError(kErrorReturnedFailed, "MXML_Util.bar ErrorReturned", "XML3 not installed: " + e.Description());
  }
}

std::shared_ptr<markupworks::CXMLDataset> LoadXML(std::string_view sXml, bool fMaterializeSchema) {
  // Logged before parsing, so an unreadable text shows up in the log too.
  LogDiagnosticText("LoadXML: ", sXml);
  runtime::xml::Document document;
  if (!document.loadXML(sXml)) return nullptr;
  ValidateServerResponse(document);
  auto dataset = std::make_shared<markupworks::CXMLDataset>();
  // Without the schema the dataset stays empty: no caller asks for that.
  if (fMaterializeSchema) dataset->MaterializeSchema(document);
  return dataset;
}

std::shared_ptr<markupworks::CXMLObjectIterator> LoadXMLObjectIterator(std::string_view sXml) {
  // An ERROR answer raises in this call; null means only that the text did not parse.
  const std::shared_ptr<markupworks::CXMLDataset> dataset = LoadXML(sXml, true);
  if (!dataset) return nullptr;
  return dataset->createObjectIterator();
}

std::shared_ptr<markupworks::CXMLObject> LoadXMLObject(std::string_view sXml) {
  const std::shared_ptr<markupworks::CXMLObjectIterator> iterator = LoadXMLObjectIterator(sXml);
  if (!iterator) return nullptr;
  return iterator->NextObject();
}

}  // namespace askwire::MXML_Util
