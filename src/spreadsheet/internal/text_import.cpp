/*
 * Splits text arriving in pieces into rows and gives each field a cell: number, date, literal
 * formula or text. ImportTextFile hands its reads to Feed, which passes each complete line to
 * Line; a line broken by the end of a piece is first gathered in pending_ by AppendPending. Line
 * finds the fields and Field tries Number, then DateValue, then text, collecting the row in cells_
 * before it goes to the sheet in one call. Finish must follow the last Feed, because a final line
 * without a line end waits in pending_ until then.
 */
#include "spreadsheet/internal/text_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "runtime/date.hpp"
#include "runtime/regional.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/internal/cell_values.hpp"
#include "spreadsheet/internal/utf8.hpp"
#include "spreadsheet/sheet_error.hpp"

namespace spreadsheet::internal {

namespace {

constexpr std::string_view kSource = "Workbooks.Open";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The caller makes sure that at + count lies within the text. The -1 for a non-digit falls below
// every lower bound the callers test, so they need no separate check.
int32_t Digits(std::string_view text, size_t at, size_t count) {
  int32_t value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Every power of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether `symbol` stands at `at`; a one-byte symbol, the usual case, is
// compared without a call.
bool At(std::string_view text, size_t at, std::string_view symbol) {
  if (symbol.size() == 1) return at < text.size() && text[at] == symbol[0];
  return text.substr(at, symbol.size()) == symbol;
}

// The month must be 1 to 12, as it indexes the table. 1900 divides by 100 but not by 400, so its
// February has 28 days; that of 2000 has 29.
int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

TextImporter::TextImporter(SheetData& data, std::vector<std::string>& notes, size_t budget)
    : data_(data), notes_(notes), budget_(budget) {
  const runtime::RegionalSettings& regional = runtime::Regional();
  // The fallbacks keep both symbols non-empty, which Number needs when it looks at their first
  // byte. generalDecimal_ keeps the setting as it is: if that is empty, no field with a decimal
  // point counts as General text and each one records its written form.
  decimal_ = regional.DecimalSymbol.empty() ? "." : regional.DecimalSymbol;
  negative_ = regional.NegativeSign.empty() ? "-" : regional.NegativeSign;
  generalDecimal_ = regional.DecimalSymbol;
}

void TextImporter::ExpectBytes(uint64_t total) { expectedBytes_ = total; }

namespace {

size_t Occurrences(std::string_view text, char c) {
  size_t n = 0;
  for (const char* p = text.data(), *end = p + text.size();; ++n, ++p) {
    p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
    if (p == nullptr) return n;
  }
}

}  // namespace

void TextImporter::ReserveRowsFor(std::string_view piece) {
  // The first piece stands for the rest, so the row list is laid out once
  // instead of doubling its way through the file.
  const uint64_t total = expectedBytes_;
  // Cleared so that only the first piece makes an estimate; Feed takes 0 as nothing left to
  // reserve.
  expectedBytes_ = 0;
  size_t lines = Occurrences(piece, '\n');
  // CR LF and LF texts are counted by their LF; only a text without one is counted by CR.
  if (lines == 0) lines = Occurrences(piece, '\r');
  // Without a line end there is no rate to work from. An empty piece leaves here too, before the
  // division by its size.
  if (lines == 0) return;
  // Worked in double, so the product cannot overflow. With 10 MiB expected and 20,000 lines in a
  // first piece of 1 MiB, this gives 200,000 rows, and 204,016 are reserved with the margin.
  const double rows = static_cast<double>(total) * static_cast<double>(lines) / static_cast<double>(piece.size());
  data_.ReserveRows(static_cast<size_t>(std::min(rows * 1.02 + 16, static_cast<double>(kMaxRows))));
}

void TextImporter::Feed(std::string_view bytes) {
  if (expectedBytes_ != 0) ReserveRowsFor(bytes);
  // This LF belongs to the CR that ended the last piece; read as a line end of its own it would
  // add an empty row. An empty piece leaves the flag set for the next one.
  if (skipLineFeed_ && !bytes.empty()) {
    skipLineFeed_ = false;
    if (bytes[0] == '\n') bytes.remove_prefix(1);
  }
  // The next CR and the next LF, each searched again only once passed, so a
  // text with one kind of line end is not rescanned for the other.
  const char* const base = bytes.data();
  const char* const end = base + bytes.size();
  auto next = [end](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
    return at ? static_cast<const char*>(at) : end;
  };
  const char* start = base;
  const char* cr = next(start, '\r');
  const char* lf = next(start, '\n');
  while (true) {
    if (cr < start) cr = next(start, '\r');
    if (lf < start) lf = next(start, '\n');
    const char* stop = std::min(cr, lf);
    // next() gives end when nothing is found, so the smaller of the two is end only when neither
    // line end remains.
    if (stop == end) break;
    const std::string_view line(start, static_cast<size_t>(stop - start));
    // A line that lies whole within the piece is read in place, without a copy.
    if (pending_.empty() && cutFields_.empty()) {
      Line(line);
    } else {
      AppendPending(line);
      Line(pending_);
      // Reset only after Line, since Field still reads cutFields_ there. The counters describe
      // positions in pending_, so they go back to zero together with it.
      pending_.clear();
      fieldStart_ = 0;
      pendingTabs_ = 0;
      cutting_ = false;
      cutFields_.clear();
    }
    start = stop + 1;
    if (*stop == '\r') {
      // Whether an LF follows is known only with the next piece. "ab\r" and then "\ncd" must give
      // two rows, not three.
      if (start == end) {
        skipLineFeed_ = true;
      } else if (*start == '\n') {
        ++start;
      }
    }
  }
  AppendPending(std::string_view(start, static_cast<size_t>(end - start)));
}

namespace {

// Enough bytes of a field for any 32,768 characters: past them it is cut.
constexpr size_t kKeptFieldBytes = 4 * static_cast<size_t>(kMaxCellChars) + 4;

// Characters in UTF-8 bytes: every byte that does not continue a character.
size_t LeadBytes(std::string_view bytes) {
  // "é" is the two bytes C3 A9; only C3 counts, so the result is 1.
  size_t n = 0;
  for (const char c : bytes) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

[[noreturn]] void RaiseTooManyFields(int32_t line) {
  RaiseAppError(kSource, "Line " + std::to_string(line) +
                             " has more than 16,384 fields, more than a sheet holds; the text is not opened");
}

}  // namespace

// Takes the piece field by field, so that a field can grow over many pieces while pending_ holds
// no more than its kept part.
void TextImporter::AppendPending(std::string_view piece) {
  while (true) {
    const size_t tab = piece.find('\t');
    const std::string_view part = piece.substr(0, tab);
    if (cutting_) {
      // The field already has all the bytes a cell could use; the rest is only counted, so that
      // the note can give its full length.
      cutFields_.back().second += LeadBytes(part);
    } else {
      pending_.append(part);
      if (pending_.size() - fieldStart_ > kKeptFieldBytes) {
        const size_t keep = fieldStart_ + kKeptFieldBytes;
        // The column is 1-based, as in Line, which lets Field find its own entry. An ASCII field
        // of 131,080 bytes keeps 131,072 and records 8 left out.
        cutFields_.emplace_back(pendingTabs_ + 1, LeadBytes(std::string_view(pending_).substr(keep)));
        pending_.resize(keep);
        cutting_ = true;
      }
    }
    if (tab == std::string_view::npos) return;
    // One TAB more than the last column allows means one field too many: 16,384 TABs make 16,385
    // fields. Line has not counted this line yet, hence row_ + 1.
    if (++pendingTabs_ >= kMaxColumns) RaiseTooManyFields(row_ + 1);
    pending_ += '\t';
    fieldStart_ = pending_.size();
    cutting_ = false;
    piece.remove_prefix(tab + 1);
  }
}

void TextImporter::Finish() {
  // A text that ends with a line end leaves pending_ empty, so no extra row is made after it.
  if (!pending_.empty()) Line(pending_);
  pending_.clear();
  data_.ShrinkRows();
}

void TextImporter::Line(std::string_view line) {
  // Empty lines are counted too, so they leave an empty row and the rows after them keep their
  // line numbers.
  if (++row_ > kMaxRows) {
    RaiseAppError(kSource, "The text has more than 1,048,576 lines, more than a sheet holds; it is not opened");
  }
  cells_.clear();
  int32_t column = 1;
  int32_t first = 0;
  size_t start = 0;
  while (true) {
    const void* tab = std::memchr(line.data() + start, '\t', line.size() - start);
    const size_t end = tab ? static_cast<size_t>(static_cast<const char*>(tab) - line.data()) : line.size();
    if (end > start) {
      if (first == 0) first = column;
      // Fills the columns skipped since the last field with empty cells, so that a cell's index is
      // its column less first. In "a", TAB, TAB, "b" the list grows from 1 to 2 cells before "b"
      // becomes the third. This holds because Field adds exactly one cell on every path. Empty
      // fields before the first text and after the last take no cell.
      cells_.resize(static_cast<size_t>(column - first));
      Field(line.substr(start, end - start), column);
    }
    if (!tab) break;
    start = end + 1;
    if (++column > kMaxColumns) RaiseTooManyFields(row_);
  }
  if (cells_.empty()) return;
  data_.AssignRow(row_, first, cells_.data(), cells_.size());
  // Tested once the row is stored, so the sheet can pass the budget by one row's worth before the
  // text is refused.
  if (data_.CellBytes() + data_.texts.MemoryUsage() > budget_) {
    RaiseAppError(kSource, "The text needs more memory than a workbook may take (" + std::to_string(budget_ >> 20) +
                               " MiB); it is not opened");
  }
}

// The field is never empty, as Line skips empty ones; the looks at field[0] here and in Number
// depend on that.
void TextImporter::Field(std::string_view field, int32_t column) {
  double number = 0;
  std::optional<NumberForm> written;
  if (Number(field, number, written)) {
    Cell cell = Cell::Number(number);
    if (written) cell.form = FormId(*written);
    cells_.push_back(cell);
    return;
  }
  if (const uint32_t format = DateValue(field, number); format != 0) {
    Cell cell = Cell::Number(number, format);
    cell.kind = CellKind::Date;
    cells_.push_back(cell);
    return;
  }
  // The repair comes before the length check, because characters are counted on well-formed text.
  // The field then views scratch_, which stays unchanged until the next field that needs repair.
  if (!IsAscii(field) && !IsWellFormedUtf8(field)) {
    scratch_.clear();
    AppendRepairedUtf8(field, scratch_);
    field = scratch_;
  }
  size_t dropped = 0;
  for (const auto& [cut, count] : cutFields_) {
    if (cut == column) dropped = count;
  }
  // A character takes at least one byte, so a field of no more bytes than the limit needs no count
  // unless part of it was left out. 20,000 two-byte characters are 40,000 bytes: they are counted
  // and kept whole.
  if (field.size() > static_cast<size_t>(kMaxCellChars) || dropped != 0) {
    const size_t chars = CountChars(field) + dropped;
    if (chars > static_cast<size_t>(kMaxCellChars)) {
      field = field.substr(0, PrefixBytes(field, kMaxCellChars));
      notes_.push_back("Row " + std::to_string(row_) + ", column " + std::to_string(column) + ": " +
                       std::to_string(chars) + " characters cut to 32767");
    }
  }
  if (field[0] == '=') {
    std::string literal;
    if (ParseLiteralFormula(field, literal)) {
      cells_.push_back(MakeFormulaCell(data_, field));
      return;
    }
  }
  cells_.push_back(Cell::WithId(CellKind::Text, data_.texts.Intern(field)));
}

// Ids are positions in the sheet's form list plus 1, leaving 0 for no form and 255 as the highest
// id. The last form found is tried first, which spares the search when neighbouring fields are
// written alike. When the list is full, a new form gives 0 and the cell keeps just its value.
uint8_t TextImporter::FormId(const NumberForm& form) {
  std::vector<NumberForm>& forms = data_.numberForms;
  if (lastForm_ != 0 && forms[lastForm_ - 1u] == form) return lastForm_;
  const auto found = std::find(forms.begin(), forms.end(), form);
  if (found != forms.end()) {
    lastForm_ = static_cast<uint8_t>(found - forms.begin() + 1);
  } else if (forms.size() < UINT8_MAX) {
    forms.push_back(form);
    lastForm_ = static_cast<uint8_t>(forms.size());
  } else {
    return 0;
  }
  return lastForm_;
}

bool TextImporter::Number(std::string_view field, double& value, std::optional<NumberForm>& written) const {
  const char lead = field[0];
  // Turns most texts away on their first byte, before any scan.
  if (!IsDigit(lead) && lead != negative_[0] && lead != decimal_[0]) return false;
  size_t i = 0;
  bool negative = false;
  if (At(field, 0, negative_)) {
    negative = true;
    i = negative_.size();
  }
  const size_t intStart = i;
  while (i < field.size() && IsDigit(field[i])) ++i;
  const size_t intEnd = i;
  size_t fracStart = i;
  size_t fracEnd = i;
  if (i < field.size()) {
    // Only the decimal symbol may follow the whole digits, so an exponent as in "1e5" or a
    // grouping sign leaves the field as text.
    if (!At(field, i, decimal_)) return false;
    fracStart = i + decimal_.size();
    fracEnd = fracStart;
    while (fracEnd < field.size() && IsDigit(field[fracEnd])) ++fracEnd;
    if (fracEnd != field.size()) return false;
  }
  // A sign or decimal symbol without a digit, such as "-" or "-.", is no number.
  if (intEnd == intStart && fracEnd == fracStart) return false;
  // Significant digits: from the first non-zero digit to the last digit,
  // trailing zeros of the fraction not counted.
  size_t intFirst = intStart;
  while (intFirst < intEnd && field[intFirst] == '0') ++intFirst;
  size_t fracLast = fracEnd;
  while (fracLast > fracStart && field[fracLast - 1] == '0') --fracLast;
  // "0012.50" has three significant digits (1, 2, 5) and "0.0012" has two. Trailing zeros of a
  // whole number do count: "1200" has four.
  size_t significant = 0;
  if (intFirst < intEnd) {
    significant = (intEnd - intFirst) + (fracLast - fracStart);
  } else {
    size_t fracFirst = fracStart;
    while (fracFirst < fracLast && field[fracFirst] == '0') ++fracFirst;
    significant = fracLast - fracFirst;
  }
  if (significant > 15) return false;
  // True also for "5.", where the symbol stands with no digit after it.
  const bool point = fracStart != intEnd;
  // General text: "-", no leading zero but the one before a fraction of at
  // most three leading zeros (past them it shows an exponent), no trailing
  // zero.
  bool general = (!negative || negative_ == "-") && (!point || decimal_ == generalDecimal_);
  // Of all the ways to write zero, only a single "0" is General text; "00", "0.0" and "-0" keep
  // their form.
  if (significant == 0) {
    general = general && !negative && !point && intEnd - intStart == 1;
  } else if (intFirst < intEnd) {
    general = general && intFirst == intStart;
  } else {
    size_t zeros = 0;
    while (field[fracStart + zeros] == '0') ++zeros;
    // "0.0005" has three zeros after the point and is General; "0.00005" has four and ".5" lacks
    // the leading zero, so both record a form. The scan ends within the field because a non-zero
    // digit is known to follow.
    general = general && intEnd - intStart == 1 && zeros <= 3;
  }
  general = general && (!point || (fracEnd > fracStart && fracLast == fracEnd));
  if (!general) {
    // "-007.50" records 3 whole digits, 2 fraction digits, a point and a sign, while its value
    // becomes -7.5.
    written = NumberForm{.wholeDigits = static_cast<uint32_t>(intEnd - intStart),
                         .fractionDigits = static_cast<uint32_t>(fracEnd - fracStart),
                         .point = point,
                         .sign = negative};
  }
  if (significant == 0) {
    // "-0" gets a plain zero as its value; its sign lives on only in the form.
    value = 0;
    return true;
  }
  const size_t fraction = fracLast - fracStart;
  if (fraction < std::size(kPowersOfTen)) {
    // At most 15 digits and a power of ten both held exactly: one division
    // rounds as reading the decimal text does.
    uint64_t digits = 0;
    // Both parts are read as one whole number: "12.50" gives 125, divided by 10 to the power 1,
    // which is 12.5. The trailing zero was dropped through fracLast.
    for (size_t k = intFirst; k < intEnd; ++k) digits = digits * 10 + static_cast<uint64_t>(field[k] - '0');
    for (size_t k = fracStart; k < fracLast; ++k) digits = digits * 10 + static_cast<uint64_t>(field[k] - '0');
    value = static_cast<double>(digits) / kPowersOfTen[fraction];
    if (negative) value = -value;
    return true;
  }
  // The digits in the form from_chars reads: at most 15 significant digits,
  // and leading zeros of the fraction, which are bounded by the field.
  char small[64];
  std::unique_ptr<char[]> large;
  // The three extra bytes are for the sign, a "0" standing for a missing whole part, and the
  // point.
  const size_t needed = (intEnd - intFirst) + (fracLast - fracStart) + 3;
  char* buffer = small;
  if (needed > sizeof(small)) {
    large = std::make_unique_for_overwrite<char[]>(needed);
    buffer = large.get();
  }
  size_t n = 0;
  if (negative) buffer[n++] = '-';
  if (intFirst == intEnd) buffer[n++] = '0';
  for (size_t k = intFirst; k < intEnd; ++k) buffer[n++] = field[k];
  if (fracLast > fracStart) {
    // from_chars reads only ".", whatever the regional decimal symbol is.
    buffer[n++] = '.';
    for (size_t k = fracStart; k < fracLast; ++k) buffer[n++] = field[k];
  }
  const auto result = std::from_chars(buffer, buffer + n, value);
  // A value out of range gives false, and the field ends as text: with over 22 fraction digits it
  // is too long for DateValue.
  return result.ec == std::errc();
}

namespace {

// The date forms read, each shown with the pattern that reads like it.
enum DatePart { kNoDate, kSlashDate, kDashDate };
// The order matters: the values index kTimes in PatternOf and, together with the date form,
// dateFormats_.
enum TimePart { kNoTime, kShortHourMinutes, kHourMinutes, kShortHourSeconds, kHourSeconds };
constexpr int kTimeParts = 5;

// A time of day "hh:mm" or "hh:mm:ss", the hour of one or two digits (0-23):
// its form and its seconds since midnight, or kNoTime.
TimePart TimeOf(std::string_view text, int32_t& seconds) {
  const size_t hourDigits = text.size() > 1 && text[1] == ':' ? 1 : 2;
  const bool withSeconds = text.size() == hourDigits + 6;
  // The length is tested first, which keeps this index and the ones below within the text, an
  // empty text included.
  if ((text.size() != hourDigits + 3 && !withSeconds) || text[hourDigits] != ':') return kNoTime;
  if (withSeconds && text[hourDigits + 3] != ':') return kNoTime;
  const int32_t hour = Digits(text, 0, hourDigits);
  const int32_t minute = Digits(text, hourDigits + 1, 2);
  const int32_t second = withSeconds ? Digits(text, hourDigits + 4, 2) : 0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return kNoTime;
  // "9:05:30" gives 32400 + 300 + 30 = 32730 and the form kShortHourSeconds.
  seconds = hour * 3600 + minute * 60 + second;
  if (withSeconds) return hourDigits == 1 ? kShortHourSeconds : kHourSeconds;
  return hourDigits == 1 ? kShortHourMinutes : kHourMinutes;
}

std::string PatternOf(int date, int time) {
  static constexpr std::string_view kDates[] = {"", "yyyy/mm/dd", "yyyy-mm-dd"};
  static constexpr std::string_view kTimes[] = {"", "h:mm", "hh:mm", "h:mm:ss", "hh:mm:ss"};
  std::string pattern(kDates[date]);
  if (date != kNoDate && time != kNoTime) pattern += ' ';
  pattern += kTimes[time];
  return pattern;
}

}  // namespace

uint32_t TextImporter::DateValue(std::string_view field, double& serial) {
  // The shortest form is "9:05" with 4 characters, the longest a date, a blank and "hh:mm:ss" with
  // 10 + 1 + 8 = 19.
  if (field.size() < 4 || field.size() > 19 || !IsDigit(field[0])) return 0;
  int32_t seconds = 0;
  DatePart date = kNoDate;
  // A bare time is tried first; day then stays 0 and the serial is just the part of a day, so
  // "12:00" gives 43200 / 86400 = 0.5.
  TimePart time = TimeOf(field, seconds);
  double day = 0;
  if (time == kNoTime) {
    if (field.size() < 10 || (field[4] != '/' && field[4] != '-') || field[7] != field[4]) return 0;
    date = field[4] == '/' ? kSlashDate : kDashDate;
    const int32_t year = Digits(field, 0, 4);
    const int32_t month = Digits(field, 5, 2);
    const int32_t dayOfMonth = Digits(field, 8, 2);
    // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
    // matters.
    if (year < 1900 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > DaysInMonth(year, month)) return 0;
    if (field.size() > 10) {
      if (field[10] != ' ') return 0;
      time = TimeOf(field.substr(11), seconds);
      if (time == kNoTime) return 0;
    }
    day = runtime::DateSerial(year, month, dayOfMonth).Serial();
  }
  serial = day + seconds / 86400.0;
  // Three date forms by five time forms make 15 slots: "2024-01-05 9:30" uses 2 * 5 + 1 = 11. The
  // pattern is interned for the first such field and its id reused for later ones.
  uint32_t& format = dateFormats_[date * kTimeParts + time];
  if (format == 0) {
    CellFormat pattern;
    pattern.numberFormat = PatternOf(date, time);
    format = data_.formats.Intern(pattern);
  }
  return format;
}

void ImportTextFile(const std::filesystem::path& path, SheetData& data, std::vector<std::string>& notes) {
  // Never blocks on a pipe or device: only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) RaiseAppError(kSource, "'" + path.string() + "' could not be read: " + std::strerror(errno));
  // Closes the file on each way out, an exception from the importer included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // Asks about the open descriptor, not the path, so the answer concerns the very file that is
  // read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    RaiseAppError(kSource, "'" + path.string() + "' is no regular file");
  }
  TextImporter importer(data, notes);
  // Only a hint for reserving rows; the loop reads until read() reports the end, even if the size
  // has changed.
  importer.ExpectBytes(static_cast<uint64_t>(info.st_size));
  constexpr size_t kPiece = 1 << 20;
  // Not zeroed: read() fills what is used, and a small file should not pay
  // for touching the whole piece.
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  while (true) {
    const ssize_t got = ::read(fd, buffer.get(), kPiece);
    // A signal came before any byte was read, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseAppError(kSource, "'" + path.string() + "' could not be read: " + std::strerror(errno));
    if (got == 0) break;
    importer.Feed(std::string_view(buffer.get(), static_cast<size_t>(got)));
  }
  importer.Finish();
}

}  // namespace spreadsheet::internal
