// NXML_Query: a DATASET answer that describes several classes turned into
// one CXML_Query per class, each holding only its own class's rows, kept
// under their class names. Keys behave as keyed_members.hpp says (text
// without regard to letter case, a number meaning the key of that text, the
// count when none is given).
//
//   NXML_Query queries;
//   queries.Query("SELECT * FROM REPORT_STATUS_V", false);  // one query, key "ROW"
//   queries.Load(answerWithClassesAandB);                   // adds "A" and "B"
//   auto cells = queries.Item(runtime::Variant("B"));       // TableName "B"
//
// Load adds to what is there: a class name that is already a key ends it
// with 457 after the classes before it were added, and so do the loader's
// errors (28005 to 28011, and 91 for text that does not parse or lacks the
// DATASET/SCHEMA shape). Query raises the transport's errors, 28001 for an
// answer that does not parse and 28004 for a server error answer, adding
// nothing. Item and Remove raise 5 for a key that is not there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "askwire/cxml_query.hpp"
#include "askwire/internal/keyed_members.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace askwire {

class NXML_Query : public runtime::Object {
public:
  // The answer of the last Query as the DOM writes it; empty before one (a
  // Load alone leaves it).
  std::string XML() const { return document_->xml(); }
  // False, adding nothing, for no query (the key is worked out first).
  bool Add(const std::shared_ptr<CXML_Query>& xmlQuery, const std::optional<runtime::Variant>& vKey = std::nullopt);
  const std::shared_ptr<CXML_Query>& Item(const runtime::Variant& vKey) const { return queries_.Item(vKey); }
  void Remove(const runtime::Variant& vKey) { queries_.Remove(vKey); }
  void RemoveAll() { queries_.RemoveAll(); }
  int32_t Count() const { return queries_.Count(); }

  // The enumeration, in the order of adding.
  auto begin() const { return queries_.begin(); }
  auto end() const { return queries_.end(); }

  // One query per CLASS of the answer's SCHEMA, in order, with TableName and
  // key the class name (the CLASS's first attribute).
  void Load(std::string_view sXml);
  // Sends sSql (wrapped by the transport unless fNoQueryHeader or it holds
  // its own QUERY), checks the answer and loads it.
  void Query(std::string_view sSql, bool fNoQueryHeader);

private:
  KeyedMembers<CXML_Query> queries_;
  std::shared_ptr<runtime::xml::Document> document_ = std::make_shared<runtime::xml::Document>();
};

}  // namespace askwire
