// CXML_EntityUpdate: asks the data server's gateway for the members of
// chosen entities of one class (default name, name, label, order, active and
// placeholder state, update count). Start a request with the members'
// expressions, add the ids one by one, run it; the answer text comes back
// unchanged for the caller to read.
//
//   CXML_EntityUpdate update;
//   update.InitializeEntityUpdateRequest("CELL", "DefaultName", "Label", "Order", true);
//   update.AddEntityUpdateRequest(5);
//   update.AddEntityUpdateRequest(7);       // FILTER: inGroup(Id,"5","7")
//   std::string answer = update.RunEntityUpdateRequest();
//
// The class gets no PARENT element when its name, upper-cased, is "SYSTEM".
// Expressions go into CDATA sections unchecked. Nothing is caught or logged:
// transport failures reach the caller unchanged, and a server error answer
// is returned as text like any other. Adding or running before the first
// InitializeEntityUpdateRequest raises 91 and sends nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/xml.hpp"

namespace askwire {

class CXML_EntityUpdate : public runtime::Object {
public:
  // A new request for the class; earlier ids are gone.
  void InitializeEntityUpdateRequest(std::string_view sClassName, std::string_view sDefaultNameExpression,
                                     std::string_view sLabelExpression, std::string_view sEntityOrderExpression,
                                     bool fHasName);
  // Adds one id to the filter (repeated ids again; nothing is checked).
  void AddEntityUpdateRequest(int32_t iEntityId);
  // Sends the request (again on a second call) and returns the answer text.
  std::string RunEntityUpdateRequest();

private:
  std::shared_ptr<runtime::xml::Document> request_;
  runtime::xml::Node query_;
};

}  // namespace askwire
