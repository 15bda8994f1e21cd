/*
 * Parses name=value text by alternating two calls of one tokenizer, first up to a required "=",
 * then up to an optional ",". Both calls share a cursor that only moves forward. Each finished
 * pair is added at once, which is why earlier pairs remain when a later one fails.
 */
#include "toolbase/cattribute_args.hpp"

#include <cstddef>
#include <optional>

#include "runtime/variant.hpp"

namespace toolbase {

namespace {

constexpr char kQuote = '\'';

// One token from `at` up to the delimiter outside quotes; `at` ends past the
// delimiter. Nothing when a quote is left open, or when a required delimiter
// is missing.
std::optional<std::string> ReadToken(std::string_view text, size_t& at, char delimiter, bool required) {
  std::string token;
  bool inQuotes = false;
  bool found = false;
  while (at < text.size()) {
    const char c = text[at];
    if (!inQuotes && c == delimiter) {
      ++at;
      found = true;
      break;
    }
    // Tested before the single quote, or "''" would open and close a quotation and vanish. A value
    // of just '' is therefore one quote character, not an empty text.
    if (c == kQuote && at + 1 < text.size() && text[at + 1] == kQuote) {
      token += kQuote;
      at += 2;
      continue;
    }
    if (c == kQuote) {
      inQuotes = !inQuotes;
      ++at;
      continue;
    }
    token += c;
    ++at;
  }
  if (inQuotes) return std::nullopt;
  if (required && !found) return std::nullopt;
  return token;
}

}  // namespace

std::string CAttributeArgs::AttributeArg(std::string_view sName) const {
  const auto found = args_->Item(runtime::Variant(sName));
  return found ? runtime::CStr(found->Value()) : std::string();
}

bool CAttributeArgs::Initialize(std::string_view sAttributeArgsA) {
  size_t at = 0;
  while (at < sAttributeArgsA.size()) {
    const auto name = ReadToken(sAttributeArgsA, at, '=', true);
    if (!name || name->empty() || name->find(',') != std::string::npos) return false;
    // The comma is optional because the last value ends with the text. After "A=1," the cursor is
    // at the end, so the trailing comma adds no pair.
    const auto value = ReadToken(sAttributeArgsA, at, ',', false);
    if (!value) return false;
    AddArg(*name, *value);
  }
  return true;
}

void CAttributeArgs::AddArg(std::string_view sName, std::string_view sValue) {
  auto nmv = std::make_shared<CNamedValue>();
  nmv->Initialize(sName, runtime::Variant(sValue));
  args_->Add(nmv);
}

}  // namespace toolbase
