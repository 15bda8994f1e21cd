/*
 * Implements a value that holds one of thirteen kinds, the arrays it can contain, and the
 * conversions and comparisons between kinds. Number text is first parsed into exact decimal digits
 * and only then rounded, to a double or to a Currency. Date text goes from tokens to
 * blank-separated chunks to fields, whose ranges are checked before a date is built. The
 * conversions switch on the index of the stored alternative and raise under the name of the
 * function called. Reading text depends on the regional settings in force at the time of the call.
 */
#include "runtime/variant.hpp"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/object.hpp"
#include "runtime/regional.hpp"

namespace runtime {

// Index of each alternative of Variant::Storage.
enum Alternative : std::size_t {
  // The order must match the alternatives of Variant::Storage: these values are compared with
  // index() and passed to std::get, and the table in Type() follows the same order.
  kEmpty,
  kNull,
  kBoolean,
  kInteger,
  kLong,
  kByte,
  kCurrency,
  kSingle,
  kDouble,
  kDate,
  kString,
  kObject,
  kArray,
};

struct VariantAccess {
  static const Variant::Storage& Of(const Variant& v) { return v.value_; }
};

namespace {

// Callers test Kind first. For another kind std::get throws std::bad_variant_access, which is not
// one of the platform errors raised here.
template <class T>
const T& Get(const Variant& v) {
  return std::get<T>(VariantAccess::Of(v));
}

std::size_t Kind(const Variant& v) { return VariantAccess::Of(v).index(); }

[[noreturn]] void TypeMismatch(const char* member) { RaisePlatformError(errTypeMismatch, member); }
[[noreturn]] void Overflow(const char* member) { RaisePlatformError(errOverflow, member); }

// ------------------------------------------------------- number text

enum class ParseStatus { Ok, NotANumber, Overflow };

// A number read from text, kept exact: value = ±0.digits × 10^pointPos.
struct NumberText {
  // The default makes a plain "return {}" in the parsers mean that the text is not a number.
  ParseStatus status = ParseStatus::NotANumber;
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  // The point may lie outside the digits: "120.5" is digits 1205 with pointPos 3, and "0.05" is
  // digits 5 with pointPos -1.
  int64_t pointPos = 0;
};

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view text, std::size_t at, std::string_view part) {
  // An empty part never matches. Otherwise an empty regional symbol would match everywhere and the
  // scan in ParseNumber would stop advancing.
  return !part.empty() && text.substr(at, part.size()) == part;
}

NumberText Whole(int64_t value) {
  NumberText n;
  n.status = ParseStatus::Ok;
  n.negative = value < 0;
  if (value != 0) n.digits = std::to_string(value < 0 ? -value : value);
  // All digits stand left of the point, so pointPos is their count: 42 is 0.42 × 10^2.
  n.pointPos = static_cast<int64_t>(n.digits.size());
  return n;
}

// "&H" hexadecimal and "&O" octal text: up to 32 bits, read as a signed
// 16-bit value when it fits in 16 bits (so "&HFFFF" is -1), else as a signed
// 32-bit value.
NumberText ParseRadix(std::string_view text) {
  if (text.size() < 3) return {};
  const char marker = AsciiLower(text[1]);
  const unsigned radix = marker == 'h' ? 16 : (marker == 'o' ? 8 : 0);
  if (radix == 0) return {};
  uint64_t value = 0;
  bool tooLarge = false;
  for (char c : text.substr(2)) {
    const char lower = AsciiLower(c);
    unsigned digit = 0;
    if (IsDigit(lower)) {
      digit = static_cast<unsigned>(lower - '0');
    } else if (lower >= 'a' && lower <= 'f') {
      digit = static_cast<unsigned>(lower - 'a' + 10);
    } else {
      return {};
    }
    if (digit >= radix) return {};
    // Past 32 bits the value stops growing, so it cannot wrap, but the loop goes on: a bad digit
    // further right must still make the text a non-number and not an overflow.
    if (!tooLarge) value = value * radix + digit;
    tooLarge = tooLarge || value > 0xFFFFFFFFu;
  }
  if (tooLarge) {
    NumberText overflow;
    overflow.status = ParseStatus::Overflow;
    return overflow;
  }
  // So "&H8000" gives -32768, "&H10000" gives 65536 and "&HFFFFFFFF" gives -1.
  if (value <= 0xFFFFu) return Whole(static_cast<int16_t>(value));
  return Whole(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// Text as a number through the regional decimal and grouping symbols: blanks
// around, an optional sign, digits with grouping symbols between digits, one
// decimal symbol, an optional exponent (E or D), or "&H"/"&O" text.
NumberText ParseNumber(std::string_view text, const RegionalSettings& regional) {
  text = TrimBlanks(text);
  if (text.empty()) return {};
  if (text[0] == '&') return ParseRadix(text);
  const std::string_view decimal = regional.DecimalSymbol;
  // When both symbols are the same, the symbol is read as the decimal one and grouping is switched
  // off.
  const std::string_view grouping =
      regional.DigitGroupingSymbol == regional.DecimalSymbol ? std::string_view() : regional.DigitGroupingSymbol;
  NumberText n;
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    n.negative = text[0] == '-';
    i = 1;
  } else if (regional.NegativeSign != "-" && StartsWith(text, 0, regional.NegativeSign)) {
    n.negative = true;
    i = regional.NegativeSign.size();
  }
  std::size_t digitCount = 0;
  bool inFraction = false;
  while (i < text.size()) {
    const char c = text[i];
    if (IsDigit(c)) {
      ++digitCount;
      // Storing starts at the first digit that is not zero, and before the decimal symbol each
      // stored digit moves the point right: "0012" gives digits 12 and pointPos 2.
      if (!n.digits.empty() || c != '0') {
        n.digits += c;
        if (!inFraction) ++n.pointPos;
      } else if (inFraction) {
        --n.pointPos;  // a zero between the point and the first significant digit
      }
      ++i;
    } else if (StartsWith(text, i, decimal) && !inFraction) {
      inFraction = true;
      i += decimal.size();
    } else if (StartsWith(text, i, grouping) && !inFraction && i > 0 && IsDigit(text[i - 1]) &&
               i + grouping.size() < text.size() && IsDigit(text[i + grouping.size()])) {
      // A digit is required on both sides, but no group size is: with a comma as the symbol,
      // "1,2,3" reads as 123, while "1," and "1,,2" are refused.
      i += grouping.size();
    } else {
      break;
    }
  }
  // Refuses a lone sign or decimal symbol. Zeros that were not stored still count here, so "0" and
  // "0.0" pass.
  if (digitCount == 0) return {};
  int64_t exponent = 0;
  if (i < text.size()) {
    const char marker = AsciiLower(text[i]);
    // Whatever stopped the scan must be an exponent marker, so trailing text as in "12abc" makes
    // the whole a non-number.
    if (marker != 'e' && marker != 'd') return {};
    ++i;
    bool exponentNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
    if (i == text.size()) return {};
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return {};
      // Far beyond any double; capping keeps the arithmetic in range.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  n.status = ParseStatus::Ok;
  // Zero ignores its exponent, so "0e50" is the same as "0".
  n.pointPos = n.digits.empty() ? 0 : n.pointPos + exponent;
  return n;
}

// The double of a number text; Overflow when it is beyond a double's range
// (a magnitude too small to hold reads as 0).
ParseStatus DoubleOf(const NumberText& n, double& value) {
  value = 0.0;
  // Zero leaves before the sign is applied, so "-0" gives 0.0 and not a negative zero.
  if (n.status != ParseStatus::Ok || n.digits.empty()) return n.status;
  // Rebuilt with "." whatever the regional symbol, because from_chars ignores the locale: digits
  // 1205 with pointPos 3 become "0.1205e3".
  const std::string normal = "0." + n.digits + "e" + std::to_string(n.pointPos);
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = 0.0;
    // from_chars reports too large and too small alike. The first digit is never zero, so the sign
    // of pointPos tells them apart: "1e400" has pointPos 401 and overflows, "1e-400" has -399 and
    // reads as 0.
    return n.pointPos > 0 ? ParseStatus::Overflow : ParseStatus::Ok;
  }
  if (result.ec != std::errc() || !std::isfinite(value)) return ParseStatus::Overflow;
  if (n.negative) value = -value;
  return ParseStatus::Ok;
}

double ToDouble(const NumberText& n, const char* member) {
  double value = 0.0;
  const ParseStatus status = DoubleOf(n, value);
  if (status == ParseStatus::Overflow) Overflow(member);
  if (status != ParseStatus::Ok) TypeMismatch(member);
  return value;
}

// Exactly, rounded half to even to four decimal places.
Currency ToCurrency(const NumberText& n, const char* member) {
  if (n.status == ParseStatus::Overflow) Overflow(member);
  if (n.status != ParseStatus::Ok) TypeMismatch(member);
  const int64_t kept = n.pointPos + 4;  // digits left of the scaled point
  // A negative count means a magnitude below 0.00001, less than half of the smallest step of
  // 0.0001, so it rounds to zero.
  if (n.digits.empty() || kept < 0) return Currency{0};
  // Nineteen digits fit in 64 unsigned bits, so the loop below cannot wrap. Twenty digits with a
  // non-zero first one exceed the range anyway.
  if (kept > 19) Overflow(member);
  uint64_t scaled = 0;
  for (int64_t i = 0; i < kept; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Places past the stored digits are zeros: "1e3" has the single digit 1 but keeps 8 places,
    // giving 10000000, which is 1000.0000.
    scaled = scaled * 10 + static_cast<uint64_t>(index < n.digits.size() ? n.digits[index] - '0' : 0);
  }
  const auto first = static_cast<std::size_t>(kept);
  if (first < n.digits.size()) {
    const char dropped = n.digits[first];
    const bool moreAfter = n.digits.find_first_not_of('0', first + 1) != std::string::npos;
    // Exactly half goes to the even neighbour: "0.00005" becomes 0 and "0.00015" becomes 0.0002.
    // Any non-zero digit further on breaks the tie, so "0.000051" becomes 0.0001.
    if (dropped > '5' || (dropped == '5' && (moreAfter || scaled % 2 != 0))) ++scaled;
  }
  const uint64_t limit = n.negative ? 9223372036854775808u : 9223372036854775807u;
  if (scaled > limit) Overflow(member);
  // Negating while still unsigned lets the most negative amount through, whose magnitude of 2^63
  // has no positive int64_t.
  return Currency{n.negative ? static_cast<int64_t>(0 - scaled) : static_cast<int64_t>(scaled)};
}

// --------------------------------------------------------- date text

constexpr std::array<std::string_view, 12> kMonths{"january", "february", "march", "april", "may", "june",
                                                   "july", "august", "september", "october", "november",
                                                   "december"};
constexpr std::array<std::string_view, 7> kWeekdays{"sunday", "monday", "tuesday", "wednesday",
                                                    "thursday", "friday", "saturday"};

// The month (1 to 12) of a full or three-letter month name; 0 for none.
int32_t MonthOfName(std::string_view word) {
  const std::string lower = AsciiLowerCopy(word);
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    // The length test keeps other prefixes out: "jan" and "january" match, "ja" and "janu" do not.
    if (lower == kMonths[m] || (lower.size() == 3 && kMonths[m].substr(0, 3) == lower)) {
      return static_cast<int32_t>(m + 1);
    }
  }
  return 0;
}

bool IsWeekdayName(std::string_view word) {
  const std::string lower = AsciiLowerCopy(word);
  for (std::string_view day : kWeekdays) {
    if (lower == day || (lower.size() == 3 && day.substr(0, 3) == lower)) return true;
  }
  return false;
}

// EitherSep is a character that separates both dates and times under the current settings, such as
// "." when it is also the time separator. TakeChunk decides which one it means.
enum class TokenKind { Number, Month, Meridiem, DateSep, TimeSep, EitherSep, Space };

struct DateToken {
  TokenKind kind;
  int32_t value = 0;  // number, month, or 1 for PM
  // The length as written, leading zeros included, so that the years "20" and "0020" can be told
  // apart.
  int32_t digits = 0;
};

// The order of day, month and year in the short date format.
enum class DateOrder { MDY, DMY, YMD };

// Goes by where each letter first appears: "dd/MM/yyyy" is DMY and "yyyy-MM-dd" is YMD. A format
// that lacks one of the three letters counts as MDY.
DateOrder OrderOf(std::string_view shortDateFormat) {
  const std::string lower = AsciiLowerCopy(shortDateFormat);
  const std::size_t y = lower.find('y');
  const std::size_t m = lower.find('m');
  const std::size_t d = lower.find('d');
  if (y == std::string::npos || m == std::string::npos || d == std::string::npos) return DateOrder::MDY;
  if (y < m && y < d) return DateOrder::YMD;
  if (d < m) return DateOrder::DMY;
  return DateOrder::MDY;
}

bool IsDateSeparator(char c, const RegionalSettings& regional) {
  return c == '/' || c == '-' || c == '.' || StartsWith(regional.DateSeparator, 0, std::string_view(&c, 1));
}

bool IsTimeSeparator(char c, const RegionalSettings& regional) {
  return c == ':' || StartsWith(regional.TimeSeparator, 0, std::string_view(&c, 1));
}

// Gives nothing at the first word or character it does not know, so a single stray word makes the
// whole text a non-date. Blanks and commas become Space tokens, which later split the chunks.
std::optional<std::vector<DateToken>> Tokenize(std::string_view text, const RegionalSettings& regional) {
  std::vector<DateToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsDigit(c)) {
      std::size_t end = i;
      while (end < text.size() && IsDigit(text[end])) ++end;
      // Nine digits are at most 999,999,999, which fits in int32_t, so the from_chars below cannot
      // fail.
      if (end - i > 9) return std::nullopt;
      int32_t value = 0;
      std::from_chars(text.data() + i, text.data() + end, value);
      tokens.push_back({TokenKind::Number, value, static_cast<int32_t>(end - i)});
      i = end;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      std::size_t end = i;
      while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z'))) {
        ++end;
      }
      const std::string_view word = text.substr(i, end - i);
      if (const int32_t month = MonthOfName(word); month > 0) {
        tokens.push_back({TokenKind::Month, month});
      } else if (EqualsIgnoreCase(word, "AM") || EqualsIgnoreCase(word, "A")) {
        tokens.push_back({TokenKind::Meridiem, 0});
      } else if (EqualsIgnoreCase(word, "PM") || EqualsIgnoreCase(word, "P")) {
        tokens.push_back({TokenKind::Meridiem, 1});
      } else if (IsWeekdayName(word)) {
        // A weekday name only separates. It is not compared with the date that the other fields
        // give.
        tokens.push_back({TokenKind::Space});
      } else {
        return std::nullopt;
      }
      i = end;
    } else if (c == ' ' || c == '\t' || c == ',') {
      tokens.push_back({TokenKind::Space});
      ++i;
    } else {
      const bool date = IsDateSeparator(c, regional);
      const bool time = IsTimeSeparator(c, regional);
      if (!date && !time) return std::nullopt;
      const TokenKind kind = date && time ? TokenKind::EitherSep : (date ? TokenKind::DateSep : TokenKind::TimeSep);
      tokens.push_back({kind});
      ++i;
    }
  }
  return tokens;
}

// Gathers what the chunks of one text contribute. The date may be spread over several chunks, as
// in "5 January 2020", while the time must come from a single one.
struct DateFields {
  std::vector<DateToken> date;  // numbers and at most one month name, in order
  std::vector<int32_t> time;    // hour, minute, second as written
  int32_t meridiem = -1;        // -1 none, 0 AM, 1 PM
  // The date came from a chunk whose separators also separate times.
  bool ambiguousDate = false;
};

// One blank-separated chunk: fields joined by single separators.
bool TakeChunk(const std::vector<DateToken>& chunk, DateFields& fields) {
  if (chunk.empty()) return true;
  std::vector<DateToken> values;
  bool hasTime = false;
  bool hasDate = false;
  bool hasEither = false;
  int32_t meridiem = -1;
  // Values and separators must alternate, with a value at both ends, so "1//2" and "1/2/" are
  // refused.
  bool expectValue = true;
  for (const DateToken& t : chunk) {
    if (t.kind == TokenKind::Meridiem) {
      if (meridiem >= 0) return false;
      meridiem = t.value;
      continue;
    }
    if (meridiem >= 0) return false;  // the designator ends a chunk
    const bool isValue = t.kind == TokenKind::Number || t.kind == TokenKind::Month;
    if (isValue != expectValue) return false;
    expectValue = !isValue;
    if (isValue) {
      values.push_back(t);
      if (t.kind == TokenKind::Month) hasDate = true;
      continue;
    }
    hasTime |= t.kind == TokenKind::TimeSep;
    hasDate |= t.kind == TokenKind::DateSep;
    hasEither |= t.kind == TokenKind::EitherSep;
  }
  if (!values.empty() && expectValue) return false;  // ends with a separator
  if (meridiem >= 0) {
    if (fields.meridiem >= 0) return false;
    fields.meridiem = meridiem;
  }
  // A designator may stand alone, as the last chunk of "10:30 PM" does. Build checks that there is
  // a time for it to apply to.
  if (values.empty()) return true;
  if (hasTime && hasDate) return false;
  // Separators that could be either are read as a date until a date is present, and as a time
  // after that. With "." for both, "1.2.2020 10.30" is a date followed by 10:30.
  const bool isTime = hasTime || (hasEither && !hasDate && !fields.date.empty());
  if (!isTime) {
    // Lets ParseDate try these values again as a time if they make no valid date.
    fields.ambiguousDate |= hasEither && !hasDate;
    fields.date.insert(fields.date.end(), values.begin(), values.end());
    return true;
  }
  // Refuses a second time in the same text, and a time with more than hour, minute and second.
  if (!fields.time.empty() || values.size() > 3) return false;
  for (const DateToken& v : values) {
    if (v.kind != TokenKind::Number) return false;
    fields.time.push_back(v.value);
  }
  return true;
}

// Neither a number written with three or more digits nor one above 31 is taken for a day or a
// month.
bool IsYearLike(const DateToken& t) { return t.digits >= 3 || t.value > 31; }

int32_t FullYear(const DateToken& t) {
  // Two-digit years turn at 30: "29" is 2029 and "30" is 1930. Longer ones stay as written, so
  // "0029" is the year 29, which Build refuses.
  if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

struct Ymd {
  // Kept as a token because FullYear needs the number of digits written as well as the value.
  DateToken year;
  int32_t month = 0;
  int32_t day = 0;
};

std::optional<Ymd> ResolveDate(const std::vector<DateToken>& date, DateOrder order) {
  std::vector<DateToken> numbers;
  int32_t month = 0;
  for (const DateToken& t : date) {
    if (t.kind == TokenKind::Month) {
      if (month != 0) return std::nullopt;
      month = t.value;
    } else {
      numbers.push_back(t);
    }
  }
  if (month != 0) {
    if (numbers.size() == 2) {
      // The year may come first, as in "2020 January 5". If the first number does not look like a
      // year, the second one is the year: "January 5, 20" is 5 January 2020.
      if (IsYearLike(numbers[0])) return Ymd{numbers[0], month, numbers[1].value};
      return Ymd{numbers[1], month, numbers[0].value};
    }
    // A month name with a year alone means the first of that month. With a day alone the year is
    // unknown, and the text is refused.
    if (numbers.size() == 1 && IsYearLike(numbers[0])) return Ymd{numbers[0], month, 1};
    return std::nullopt;
  }
  if (numbers.size() == 2) {
    // Month and year; a day and month without a year would need today's year.
    if (IsYearLike(numbers[1])) return Ymd{numbers[1], numbers[0].value, 1};
    if (IsYearLike(numbers[0])) return Ymd{numbers[0], numbers[1].value, 1};
    return std::nullopt;
  }
  if (numbers.size() != 3) return std::nullopt;
  // A first number that looks like a year overrides the regional order, so "2020-03-04" is 4 March
  // 2020 under all three orders.
  if (IsYearLike(numbers[0]) || order == DateOrder::YMD) return Ymd{numbers[0], numbers[1].value, numbers[2].value};
  if (order == DateOrder::DMY) return Ymd{numbers[2], numbers[1].value, numbers[0].value};
  return Ymd{numbers[2], numbers[0].value, numbers[1].value};
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr std::array<int32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table, so it must be 1 to 12; Build tests that before it calls. By the
  // leap rule, February has 29 days in 2000 but 28 in 1900.
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<Date> Build(const DateFields& fields, DateOrder order) {
  if (fields.date.empty() && fields.time.empty()) return std::nullopt;
  // "PM" without a time of day is no date, not even next to a valid one.
  if (fields.meridiem >= 0 && fields.time.empty()) return std::nullopt;
  Date day;
  if (!fields.date.empty()) {
    const auto ymd = ResolveDate(fields.date, order);
    if (!ymd) return std::nullopt;
    const int32_t year = FullYear(ymd->year);
    if (year < 100 || year > 9999 || ymd->month < 1 || ymd->month > 12) return std::nullopt;
    if (ymd->day < 1 || ymd->day > DaysInMonth(year, ymd->month)) return std::nullopt;
    day = DateSerial(year, ymd->month, ymd->day);
  }
  int32_t hour = fields.time.empty() ? 0 : fields.time[0];
  const int32_t minute = fields.time.size() > 1 ? fields.time[1] : 0;
  const int32_t second = fields.time.size() > 2 ? fields.time[2] : 0;
  if (fields.meridiem >= 0) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon is added: 12 AM is hour 0, 12 PM is 12
    // and 1 PM is 13.
    hour = hour % 12 + (fields.meridiem == 1 ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // At most 86,399 seconds are added, so the time never reaches the next day. Without a date they
  // are added to a default-constructed Date.
  return DateAdd("s", hour * 3600 + minute * 60 + second, day);
}

// Text to a date through the regional date and time separators and short
// date order; no carry: every field must lie in its range.
std::optional<Date> ParseDate(std::string_view text, const RegionalSettings& regional) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 256) return std::nullopt;
  const auto tokens = Tokenize(text, regional);
  if (!tokens) return std::nullopt;
  DateFields fields;
  std::vector<DateToken> chunk;
  for (const DateToken& t : *tokens) {
    if (t.kind != TokenKind::Space) {
      chunk.push_back(t);
      continue;
    }
    if (!TakeChunk(chunk, fields)) return std::nullopt;
    chunk.clear();
  }
  // The last chunk has no blank after it and is taken here. Several blanks in a row produce empty
  // chunks, which TakeChunk accepts and ignores.
  if (!TakeChunk(chunk, fields)) return std::nullopt;
  const DateOrder order = OrderOf(regional.ShortDateFormat);
  if (auto date = Build(fields, order)) return date;
  // With one separator for dates and times, "23.59.59" alone is a time.
  if (!fields.ambiguousDate || !fields.time.empty() || fields.date.size() > 3) return std::nullopt;
  // The same numbers go through Build again as hour, minute and second, under the same range
  // checks. The designator moves along, so with "." for both separators "11.30 PM" becomes 23:30.
  DateFields asTime;
  asTime.meridiem = fields.meridiem;
  for (const DateToken& t : fields.date) {
    if (t.kind != TokenKind::Number) return std::nullopt;
    asTime.time.push_back(t.value);
  }
  return Build(asTime, order);
}

// ------------------------------------------------------------ numbers

double RoundHalfEven(double x) {
  // floor goes towards minus infinity, so the rest lies from 0 up to 1 for negative numbers too:
  // -2.5 has floor -3 and rest 0.5, and as -3 is odd the result is -2.
  const double floor = std::floor(x);
  const double rest = x - floor;
  if (rest > 0.5) return floor + 1.0;
  if (rest < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// Currency rounded half to even to a whole number.
int64_t RoundCurrency(Currency c) {
  // Division truncates towards zero, so the rest carries the sign of the amount and the step leads
  // away from zero: 2.5 (25000) stays 2, and -3.5 (-35000) becomes -4.
  int64_t whole = c.Scaled / 10000;
  const int64_t rest = c.Scaled % 10000;
  const int64_t magnitude = rest < 0 ? -rest : rest;
  const int64_t step = rest < 0 ? -1 : 1;
  if (magnitude > 5000 || (magnitude == 5000 && whole % 2 != 0)) whole += step;
  return whole;
}

// Null and an object variant without an object have errors of their own; a set object or an array
// is a type mismatch. It never returns, so the switches that end in it need no value afterwards.
[[noreturn]] void RaiseForNonNumber(const Variant& v, const char* member) {
  if (Kind(v) == kNull) RaisePlatformError(errInvalidUseOfNull, member);
  if (Kind(v) == kObject && !Get<std::shared_ptr<Object>>(v)) RaisePlatformError(errObjectNotSet, member);
  TypeMismatch(member);
}

// Any value as a double, text read as a number.
double ToDouble(const Variant& v, const char* member) {
  switch (Kind(v)) {
    case kEmpty: return 0.0;
    case kBoolean: return Get<bool>(v) ? -1.0 : 0.0;
    case kInteger: return Get<int16_t>(v);
    case kLong: return Get<int32_t>(v);
    case kByte: return Get<uint8_t>(v);
    case kCurrency: return static_cast<double>(Get<Currency>(v).Scaled) / 10000.0;
    case kSingle: return Get<float>(v);
    case kDouble: return Get<double>(v);
    case kDate: return Get<Date>(v).Serial();
    case kString: return ToDouble(ParseNumber(Get<std::string>(v), Regional()), member);
    default: RaiseForNonNumber(v, member);
  }
}

// A whole number by the platform's rounding, checked against [low, high].
int64_t ToWhole(const Variant& v, int64_t low, int64_t high, const char* member) {
  int64_t whole = 0;
  // These kinds stay in integer arithmetic. The others, text included, go through a double and are
  // rounded half to even.
  switch (Kind(v)) {
    case kBoolean: whole = Get<bool>(v) ? -1 : 0; break;
    case kInteger: whole = Get<int16_t>(v); break;
    case kLong: whole = Get<int32_t>(v); break;
    case kByte: whole = Get<uint8_t>(v); break;
    case kCurrency: whole = RoundCurrency(Get<Currency>(v)); break;
    default: {
      const double rounded = RoundHalfEven(ToDouble(v, member));
      // Written as a negated range test so that a NaN, for which both comparisons are false,
      // raises as well. The cast below is undefined for a value outside int64_t.
      if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) Overflow(member);
      return static_cast<int64_t>(rounded);
    }
  }
  if (whole < low || whole > high) Overflow(member);
  return whole;
}

std::string CurrencyText(Currency c) {
  const bool negative = c.Scaled < 0;
  // Magnitude as unsigned so that the most negative amount stays exact.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(c.Scaled) : static_cast<uint64_t>(c.Scaled);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  // Adding 10000 and dropping the first character keeps the leading zeros: a fraction of 500
  // becomes "10500", then "0500", and after the trailing zeros are cut the text is "05".
  std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += Regional().DecimalSymbol + fraction;
  return text;
}

bool IsNumberKind(std::size_t kind) {
  return kind == kEmpty || kind == kBoolean || kind == kInteger || kind == kLong || kind == kByte ||
         kind == kCurrency || kind == kSingle || kind == kDouble || kind == kDate;
}

int32_t CompareText(std::string_view a, std::string_view b, bool ignoreCase) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so that bytes from 128 up, such as those of UTF-8 letters, sort
    // after ASCII even where char is signed.
    const auto ca = static_cast<unsigned char>(ignoreCase ? AsciiLower(a[i]) : a[i]);
    const auto cb = static_cast<unsigned char>(ignoreCase ? AsciiLower(b[i]) : b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With equal beginnings the shorter text comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ------------------------------------------------------------ Variant

Variant::Variant(VariantArray value) : value_(std::make_unique<VariantArray>(std::move(value))) {}

Variant::Variant(const Variant& other) {
  if (other.value_.index() == kArray) {
    const auto& array = std::get<kArray>(other.value_);
    // The elements are copied, so the two variants share no array. A null pointer is copied as an
    // empty VariantArray.
    value_ = std::make_unique<VariantArray>(array ? *array : VariantArray());
    return;
  }
  std::visit(
      [this](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        // A unique_ptr cannot be copied, so the assignment must not even be compiled for that
        // alternative; the branch above has already dealt with it.
        if constexpr (!std::is_same_v<T, std::unique_ptr<VariantArray>>) value_ = held;
      },
      other.value_);
}

Variant& Variant::operator=(const Variant& other) {
  // The copy is finished before the old value is released. This lets a variant take an element of
  // its own array, and a copy that throws leaves the target unchanged.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant::~Variant() = default;

void Variant::Assign(std::string_view text) {
  if (auto* held = std::get_if<std::string>(&value_)) {
    // Assigning into the string already held reuses its buffer when the text fits.
    held->assign(text);
  } else {
    value_.emplace<std::string>(text);
  }
}

Variant Variant::Null() noexcept {
  Variant v;
  v.value_ = NullValue{};
  return v;
}

VbVarType Variant::Type() const noexcept {
  static constexpr std::array<VbVarType, 13> kTypes{
      vbEmpty, vbNull, vbBoolean, vbInteger, vbLong, vbByte, vbCurrency,
      vbSingle, vbDouble, vbDate, vbString, vbObject, static_cast<VbVarType>(vbArray + vbVariant)};
  return kTypes[value_.index()];
}

// The pointer returned may be null: an object variant without an object is still of the object
// kind.
const std::shared_ptr<Object>& Variant::AsObject() const {
  if (value_.index() != kObject) TypeMismatch("Variant");
  return std::get<kObject>(value_);
}

VariantArray& Variant::AsArray() {
  if (value_.index() != kArray || !std::get<kArray>(value_)) TypeMismatch("Variant");
  return *std::get<kArray>(value_);
}

const VariantArray& Variant::AsArray() const { return const_cast<Variant*>(this)->AsArray(); }

// Kinds must match, so an Integer 1 and a Long 1 differ here although Compare finds them equal.
// Arrays are compared through VariantArray, since == on the stored pointers would only compare
// addresses. Objects are equal when they are the same object.
bool operator==(const Variant& a, const Variant& b) {
  if (a.value_.index() != b.value_.index()) return false;
  if (a.value_.index() == kArray) return a.AsArray() == b.AsArray();
  return a.value_ == b.value_;
}

// -------------------------------------------------------- VariantArray

namespace {

// More elements than a Long can count are refused before memory is asked
// for: such an array cannot be walked with Long subscripts anyway.
constexpr int64_t kMaxElements = INT32_MAX;

// Elements between two bounds; raises 9 when upper is below lower - 1.
int64_t CountOf(int32_t lowerBound, int32_t upperBound) {
  // Worked out in 64 bits, because the widest bounds span 2^32 elements. An upper bound just below
  // the lower one gives 0, which is how an empty array is written.
  const int64_t count = int64_t{upperBound} - lowerBound + 1;
  if (count < 0) RaisePlatformError(errSubscriptOutOfRange, "VariantArray");
  return count;
}

std::vector<Variant> Elements(int64_t count) {
  if (count > kMaxElements) RaisePlatformError(errOutOfMemory, "VariantArray");
  try {
    return std::vector<Variant>(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    // Turns the failed allocation into the same platform error as a count past the limit, so
    // callers meet a single kind of failure.
    RaisePlatformError(errOutOfMemory, "VariantArray");
  }
}

}  // namespace

VariantArray::VariantArray(int32_t lowerBound, int32_t upperBound) {
  const int64_t count = CountOf(lowerBound, upperBound);
  items_ = Elements(count);
  bounds_.push_back({lowerBound, count});
}

VariantArray::VariantArray(int32_t lowerBound1, int32_t upperBound1, int32_t lowerBound2, int32_t upperBound2) {
  const int64_t rows = CountOf(lowerBound1, upperBound1);
  const int64_t columns = CountOf(lowerBound2, upperBound2);
  // Each count is at most 2^32, so the product is taken only once it cannot overflow.
  if (columns != 0 && rows > kMaxElements / columns) RaisePlatformError(errOutOfMemory, "VariantArray");
  // The product is now at most INT32_MAX. For example, 65536 rows by 32768 columns were refused
  // above, because 2147483647 / 32768 is 65535.
  items_ = Elements(rows * columns);
  bounds_.push_back({lowerBound1, rows});
  bounds_.push_back({lowerBound2, columns});
}

VariantArray VariantArray::Of(std::vector<Variant> items, int32_t lowerBound) {
  const auto count = static_cast<int64_t>(items.size());
  if (count > kMaxElements) RaisePlatformError(errOutOfMemory, "VariantArray");
  // UBound returns the last subscript as an int32_t, so it must fit. With no items it is
  // lowerBound - 1, which is why an empty list is refused at a lower bound of INT32_MIN.
  const int64_t last = int64_t{lowerBound} + count - 1;
  if (last > INT32_MAX || last < INT32_MIN) RaisePlatformError(errSubscriptOutOfRange, "VariantArray");
  VariantArray array;
  array.bounds_.push_back({lowerBound, count});
  array.items_ = std::move(items);
  return array;
}

// Dimensions count from 1 here and in UBound, but from 0 in Offset and bounds_.
int32_t VariantArray::LBound(int32_t dimension) const {
  if (dimension < 1 || dimension > Dimensions()) RaisePlatformError(errSubscriptOutOfRange, "LBound");
  return bounds_[static_cast<std::size_t>(dimension - 1)].lower;
}

int32_t VariantArray::UBound(int32_t dimension) const {
  if (dimension < 1 || dimension > Dimensions()) RaisePlatformError(errSubscriptOutOfRange, "UBound");
  const Bound& b = bounds_[static_cast<std::size_t>(dimension - 1)];
  // An empty dimension gives its lower bound minus 1, so a loop from LBound to UBound runs zero
  // times.
  return static_cast<int32_t>(int64_t{b.lower} + b.count - 1);
}

std::size_t VariantArray::Offset(int32_t dimension, int32_t index) const {
  const Bound& b = bounds_[static_cast<std::size_t>(dimension)];
  // Subtracted in 64 bits, since two int32_t values can lie further apart than an int32_t holds.
  const int64_t offset = int64_t{index} - b.lower;
  if (offset < 0 || offset >= b.count) RaisePlatformError(errSubscriptOutOfRange, "VariantArray");
  return static_cast<std::size_t>(offset);
}

Variant& VariantArray::At(int32_t index) {
  if (Dimensions() != 1) RaisePlatformError(errSubscriptOutOfRange, "VariantArray");
  return items_[Offset(0, index)];
}

// Shares the checks of the other overload, which itself changes nothing.
const Variant& VariantArray::At(int32_t index) const { return const_cast<VariantArray*>(this)->At(index); }

Variant& VariantArray::At(int32_t row, int32_t column) {
  if (Dimensions() != 2) RaisePlatformError(errSubscriptOutOfRange, "VariantArray");
  // Elements lie row after row: in an array of 2 rows by 3 columns with lower bounds of 0, At(1,
  // 2) is item 1 * 3 + 2 = 5. Each subscript is checked on its own, so a column past the end
  // cannot slip into the next row.
  return items_[Offset(0, row) * static_cast<std::size_t>(bounds_[1].count) + Offset(1, column)];
}

const Variant& VariantArray::At(int32_t row, int32_t column) const {
  return const_cast<VariantArray*>(this)->At(row, column);
}

// --------------------------------------------------------- conversions

bool CBool(const Variant& value) {
  if (Kind(value) == kString) {
    const std::string_view text = TrimBlanks(Get<std::string>(value));
    if (EqualsIgnoreCase(text, "True")) return true;
    if (EqualsIgnoreCase(text, "False")) return false;
  }
  if (Kind(value) == kBoolean) return Get<bool>(value);
  // Other text is read as a number: "0" is False, "2" is True, and a word such as "yes" raises a
  // type mismatch.
  return ToDouble(value, "CBool") != 0.0;
}

// ToWhole has raised for anything outside the bounds, so the cast loses nothing. The check follows
// the rounding: 2.5 gives 2, but 255.5 rounds to 256 and overflows.
uint8_t CByte(const Variant& value) { return static_cast<uint8_t>(ToWhole(value, 0, 255, "CByte")); }

int16_t CInt(const Variant& value) { return static_cast<int16_t>(ToWhole(value, -32768, 32767, "CInt")); }

int32_t CLng(const Variant& value) {
  return static_cast<int32_t>(ToWhole(value, INT32_MIN, INT32_MAX, "CLng"));
}

float CSng(const Variant& value) {
  const double d = ToDouble(value, "CSng");
  // Tested while still a double, because converting a double beyond the range of float is
  // undefined.
  if (std::fabs(d) > static_cast<double>(FLT_MAX)) Overflow("CSng");
  return static_cast<float>(d);
}

double CDbl(const Variant& value) { return ToDouble(value, "CDbl"); }

Currency CCur(const Variant& value) {
  switch (Kind(value)) {
    case kCurrency: return Get<Currency>(value);
    case kInteger:
    case kLong:
    case kByte:
    case kBoolean: return Currency{CLng(value) * int64_t{10000}};
    // Text goes straight from its digits to the scaled integer. By way of a double, a long amount
    // such as "900000000000000.1234" would lose its last digits.
    case kString: return ToCurrency(ParseNumber(Get<std::string>(value), Regional()), "CCur");
    default: break;
  }
  const double scaled = RoundHalfEven(ToDouble(value, "CCur") * 10000.0);
  // 2^63 is exact as a double; the range is [-2^63, 2^63).
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) Overflow("CCur");
  return Currency{static_cast<int64_t>(scaled)};
}

Date CDate(const Variant& value) {
  if (Kind(value) == kDate) return Get<Date>(value);
  if (Kind(value) == kString) {
    // Text is read as a date only; it is never tried as a serial number.
    const auto parsed = ParseDate(Get<std::string>(value), Regional());
    if (!parsed) TypeMismatch("CDate");
    return *parsed;
  }
  const double serial = ToDouble(value, "CDate");
  if (!IsDateInRange(serial)) Overflow("CDate");
  return Date(serial);
}

std::string CStr(const Variant& value) {
  switch (Kind(value)) {
    case kEmpty: return {};
    case kBoolean: return Get<bool>(value) ? "True" : "False";
    case kInteger: return std::to_string(Get<int16_t>(value));
    case kLong: return std::to_string(Get<int32_t>(value));
    case kByte: return std::to_string(Get<uint8_t>(value));
    case kCurrency: return CurrencyText(Get<Currency>(value));
    case kSingle: return GeneralNumber(Get<float>(value), 7);
    case kDouble: return GeneralNumber(Get<double>(value), 15);
    case kDate: return GeneralDate(Get<Date>(value));
    case kString: return Get<std::string>(value);
    default: RaiseForNonNumber(value, "CStr");
  }
}

std::string_view TypeName(const Variant& value) noexcept {
  switch (Kind(value)) {
    case kEmpty: return "Empty";
    case kNull: return "Null";
    case kBoolean: return "Boolean";
    case kInteger: return "Integer";
    case kLong: return "Long";
    case kByte: return "Byte";
    case kCurrency: return "Currency";
    case kSingle: return "Single";
    case kDouble: return "Double";
    case kDate: return "Date";
    case kString: return "String";
    case kObject: return Get<std::shared_ptr<Object>>(value) ? "Object" : "Nothing";
    default: return "Variant()";
  }
}

bool IsNumeric(const Variant& value) {
  if (Kind(value) == kString) {
    double number = 0.0;
    // Text that parses but exceeds a double is not numeric, so for text True means that CDbl
    // succeeds.
    return DoubleOf(ParseNumber(Get<std::string>(value), Regional()), number) == ParseStatus::Ok;
  }
  // A date counts as a number in Compare but not here, whereas Empty does count.
  return IsNumberKind(Kind(value)) && Kind(value) != kDate;
}

bool IsDate(const Variant& value) {
  if (Kind(value) == kDate) return true;
  if (Kind(value) != kString) return false;
  // Uses the same parser as CDate, so the two agree on which texts are dates.
  return ParseDate(Get<std::string>(value), Regional()).has_value();
}

int32_t Compare(const Variant& a, const Variant& b, bool ignoreCase) {
  if (a.IsNull() || b.IsNull()) RaisePlatformError(errInvalidUseOfNull, "Compare");
  const std::size_t ka = Kind(a);
  const std::size_t kb = Kind(b);
  if (!IsNumberKind(ka) && ka != kString) TypeMismatch("Compare");
  if (!IsNumberKind(kb) && kb != kString) TypeMismatch("Compare");
  // Empty adapts to the other side: next to text it counts as "", next to a number as 0.
  const bool textA = ka == kString || (ka == kEmpty && kb == kString);
  const bool textB = kb == kString || (kb == kEmpty && ka == kString);
  if (textA && textB) return CompareText(CStr(a), CStr(b), ignoreCase);
  // Text ranks above numbers whatever it says, so the string "5" is greater than the number 10.
  if (textA) return 1;
  if (textB) return -1;
  // Compared as scaled integers, because neighbouring large amounts can turn into the same double.
  // A Currency against another number kind does go through double.
  if (ka == kCurrency && kb == kCurrency) {
    const int64_t x = Get<Currency>(a).Scaled;
    const int64_t y = Get<Currency>(b).Scaled;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = ToDouble(a, "Compare");
  const double y = ToDouble(b, "Compare");
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace runtime
