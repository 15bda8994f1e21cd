/*
 * Converts table values between numbers, currency, dates and text, and turns sortable values into
 * ranks. Parsers either return a value or throw through the Raise helpers, with the calling
 * member's name in the error source. For sorting, DoubleKey and IntegerKey map numbers to unsigned
 * keys whose plain order is the value order, and RanksOfKeys turns a column of such keys into
 * small integers with 0 kept for nulls. Nothing here keeps state between calls.
 */
#include "plotpanel/mem_table_values.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "runtime/format.hpp"

namespace plotpanel::table_values {

namespace {

// Marks that no key has been looked up yet in RanksOfKeys, where 0 is already a valid id.
constexpr uint32_t kNoRank = std::numeric_limits<uint32_t>::max();

}  // namespace

std::string Source(const char* member) { return std::string("plotpanel.MemTable.") + member; }

[[noreturn]] void Raise(int32_t number, const char* member, std::string description) {
  throw runtime::ComError(number, Source(member), std::move(description));
}

[[noreturn]] void RaiseFieldNotFound(std::string_view name, const char* member) {
  Raise(errFieldNotFound, member, "Field '" + std::string(name) + "' not found");
}

[[noreturn]] void RaiseMismatch(const char* member) {
  runtime::RaisePlatformError(runtime::errTypeMismatch, Source(member));
}

[[noreturn]] void RaiseOverflow(const char* member) {
  runtime::RaisePlatformError(runtime::errOverflow, Source(member));
}

bool IsDateType(TxFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

// The serial's place on the time line: the platform counts the time of a day
// before 1899-12-30 forward from a whole part counted backward.
double Timeline(double serial) {
  // For -1.25 the whole part is -1 and the time 0.25, giving -0.75; -1.5 gives -0.5 and so comes
  // later. Serials from 0 up are unchanged.
  const double whole = std::trunc(serial);
  return whole + std::fabs(serial - whole);
}

// Up to 15 significant digits, "." as decimal point, never an exponent.
std::string PlainNumber(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches -0, which the format below would print with a sign.
  if (value == 0) return "0";
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", value);  // [-]d.ddddddddddddddde[+-]x
  const bool negative = text[0] == '-';
  const char* p = text + (negative ? 1 : 0);
  std::string digits(1, p[0]);
  digits.append(p + 2, 14);
  // One digit, the point, 14 decimals and the "e" fill p[0] to p[16], so the exponent starts at p
  // + 17.
  const int exponent = std::atoi(p + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int point = exponent + 1;  // digits before the decimal point
  std::string out = negative ? "-" : "";
  // 1.5e-7 has digits "15" and point -6, giving "0.", six zeros and "15". 1e20 has digit "1" and
  // point 21, so the next branch adds 20 zeros.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating as unsigned also works for the lowest 64-bit value, whose magnitude has no signed
  // form.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / kCurrencyScale);
  uint64_t fraction = magnitude % kCurrencyScale;
  if (fraction == 0) return out;
  // Adding the scale keeps leading zeros: a fraction of 500 becomes 10500, then "0500", and ends
  // as "05".
  std::string decimals = std::to_string(fraction + kCurrencyScale).substr(1);
  while (decimals.back() == '0') decimals.pop_back();
  return out + "." + decimals;
}

std::string DateText(TxFieldType type, double serial) {
  const runtime::Variant date{runtime::Date(serial)};
  if (type == ftDate) return runtime::Format(date, "ddddd");
  if (type == ftTime) return runtime::Format(date, "ttttt");
  std::string text = runtime::Format(date, "ddddd");
  // A serial at midnight shows the date alone.
  if (serial != std::trunc(serial)) text += " " + runtime::Format(date, "ttttt");
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Whole WholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {};
  uint64_t magnitude = 0;
  // The negative side reaches one further, to 2 to the 63rd.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  Whole whole;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so magnitude cannot wrap. The loop goes on after an overflow
    // because a later non-digit must still make the text no number at all.
    if (magnitude > (limit - digit) / 10) whole.overflow = true;
    if (!whole.overflow) magnitude = magnitude * 10 + digit;
  }
  whole.spelled = true;
  whole.value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return whole;
}

int64_t ParseWhole(std::string_view text, const char* member) {
  const Whole whole = WholeNumber(text);
  if (!whole.spelled) RaiseMismatch(member);
  if (whole.overflow) RaiseOverflow(member);
  return whole.value;
}

// A number as the fields show it: "." as decimal point, an optional sign and
// exponent, whatever the regional settings say.
double ParsePlain(std::string_view text, const char* member) {
  text = TrimBlanks(text);
  // from_chars takes a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error == std::errc::result_out_of_range) RaiseOverflow(member);
  // Leftover characters refuse the text: "1,5" stops at the comma.
  if (text.empty() || error != std::errc() || stop != end) RaiseMismatch(member);
  return value;
}

// Half to even, as the platform rounds; raises 6 beyond a 64-bit integer.
int64_t RoundToWhole(double value, const char* member) {
  const double rounded = std::nearbyint(value);
  // Written as a negated range so that NaN fails too. The upper bound is excluded because 2 to the
  // 63rd is a double but no 64-bit integer.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) RaiseOverflow(member);
  return static_cast<int64_t>(rounded);
}

// scaled / 10000 rounded half to even.
int64_t CurrencyToWhole(int64_t scaled) {
  int64_t whole = scaled / kCurrencyScale;
  const int64_t rest = scaled % kCurrencyScale;
  const int64_t twice = 2 * (rest < 0 ? -rest : rest);
  // On an exact half only an odd whole moves away from zero: 25000 stays 2, 35000 becomes 4 and
  // -15000 becomes -2.
  if (twice > kCurrencyScale || (twice == kCurrencyScale && whole % 2 != 0)) whole += rest < 0 ? -1 : 1;
  return whole;
}

// An order-preserving unsigned key of a double (-0 as 0; NaN above all).
uint64_t DoubleKey(double value) {
  if (value == 0) value = 0;
  const auto bits = std::bit_cast<uint64_t>(value);
  // Negative values have all bits flipped, so a larger magnitude gives a smaller key; the others
  // get the top bit and land above them.
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Flipping the sign bit moves the lowest value to 0 and puts -1 just below 0.
uint64_t IntegerKey(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63); }

// Dense ranks 1.. of the keys in order; 0 for rows without a key.
std::vector<uint32_t> RanksOfKeys(const std::vector<uint64_t>& keys, const std::vector<uint8_t>& nulls,
                                  uint32_t& buckets) {
  const size_t rows = keys.size();
  std::vector<uint32_t> ranks(rows, 0);
  uint64_t low = std::numeric_limits<uint64_t>::max();
  uint64_t high = 0;
  for (size_t r = 0; r < rows; ++r) {
    if (nulls[r] != 0) continue;
    low = std::min(low, keys[r]);
    high = std::max(high, keys[r]);
  }
  // Holds only when no row has a key; every rank is then 0, which needs one bucket.
  if (low > high) {
    buckets = 1;
    return ranks;
  }
  // A narrow range (whole numbers, days) ranks by offset, without a search.
  if (high - low < 2 * static_cast<uint64_t>(rows) + 1024) {
    for (size_t r = 0; r < rows; ++r) {
      if (nulls[r] == 0) ranks[r] = static_cast<uint32_t>(keys[r] - low + 1);
    }
    // Offsets may leave gaps, so buckets counts the whole range plus rank 0: keys 5 and 9 get
    // ranks 1 and 5, with 6 buckets.
    buckets = static_cast<uint32_t>(high - low + 2);
    return ranks;
  }
  std::unordered_map<uint64_t, uint32_t> index;
  std::vector<uint64_t> distinct;
  uint64_t lastKey = 0;
  uint32_t lastId = kNoRank;
  for (size_t r = 0; r < rows; ++r) {
    if (nulls[r] != 0) continue;
    // Runs of equal keys skip the hash lookup. Until the last loop ranks holds ids in order of
    // first appearance: keys 9000, 5, 9000 get 0, 1, 0 and end as 2, 1, 2.
    if (lastId == kNoRank || keys[r] != lastKey) {
      const auto [at, added] = index.try_emplace(keys[r], static_cast<uint32_t>(distinct.size()));
      if (added) distinct.push_back(keys[r]);
      lastKey = keys[r];
      lastId = at->second;
    }
    ranks[r] = lastId;
  }
  std::vector<uint32_t> byValue(distinct.size());
  std::iota(byValue.begin(), byValue.end(), 0u);
  std::sort(byValue.begin(), byValue.end(), [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<uint32_t> rankOf(distinct.size());
  for (size_t k = 0; k < byValue.size(); ++k) rankOf[byValue[k]] = static_cast<uint32_t>(k + 1);
  for (size_t r = 0; r < rows; ++r) {
    // Null rows are skipped because their 0 would be taken for the first id.
    if (nulls[r] == 0) ranks[r] = rankOf[ranks[r]];
  }
  buckets = static_cast<uint32_t>(distinct.size() + 1);
  return ranks;
}

}  // namespace plotpanel::table_values
