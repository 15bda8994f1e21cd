/*
 * Turns numbers and dates into text by a pattern, with separators and date pictures from the
 * regional settings. Format lets the pattern, not the value's type, decide between the two paths.
 * A date is split into parts and the pattern is walked one element at a time, with the formatter
 * remembering what it has passed. A number is rounded in decimal digits first, and those digits
 * are then laid over the places of the pattern section that fits its sign. The general forms need
 * no pattern and append straight to the caller's string.
 */
#include "runtime/format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/regional.hpp"
#include "runtime/variant.hpp"

namespace runtime {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March", "April", "May", "June",
    "July", "August", "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// `at` must not lie past the end of the text: the subtraction is unsigned and would wrap to a huge
// length.
bool StartsWithIgnoreCase(std::string_view text, std::size_t at, std::string_view word) {
  return text.size() - at >= word.size() && EqualsIgnoreCase(text.substr(at, word.size()), word);
}

// Counts how often the letter repeats from `at` on, in either case. The letter must be passed in
// lower case; the result is 0 when another character stands there.
std::size_t RunLength(std::string_view text, std::size_t at, char lowerLetter) {
  std::size_t end = at;
  while (end < text.size() && AsciiLower(text[end]) == lowerLetter) ++end;
  return end - at;
}

// Writes the last two digits only, so 7 gives "07" and 123 gives "23". The value must not be
// negative.
void AppendTwoDigits(std::string& out, int32_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Pads with zeros up to minDigits but never cuts: 5 with two digits gives "05", 123 stays "123".
void AppendNumber(std::string& out, int64_t value, std::size_t minDigits = 1) {
  const std::string digits = std::to_string(value);
  if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

// ---------------------------------------------------------------- dates

// A pattern is either the platform's Format pattern or a picture from the
// regional settings (short and long date, time format), which follows the
// system's own picture rules: 'text' literals, M month and m minute, tt and t
// for the AM/PM designator, H a 24-hour and h a 12-hour clock when a
// designator is present, and every separator literal.
enum class PatternKind { Format, RegionalPicture };

// Holds the state of one walk through one pattern. The parts and settings are kept by reference
// and must outlive it. Run gives its text away, so each pattern takes a formatter of its own.
struct DateFormatter {
  DateFormatter(const DateParts& p, const RegionalSettings& r, FormatSeparators s, PatternKind k)
      : parts(p), regional(r), separators(s), kind(k) {}

  const DateParts& parts;
  const RegionalSettings& regional;
  FormatSeparators separators;
  PatternKind kind;
  // Set by Run before the first step, because the hour usually stands ahead of the designator that
  // changes it.
  bool twelveHour = false;
  // Together with wroteMinute this decides what m means in a Format pattern: the first m or mm
  // after an hour is the minute, and later ones are the month again. In "h:m m" the second m is
  // the month.
  bool seenHour = false;
  bool wroteMinute = false;
  std::string out;

  // The weekday counts from 1 for Sunday to 7 for Saturday; another number would index outside the
  // table.
  std::string_view DaySlice(int32_t weekday, bool abbreviated) const {
    const std::string_view name = kDayNames[static_cast<std::size_t>(weekday - 1)];
    return abbreviated ? name.substr(0, 3) : name;
  }

  // Noon and later is PM. The marker must be AMPM, which answers in capitals, or contain a slash,
  // whose two sides are the answers: "am/pm" at 13:00 gives "pm".
  void Designator(std::string_view marker) {
    const bool pm = parts.Hour >= 12;
    if (EqualsIgnoreCase(marker, "AMPM")) {
      out += pm ? "PM" : "AM";
      return;
    }
    // "AM/PM" and "A/P" answer in the letter case in which they are written.
    const std::size_t slash = marker.find('/');
    out += pm ? marker.substr(slash + 1) : marker.substr(0, slash);
  }

  void HourField(std::size_t count, bool twentyFour) {
    int32_t hour = parts.Hour;
    if (twelveHour && !twentyFour) {
      // On the 12-hour clock 13 becomes 1, while 0 and 12 both become 0 here and are then shown as
      // 12.
      hour %= 12;
      if (hour == 0) hour = 12;
    }
    if (count >= 2) {
      AppendTwoDigits(out, hour);
    } else {
      AppendNumber(out, hour);
    }
    seenHour = true;
  }

  void MinuteField(std::size_t count) {
    if (count >= 2) {
      AppendTwoDigits(out, parts.Minute);
    } else {
      AppendNumber(out, parts.Minute);
    }
    wroteMinute = true;
  }

  // One letter gives the number, two pad it, three give the short name and four or more the full
  // one. The name is looked up for the numeric forms too, so the month must be 1 to 12 in every
  // case.
  void MonthField(std::size_t count) {
    if (count == 1) AppendNumber(out, parts.Month);
    if (count == 2) AppendTwoDigits(out, parts.Month);
    const std::string_view name = kMonthNames[static_cast<std::size_t>(parts.Month - 1)];
    if (count == 3) out += name.substr(0, 3);
    if (count >= 4) out += name;
  }

  // One and two letters give the day of the month, three and four the weekday's name, five and six
  // the regional short and long date. PictureStep passes at most four, so a regional picture can't
  // call itself again without end.
  void DayField(std::size_t count) {
    if (count == 1) AppendNumber(out, parts.Day);
    if (count == 2) AppendTwoDigits(out, parts.Day);
    if (count == 3) out += DaySlice(Weekday(Date(parts.SerialDay)), true);
    if (count == 4) out += DaySlice(Weekday(Date(parts.SerialDay)), false);
    if (count == 5) Picture(regional.ShortDateFormat);
    if (count == 6) Picture(regional.LongDateFormat);
  }

  void YearField(std::size_t count) {
    if (count >= 4) {
      AppendNumber(out, parts.Year, 4);
      return;
    }
    if (count >= 2) {
      AppendTwoDigits(out, parts.Year % 100);
      return;
    }
    // A single y is the year without its century in a regional picture, so 2005 gives "5", but the
    // day of the year in a Format pattern.
    if (kind == PatternKind::RegionalPicture) {
      AppendNumber(out, parts.Year % 100);
      return;
    }
    const int32_t firstOfYear = SerialDayOf(DateSerial(parts.Year, 1, 1));
    // January 1 is day 1, hence the added one: February 1 lies 31 days later and gives 32.
    AppendNumber(out, parts.SerialDay - firstOfYear + 1);
  }

  static int32_t SerialDayOf(Date date) { return SplitDate(date).SerialDay; }

  // Runs the picture in a formatter of its own, so its clock choice and its hour and minute flags
  // don't touch the outer pattern. After "ttttt" an m therefore still means the month, unless the
  // outer pattern wrote an hour itself.
  void Picture(std::string_view picture) {
    DateFormatter inner{parts, regional, FormatSeparators::AsWritten, PatternKind::RegionalPicture};
    out += inner.Run(picture);
  }

  void TimeText() { Picture(regional.ShortTimeFormat); }

  // Leaves out the half that says nothing: day 0 shows only the time, and midnight only the date.
  // Day 0 is tested first, so a date of zero still gives a time and not an empty text.
  void GeneralText() {
    if (parts.SerialDay == 0) {
      TimeText();
      return;
    }
    Picture(regional.ShortDateFormat);
    if (parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0) return;
    out += ' ';
    TimeText();
  }

  static std::size_t MarkerLength(std::string_view pattern, std::size_t at, PatternKind kind) {
    if (kind == PatternKind::RegionalPicture) return RunLength(pattern, at, 't');
    for (std::string_view marker : {"AM/PM", "AMPM", "A/P"}) {
      if (StartsWithIgnoreCase(pattern, at, marker)) return marker.size();
    }
    return 0;
  }

  // Skips escaped characters and quoted text just as Step does, so a marker inside a literal
  // doesn't switch the clock to 12 hours. After an unclosed quote the rest is literal, and the
  // search ends.
  bool HasDesignator(std::string_view pattern) const {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (c == '\\') {
        ++i;
        continue;
      }
      const char quote = kind == PatternKind::RegionalPicture ? '\'' : '"';
      if (c == quote) {
        const std::size_t close = pattern.find(quote, i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        continue;
      }
      if (kind == PatternKind::RegionalPicture && c == 't') return true;
      if (kind == PatternKind::Format && MarkerLength(pattern, i, kind) > 0) return true;
    }
    return false;
  }

  std::string Run(std::string_view pattern) {
    twelveHour = HasDesignator(pattern);
    std::size_t i = 0;
    while (i < pattern.size()) i = Step(pattern, i);
    // A member isn't moved on return by itself; without std::move the text would be copied.
    return std::move(out);
  }

  // Copies the text between the quotes and returns the position after the closing one. Without a
  // closing quote the literal runs to the end of the pattern.
  std::size_t Literal(std::string_view pattern, std::size_t at, char quote) {
    const std::size_t close = pattern.find(quote, at + 1);
    const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
    out += pattern.substr(at + 1, end - at - 1);
    return close == std::string_view::npos ? end : end + 1;
  }

  // Writes the element that starts at `at` and returns where the next one starts. That is at least
  // one further on, which is what ends the loop in Run.
  std::size_t Step(std::string_view pattern, std::size_t at) {
    const char c = pattern[at];
    if (c == '\\') {
      if (at + 1 < pattern.size()) out += pattern[at + 1];
      // For a backslash at the very end this lies one past the pattern's size; Run compares with
      // less-than, so it still stops.
      return at + 2;
    }
    if (kind == PatternKind::Format && c == '"') return Literal(pattern, at, '"');
    if (kind == PatternKind::RegionalPicture) return PictureStep(pattern, at);
    // Must come before the single letters: otherwise the slash in "A/P" would become a date
    // separator and the M's of "AMPM" months.
    if (const std::size_t marker = MarkerLength(pattern, at, kind); marker > 0) {
      Designator(pattern.substr(at, marker));
      return at + marker;
    }
    const char lower = AsciiLower(c);
    const std::size_t run = RunLength(pattern, at, lower);
    switch (lower) {
      case ':':
        out += separators == FormatSeparators::Regional ? regional.TimeSeparator : std::string(":");
        return at + 1;
      case '/':
        out += separators == FormatSeparators::Regional ? regional.DateSeparator : std::string("/");
        return at + 1;
      case 'c':
        GeneralText();
        return at + 1;
      case 'd': {
        // Letters beyond the longest form start a new element: seven d's give the long date
        // followed by the day number.
        const std::size_t count = std::min<std::size_t>(run, 6);
        DayField(count);
        return at + count;
      }
      case 'w':
        if (run >= 2) {
          const int32_t firstOfYear = SerialDayOf(DateSerial(parts.Year, 1, 1));
          // January 1 differs from itself by no weeks, so the year starts in week 1.
          AppendNumber(out, DateDiff("ww", Date(firstOfYear), Date(parts.SerialDay)) + 1);
          return at + 2;
        }
        AppendNumber(out, Weekday(Date(parts.SerialDay)));
        return at + 1;
      case 'm': {
        const std::size_t count = std::min<std::size_t>(run, 4);
        // Three or four m's are a month name even right after an hour.
        if (count <= 2 && seenHour && !wroteMinute) {
          MinuteField(count);
        } else {
          MonthField(count);
        }
        return at + count;
      }
      case 'q':
        // Whole division groups the months in threes: May gives (5 - 1) / 3 + 1 = 2.
        AppendNumber(out, (parts.Month - 1) / 3 + 1);
        return at + 1;
      case 'y': {
        // There is no form of three letters, so "yyy" is a two-digit year followed by the day of
        // the year.
        const std::size_t count = run >= 4 ? 4 : (run >= 2 ? 2 : 1);
        YearField(count);
        return at + count;
      }
      case 'h': {
        const std::size_t count = std::min<std::size_t>(run, 2);
        HourField(count, false);
        return at + count;
      }
      case 'n': {
        const std::size_t count = std::min<std::size_t>(run, 2);
        MinuteField(count);
        return at + count;
      }
      case 's': {
        const std::size_t count = std::min<std::size_t>(run, 2);
        if (count >= 2) {
          AppendTwoDigits(out, parts.Second);
        } else {
          AppendNumber(out, parts.Second);
        }
        return at + count;
      }
      case 't':
        // Fewer than five t's have no meaning in a Format pattern and are written as they stand.
        if (run >= 5) {
          TimeText();
          return at + 5;
        }
        break;
      default:
        break;
    }
    out += c;
    return at + 1;
  }

  // The counterpart of Step for regional pictures. Here case tells M, the month, from m, the
  // minute, so no memory of an earlier hour is needed. Slashes and colons fall to the default
  // branch and are written as they are.
  std::size_t PictureStep(std::string_view picture, std::size_t at) {
    const char c = picture[at];
    if (c == '\'') return Literal(picture, at, '\'');
    const std::size_t run = RunLength(picture, at, AsciiLower(c));
    switch (c) {
      case 'd':
      case 'D': {
        const std::size_t count = std::min<std::size_t>(run, 4);
        DayField(count);
        return at + count;
      }
      case 'M':
        MonthField(std::min<std::size_t>(run, 4));
        return at + std::min<std::size_t>(run, 4);
      case 'm':
        MinuteField(std::min<std::size_t>(run, 2));
        return at + std::min<std::size_t>(run, 2);
      case 'y':
      case 'Y': {
        const std::size_t count = run >= 4 ? 4 : (run >= 2 ? 2 : 1);
        YearField(count);
        return at + count;
      }
      case 'h':
      case 'H':
        // H keeps the 24-hour clock even beside a designator; h follows it only when the picture
        // has none.
        HourField(std::min<std::size_t>(run, 2), c == 'H');
        return at + std::min<std::size_t>(run, 2);
      case 's':
        if (run >= 2) {
          AppendTwoDigits(out, parts.Second);
        } else {
          AppendNumber(out, parts.Second);
        }
        return at + std::min<std::size_t>(run, 2);
      case 't':
        Designator(run >= 2 ? "AM/PM" : "A/P");
        return at + std::min<std::size_t>(run, 2);
      default:
        out += c;
        return at + 1;
    }
  }
};

// Replaces a named format by the pattern that yields it, then runs that. Unreplaced, "Short Date"
// would be read letter by letter, starting with the seconds.
std::string FormatDate(Date date, std::string_view pattern, FormatSeparators separators) {
  const DateParts parts = SplitDate(date);
  const RegionalSettings& regional = Regional();
  DateFormatter formatter{parts, regional, separators, PatternKind::Format};
  if (EqualsIgnoreCase(pattern, "General Date")) pattern = "c";
  if (EqualsIgnoreCase(pattern, "Short Date")) pattern = "ddddd";
  if (EqualsIgnoreCase(pattern, "Long Date")) pattern = "dddddd";
  if (EqualsIgnoreCase(pattern, "Long Time")) pattern = "ttttt";
  if (EqualsIgnoreCase(pattern, "Short Time")) pattern = "hh:nn";
  return formatter.Run(pattern);
}

// Decides the path for the whole pattern: one date letter or marker outside literals makes it a
// date pattern. So 0 "days" with the quotes is numeric, and without them it is a date. Slashes and
// colons alone don't count.
bool IsDatePattern(std::string_view pattern) {
  // The numeric names go first because they contain date letters, such as the d in "Fixed".
  for (std::string_view named : {"General Number", "Fixed", "Standard", "Percent"}) {
    if (EqualsIgnoreCase(pattern, named)) return false;
  }
  for (std::string_view named : {"General Date", "Short Date", "Long Date", "Short Time", "Long Time"}) {
    if (EqualsIgnoreCase(pattern, named)) return true;
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = AsciiLower(pattern[i]);
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '"') {
      const std::size_t close = pattern.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
      continue;
    }
    if (std::string_view("cdwmqyhns").find(c) != std::string_view::npos) return true;
    if (StartsWithIgnoreCase(pattern, i, "ttttt") || StartsWithIgnoreCase(pattern, i, "AM/PM") ||
        StartsWithIgnoreCase(pattern, i, "A/P") || StartsWithIgnoreCase(pattern, i, "AMPM")) {
      return true;
    }
  }
  return false;
}

// -------------------------------------------------------------- numbers

// The decimal digits of a magnitude: value = 0.digits × 10^pointPos, with at
// most 15 significant digits, as the platform kept them.
struct Digits {
  std::string digits;
  int pointPos = 0;
};

// Takes a finite magnitude, not negative, and at least one significant digit. 1234.5 at 15 digits
// prints as 1.23450000000000e+03, which gives the digits 123450000000000 and pointPos 4.
Digits DecimalDigits(double magnitude, int significantDigits) {
  Digits d;
  if (magnitude == 0.0) {
    d.digits = "0";
    d.pointPos = 1;
    return d;
  }
  std::array<char, 64> buffer{};
  // The precision counts the digits after the point, and one stands before it, hence one less.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                    std::chars_format::scientific, significantDigits - 1);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  int exponent = 0;
  const std::string_view expText = text.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
  d.pointPos = exponent + 1;
  return d;
}

// The integer and fraction digits of a magnitude rounded half away from zero
// to `decimals` places.
struct Rounded {
  std::string integer;   // without leading zeros; empty for 0
  std::string fraction;  // exactly `decimals` digits
};

// Rounds the decimal digits, not the binary value. 1.005 is stored slightly below itself, but at
// 15 digits it reads 100500000000000; with two places the first three digits are kept, the next is
// 5, and the result is 1.01.
Rounded RoundDecimal(double magnitude, int decimals) {
  Digits d = DecimalDigits(magnitude, 15);
  if (d.pointPos <= 0) {
    // Writes out the zeros after the point: 0.05 has the digits 5 and pointPos -1, and becomes 05
    // with pointPos 0.
    d.digits.insert(0, static_cast<std::size_t>(-d.pointPos), '0');
    d.pointPos = 0;
  }
  const std::size_t keep = static_cast<std::size_t>(d.pointPos) + static_cast<std::size_t>(decimals);
  if (d.digits.size() < keep) d.digits.append(keep - d.digits.size(), '0');
  if (d.digits.size() > keep) {
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    std::size_t i = keep;
    // Carries through nines. 9.996 at two places keeps 999, which turns to 000 and gets a 1 in
    // front; the point moves along, giving 10 and 00.
    while (up && i > 0) {
      --i;
      if (d.digits[i] != '9') {
        ++d.digits[i];
        break;
      }
      d.digits[i] = '0';
      if (i == 0) {
        d.digits.insert(0, 1, '1');
        ++d.pointPos;
      }
    }
    // With nothing kept there is no digit to carry into, so the 1 is set here: 0.6 at no places
    // becomes 1.
    if (up && keep == 0) {
      d.digits = "1";
      d.pointPos = 1;
    }
  }
  Rounded r;
  r.integer = d.digits.substr(0, static_cast<std::size_t>(d.pointPos));
  r.fraction = d.digits.substr(static_cast<std::size_t>(d.pointPos));
  const std::size_t firstNonZero = r.integer.find_first_not_of('0');
  r.integer.erase(0, firstNonZero == std::string::npos ? r.integer.size() : firstNonZero);
  return r;
}

enum class Token { Literal, Zero, Hash, Point, Comma, Percent };

struct Item {
  Token token;
  std::string text;  // for literals
};

// Breaks a section into places, marks and literals. Only the first point is the decimal point;
// later ones are literals. A lone backslash at the end yields nothing, and an unclosed quote takes
// the rest of the section.
std::vector<Item> ParseSection(std::string_view section) {
  std::vector<Item> items;
  bool seenPoint = false;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '\\') {
      if (i + 1 < section.size()) items.push_back({Token::Literal, std::string(1, section[i + 1])});
      ++i;
    } else if (c == '"') {
      const std::size_t close = section.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? section.size() : close;
      items.push_back({Token::Literal, std::string(section.substr(i + 1, end - i - 1))});
      i = end;
    } else if (c == '0') {
      items.push_back({Token::Zero, {}});
    } else if (c == '#') {
      items.push_back({Token::Hash, {}});
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      items.push_back({Token::Point, {}});
    } else if (c == ',') {
      items.push_back({Token::Comma, {}});
    } else if (c == '%') {
      items.push_back({Token::Percent, {}});
    } else {
      items.push_back({Token::Literal, std::string(1, c)});
    }
  }
  return items;
}

// Splits at semicolons outside quotes and escapes. There is always at least one section, possibly
// empty, so the caller may read the first unasked.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '"') {
      const std::size_t close = pattern.find('"', i + 1);
      i = close == std::string_view::npos ? pattern.size() : close;
    } else if (pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

struct SectionShape {
  int integerPlaces = 0;
  int integerZeros = 0;
  int fractionPlaces = 0;
  // The place of the last 0 after the point, not the number of zeros: ".0#0#" has four places and
  // a minimum of three.
  int fractionMinimum = 0;
  bool grouping = false;
  bool percent = false;
};

// Sums up the items before rendering, since rounding needs the number of fraction places and the
// digit alignment needs the number of integer places.
SectionShape ShapeOf(const std::vector<Item>& items) {
  SectionShape shape;
  bool afterPoint = false;
  bool commaPending = false;
  for (const Item& item : items) {
    switch (item.token) {
      case Token::Zero:
      case Token::Hash:
        if (afterPoint) {
          ++shape.fractionPlaces;
          if (item.token == Token::Zero) shape.fractionMinimum = shape.fractionPlaces;
          break;
        }
        // A comma groups only between two integer places, as in "#,##0". One before the first
        // place or after the last has no effect.
        if (commaPending) shape.grouping = true;
        ++shape.integerPlaces;
        if (item.token == Token::Zero) ++shape.integerZeros;
        break;
      case Token::Comma:
        commaPending = !afterPoint && shape.integerPlaces > 0;
        break;
      case Token::Point:
        afterPoint = true;
        break;
      case Token::Percent:
        shape.percent = true;
        break;
      case Token::Literal:
        break;
    }
  }
  return shape;
}

// Lays the rounded digits over the items. With "000-0000" the number 5551234 gives "555-1234",
// literals staying where the pattern has them. Commas write nothing themselves; they only act
// through the shape's grouping.
std::string RenderSection(const std::vector<Item>& items, const SectionShape& shape, const Rounded& value,
                          const RegionalSettings& regional) {
  std::string integer = value.integer;
  if (integer.size() < static_cast<std::size_t>(shape.integerZeros)) {
    integer.insert(0, static_cast<std::size_t>(shape.integerZeros) - integer.size(), '0');
  }
  std::string fraction = value.fraction;
  // Drops trailing zeros that only # places ask for: 1.5 under "0.0#" is rounded to 50 in the
  // fraction and shown as "1.5".
  while (fraction.size() > static_cast<std::size_t>(shape.fractionMinimum) && fraction.back() == '0') {
    fraction.pop_back();
  }
  // Integer digits are right-aligned on the digit places; digits beyond the
  // places all go to the first place, and missing ones to the leftmost places.
  const auto digitCount = static_cast<int64_t>(integer.size());
  int64_t nextDigit = 0;
  int integerPlace = 0;
  int fractionPlace = 0;
  bool afterPoint = false;
  std::string out;
  // Writes integer digits until upTo of them are out; a bound already reached, or below zero,
  // writes nothing. The grouping symbol follows a digit when a multiple of three is still to come.
  auto emitDigits = [&](int64_t upTo) {
    while (nextDigit < upTo) {
      out += integer[static_cast<std::size_t>(nextDigit)];
      ++nextDigit;
      const int64_t remaining = digitCount - nextDigit;
      if (shape.grouping && remaining > 0 && remaining % 3 == 0) out += regional.DigitGroupingSymbol;
    }
  };
  for (const Item& item : items) {
    if (item.token == Token::Literal) {
      out += item.text;
    } else if (item.token == Token::Percent) {
      out += '%';
    } else if (item.token == Token::Point) {
      // Needed for patterns without integer places: 12.5 under ".00" still shows its 12 before the
      // point.
      emitDigits(digitCount);
      afterPoint = true;
      out += regional.DecimalSymbol;
    } else if ((item.token == Token::Zero || item.token == Token::Hash) && afterPoint) {
      if (fractionPlace < static_cast<int>(fraction.size())) out += fraction[static_cast<std::size_t>(fractionPlace)];
      ++fractionPlace;
    } else if (item.token == Token::Zero || item.token == Token::Hash) {
      ++integerPlace;
      // Leaves one digit for each place still to come. For 1234567 under "#,##0" the first of four
      // places takes 7 - 3 = 4 digits, and the others one each.
      emitDigits(digitCount - (shape.integerPlaces - integerPlace));
    }
  }
  return out;
}

// Picks the section by the sign of the unrounded value, then parses, rounds and renders it. Values
// that aren't finite raise an overflow.
std::string FormatNumber(double value, std::string_view pattern) {
  if (!std::isfinite(value)) RaisePlatformError(errOverflow);
  if (EqualsIgnoreCase(pattern, "General Number")) return GeneralNumber(value);
  if (EqualsIgnoreCase(pattern, "Fixed")) pattern = "0.00";
  if (EqualsIgnoreCase(pattern, "Standard")) pattern = "#,##0.00";
  if (EqualsIgnoreCase(pattern, "Percent")) pattern = "0.00%";
  const std::vector<std::string_view> sections = SplitSections(pattern);
  std::string_view section = sections[0];
  bool showMinus = value < 0;
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    // The negative section brings its own sign, such as brackets. When it is empty, the first
    // section serves and the minus stays.
    showMinus = false;
  }
  if (value == 0 && sections.size() > 2 && !sections[2].empty()) section = sections[2];
  const std::vector<Item> items = ParseSection(section);
  const SectionShape shape = ShapeOf(items);
  const double magnitude = std::fabs(value) * (shape.percent ? 100.0 : 1.0);
  // Scaling to percent can leave the range of a double, as 1e307 does, so the check is repeated.
  if (!std::isfinite(magnitude)) RaisePlatformError(errOverflow);
  const Rounded rounded = RoundDecimal(magnitude, shape.fractionPlaces);
  // Keeps a minus off a value that shows as zero: -0.001 under "0.00" gives "0.00".
  const bool roundsToZero = rounded.integer.empty() && rounded.fraction.find_first_not_of('0') == std::string::npos;
  const RegionalSettings& regional = Regional();
  std::string text = RenderSection(items, shape, rounded, regional);
  // The minus goes before any leading literal: -5 under "$0.00" gives "-$5.00".
  if (showMinus && !roundsToZero) text.insert(0, "-");
  return text;
}

}  // namespace

std::string GeneralDate(Date date) {
  std::string out;
  AppendGeneralDate(out, date);
  return out;
}

void AppendGeneralDate(std::string& out, Date date) {
  const DateParts parts = SplitDate(date);
  const RegionalSettings& regional = Regional();
  DateFormatter formatter{parts, regional, FormatSeparators::AsWritten, PatternKind::Format};
  // Written on at its end, in place: no text of its own to copy after. The
  // caller's text comes back even when the formatting fails.
  formatter.out.swap(out);
  // Declared after the formatter and so destroyed before it, while both strings still exist. After
  // a failure the caller's string also holds whatever was written by then.
  struct Back {
    std::string& out;
    std::string& written;
    ~Back() { out.swap(written); }
  } back{out, formatter.out};
  formatter.GeneralText();
}

// Appends the value without trailing zeros, in plain or scientific notation depending on its size.
// Negative zero compares equal to zero and comes out as "0".
void AppendGeneralNumber(std::string& out, double value, std::string_view decimal, int significantDigits) {
  if (!std::isfinite(value)) RaisePlatformError(errOverflow);
  if (value == 0.0) {
    out += '0';
    return;
  }
  const double magnitude = std::fabs(value);
  // The shortest digits that read back as the magnitude are its digits
  // rounded to the count asked for whenever there are no more of them and
  // the count is at most 15: any 15 digits read as a normal double come back
  // when shown to 15 again (not so below the normal range, where doubles hold
  // fewer digits). Only the other numbers take the exact rounding.
  std::array<char, 32> buffer{};
  std::string exact;
  std::string_view digits;
  int exponent = 0;
  bool shortest = false;
  if (significantDigits >= 1 && significantDigits <= 15 && magnitude >= std::numeric_limits<double>::min()) {
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = text.find('e');
    // "d.ddde+XX" or "de+XX": the point moved out, the digits start at 1.
    const std::size_t count = e == 1 ? 1 : e - 1;
    if (error == std::errc() && e != std::string_view::npos && count <= static_cast<std::size_t>(significantDigits)) {
      // Puts the first digit over the point, or over the e when there is only one digit, so the
      // digits lie in one piece. The exponent's text starts further on and stays intact.
      buffer[1] = buffer[0];
      digits = std::string_view(buffer.data() + 1, count);
      const std::string_view expText = text.substr(e + 1);
      std::from_chars(expText.data() + (expText.front() == '+' ? 1 : 0), expText.data() + expText.size(), exponent);
      shortest = true;
    }
  }
  if (!shortest) {
    // For example, 0.1 + 0.2 takes 17 digits to read back; at 15 it is 3 followed by zeros, which
    // are stripped to give 0.3.
    Digits d = DecimalDigits(magnitude, significantDigits);
    // The digits are only a view, and d ends with this block, so the string moves to one that
    // lasts.
    exact = std::move(d.digits);
    exponent = d.pointPos - 1;
    digits = exact;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
  if (value < 0) out += '-';
  // With 15 digits, 0.0001 is still written plainly and 0.00001 becomes "1E-05"; at the upper end
  // 1E+15 is the first power of ten in scientific form.
  if (exponent < -4 || exponent >= significantDigits) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimal;
      out += digits.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    AppendNumber(out, std::abs(exponent), 2);
    return;
  }
  if (exponent < 0) {
    out += '0';
    out += decimal;
    // The exponent counts from the first digit, so 0.05 has -2 and needs one zero after the point.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const auto integerDigits = static_cast<std::size_t>(exponent + 1);
  if (digits.size() <= integerDigits) {
    out += digits;
    // Gives back zeros stripped above: 1200 has the digits 12 and exponent 3, so two are added.
    out.append(integerDigits - digits.size(), '0');
    return;
  }
  out += digits.substr(0, integerDigits);
  out += decimal;
  out += digits.substr(integerDigits);
}

std::string GeneralNumber(double value, int significantDigits) {
  if (!std::isfinite(value)) RaisePlatformError(errOverflow);
  std::string out;
  AppendGeneralNumber(out, value, Regional().DecimalSymbol, significantDigits);
  return out;
}

// Empty and Null give an empty text whatever the pattern. A string that can't be read as the kind
// the pattern asks for comes back unchanged instead of raising an error; other values go through
// CDate or CDbl.
std::string Format(const Variant& value, std::string_view pattern, FormatSeparators separators) {
  if (value.IsEmpty() || value.IsNull()) return {};
  if (pattern.empty()) return CStr(value);
  if (IsDatePattern(pattern)) {
    if (value.Type() == vbString && !IsDate(value)) return CStr(value);
    return FormatDate(CDate(value), pattern, separators);
  }
  if (value.Type() == vbString && !IsNumeric(value)) return CStr(value);
  return FormatNumber(CDbl(value), pattern);
}

}  // namespace runtime
