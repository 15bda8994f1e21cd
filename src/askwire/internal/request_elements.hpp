// Building request documents: an element with an optional Name attribute,
// and a CDATA section, each appended as the last child of its parent.
#pragma once

#include <string_view>

#include "runtime/xml.hpp"

namespace askwire::internal {

// The new element; a Name attribute only when `name` is not empty.
inline runtime::xml::Node AppendElement(const runtime::xml::Document& document, const runtime::xml::Node& parent,
                                        std::string_view tagName, std::string_view name) {
  const runtime::xml::Node element = document.createElement(tagName);
  if (!name.empty()) element.setAttribute("Name", name);
  parent.appendChild(element);
  return element;
}

inline void AppendCData(const runtime::xml::Document& document, const runtime::xml::Node& element,
                        std::string_view text) {
  element.appendChild(document.createCDATASection(text));
}

}  // namespace askwire::internal
