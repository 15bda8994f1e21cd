/*
 * Adds named elements to a keyed list, settling the key before the element is made and returning
 * the new element.
 */
#include "askwire/nxml_elements.hpp"

#include <string>

namespace askwire {

std::shared_ptr<CXML_Element> NXML_Elements::Add(std::string_view sName, const std::optional<runtime::Variant>& vKey) {
  const std::string key = members_.KeyFor(vKey);
  auto element = std::make_shared<CXML_Element>();
  element->Name(sName);
  members_.Add(element, key);
  return element;
}

}  // namespace askwire
