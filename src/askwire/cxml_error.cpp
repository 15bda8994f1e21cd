/*
 * Resets the error fields and makes them reachable by name. Invoke tries the text properties
 * first, then Code, then Clear, and passes other names on to Object::Invoke. For a property the
 * number of arguments decides between reading and setting, so args must hold nothing but the
 * call's own arguments.
 */
#include "askwire/cxml_error.hpp"

#include "runtime/com_error.hpp"

namespace askwire {

namespace {

constexpr int32_t kWrongArgumentCount = 450;
constexpr std::string_view kSource = "CXML_Error";

[[noreturn]] void WrongArgumentCount() {
  runtime::RaisePlatformError(kWrongArgumentCount, std::string(kSource),
                              "Wrong number of arguments or invalid property assignment");
}

}  // namespace

void CXML_Error::Clear() {
  message_.clear();
  context_.clear();
  originator_.clear();
  code_ = 0;
  data_.clear();
  vendorMessage_.clear();
}

runtime::Variant CXML_Error::Invoke(std::string_view member, std::vector<runtime::Variant>& args) {
  struct TextProperty {
    std::string_view name;
    std::string CXML_Error::*field;
  };
  // Pointers to members let one loop serve all five text fields; a new text property needs a row
  // here and a line in Clear.
  static constexpr TextProperty kTexts[] = {
      {"Message", &CXML_Error::message_}, {"Context", &CXML_Error::context_},
      {"Originator", &CXML_Error::originator_}, {"Data", &CXML_Error::data_},
      {"VendorMessage", &CXML_Error::vendorMessage_},
  };
  for (const TextProperty& property : kTexts) {
    if (!runtime::SameName(member, property.name)) continue;
    if (args.empty()) return runtime::Variant(this->*property.field);
    if (args.size() != 1) WrongArgumentCount();
    this->*property.field = runtime::CStr(args[0]);
    return {};
  }
  if (runtime::SameName(member, "Code")) {
    if (args.empty()) return code_;
    if (args.size() != 1) WrongArgumentCount();
    // A failed conversion raises before the assignment, so Code keeps its old value.
    code_ = runtime::CLng(args[0]);
    return {};
  }
  if (runtime::SameName(member, "Clear")) {
    if (!args.empty()) WrongArgumentCount();
    Clear();
    return {};
  }
  return Object::Invoke(member, args);
}

}  // namespace askwire
