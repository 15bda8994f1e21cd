/*
 * Turns a server answer into CXML_Query objects, one per class. Query sends the text, parses the
 * answer into document_ and has it checked before Load sees it. Load parses the text again into a
 * new document that its queries share, fills each query and files it through Add.
 */
#include "askwire/nxml_query.hpp"

#include "askwire/mxml_util_answers.hpp"
#include "markupworks/gxmlproc.hpp"

namespace askwire {

bool NXML_Query::Add(const std::shared_ptr<CXML_Query>& xmlQuery, const std::optional<runtime::Variant>& vKey) {
  const std::string key = queries_.KeyFor(vKey);
  if (!xmlQuery) return false;
  queries_.Add(xmlQuery, key);
  return true;
}

void NXML_Query::Load(std::string_view sXml) {
  // The queries share this document; whether it parsed is not asked, since
  // the walk below raises 91 where the shape it needs is missing.
  auto document = std::make_shared<runtime::xml::Document>();
  document->loadXML(sXml);
  const runtime::xml::Node schema = document->documentElement().firstChild().firstChild();
  for (runtime::xml::Node cls = schema.firstChild(); cls; cls = cls.nextSibling()) {
    auto query = std::make_shared<CXML_Query>();
    query->SetDocument(document);
    const std::string className = cls.attributes().item(0).nodeValue();
    query->LoadRecordset(className);
    query->TableName(className);
    Add(query, runtime::Variant(className));
  }
}

void NXML_Query::Query(std::string_view sSql, bool fNoQueryHeader) {
  const std::string answer = markupworks::GXMLProc.RunQuerySync(sSql, fNoQueryHeader);
  // document_ takes the new answer before the check below, so XML() gives that answer even when
  // ValidateServerResponse raises.
  if (!document_->loadXML(answer)) {
    MXML_Util::RaiseError(xmlqParseFailed, "XML Parser could not load document", "");
  }
  MXML_Util::ValidateServerResponse(*document_);
  Load(answer);
}

}  // namespace askwire
