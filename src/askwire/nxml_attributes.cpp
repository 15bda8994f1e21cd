/*
 * Adds attributes under a key that KeyFor settles, and answers whether a key exists by trying to
 * fetch its member.
 */
#include "askwire/nxml_attributes.hpp"

#include <string>

#include "runtime/com_error.hpp"

namespace askwire {

std::shared_ptr<CXML_Attribute> NXML_Attributes::Add(std::string_view sName, std::string_view sValue,
                                                     const std::optional<runtime::Variant>& vKey) {
  const std::string key = members_.KeyFor(vKey);
  auto attribute = std::make_shared<CXML_Attribute>();
  attribute->Name(sName);
  attribute->Value(sValue);
  members_.Add(attribute, key);
  return attribute;
}

// The lookup signals a missing key by raising, so only that error number becomes false. Others,
// such as a key that cannot be made text, are passed on.
bool NXML_Attributes::Exists(const runtime::Variant& vKey) const {
  try {
    (void)members_.Item(vKey)->Value();
    return true;
  } catch (const runtime::ComError& e) {
    if (e.Number() == runtime::errInvalidProcedureCall) return false;
    throw;
  }
}

}  // namespace askwire
