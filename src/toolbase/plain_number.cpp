#include "toolbase/internal/plain_number.hpp"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace toolbase {

namespace {

// Longer text is rare enough to leave to the general road.
constexpr std::size_t kLongestPlain = 40;
constexpr std::size_t kLongestExponent = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The general road tries the grouping symbol where neither a digit nor the
// decimal symbol stands (in plain text only at the exponent's "E"), and the
// negative sign at the start of text that begins with a digit or a point.
bool PlainTextReadsAsWritten(const runtime::RegionalSettings& regional) {
  const std::string& decimal = regional.DecimalSymbol;
  if (decimal != "." && decimal != ",") return false;
  const std::string& grouping = regional.DigitGroupingSymbol;
  if (grouping != decimal && !grouping.empty() && (grouping[0] == 'e' || grouping[0] == 'E')) return false;
  const std::string& negative = regional.NegativeSign;
  return negative.empty() || negative == "-" ||
         !(IsDigit(negative[0]) || negative[0] == '.' || negative[0] == ',');
}

}  // namespace

std::optional<double> ReadPlainNumber(std::string_view text, const runtime::RegionalSettings& regional) {
  if (text.empty() || text.size() > kLongestPlain || !PlainTextReadsAsWritten(regional)) return std::nullopt;
  const char decimal = regional.DecimalSymbol[0];
  // The text as from_chars reads it: "." as the point and no "+".
  std::array<char, kLongestPlain> buffer{};
  std::size_t length = 0;
  std::size_t i = 0;
  if (text[0] == '+') {
    i = 1;
  } else if (text[0] == '-') {
    buffer[length++] = '-';
    i = 1;
  }
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++digits;
      buffer[length++] = c;
    } else if ((c == '.' || c == decimal) && !point) {
      point = true;
      buffer[length++] = '.';
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'E' && text[i] != 'e') return std::nullopt;
    buffer[length++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) buffer[length++] = text[i++];
    const std::size_t first = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) buffer[length++] = text[i];
    if (i == first || i - first > kLongestExponent || i < text.size()) return std::nullopt;
  }
  double value = 0.0;
  const char* const end = buffer.data() + length;
  const auto result = std::from_chars(buffer.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  if (!std::isfinite(value) || std::fabs(value) < DBL_MIN) return std::nullopt;
  return value;
}

}  // namespace toolbase
