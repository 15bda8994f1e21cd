// Library-internal: which of the numbered objects a saved collection
// announces ("Item_Count" n, then "Item_1" .. "Item_n") its element really
// holds. Readers walk these numbers instead of 1..n: the count comes from a
// file, and a large one must cost nothing more than the objects there.
#pragma once

#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/xml.hpp"

namespace toolbase {

inline constexpr std::string_view kSavedItemPrefix = "Item_";

// The numbers i of the elements <sTypeName name="Item_i"> (or the name
// `prefix` gives) directly under `element`, from 1 to `count`, each once and
// in order.
inline std::vector<int32_t> SavedItems(const runtime::xml::Node& element, std::string_view sTypeName,
                                       int32_t count, std::string_view prefix = kSavedItemPrefix) {
  std::set<int32_t> found;
  for (auto child = element.firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() != runtime::xml::NODE_ELEMENT || child.nodeName() != sTypeName) continue;
    const auto name = child.getAttribute("name");
    if (!name || !name->starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(*name).substr(prefix.size());
    int32_t i = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    if (ec != std::errc() || end != digits.data() + digits.size() || i < 1 || i > count) continue;
    if (std::to_string(i) != digits) continue;
    found.insert(i);
  }
  return {found.begin(), found.end()};
}

}  // namespace toolbase
