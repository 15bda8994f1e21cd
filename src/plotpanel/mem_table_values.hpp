// The value conversions and ranking behind MemTable: display texts of
// numbers, currency and dates, the fixed-form parsing of row texts, rounding
// as the platform rounds, and dense ranks of a column's values for sorting
// and grouping. Internal to the table; the errors carry MemTable's source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plotpanel/enumerations.hpp"
#include "plotpanel/mem_table.hpp"

namespace plotpanel::table_values {

inline constexpr int64_t kCurrencyScale = 10000;

std::string Source(const char* member);
[[noreturn]] void Raise(int32_t number, const char* member, std::string description);
[[noreturn]] void RaiseFieldNotFound(std::string_view name, const char* member);
[[noreturn]] void RaiseMismatch(const char* member);
[[noreturn]] void RaiseOverflow(const char* member);

bool IsDateType(TxFieldType type);
// The serial's place on the time line: the platform counts the time of a day
// before 1899-12-30 forward from a whole part counted backward.
double Timeline(double serial);

// Up to 15 significant digits, "." as decimal point, never an exponent.
std::string PlainNumber(double value);
std::string CurrencyText(int64_t scaled);
std::string DateText(TxFieldType type, double serial);
std::string_view TrimBlanks(std::string_view text);

// A decimal integer with an optional sign and blanks around it.
struct Whole {
  bool spelled = false;   // digits and nothing else
  bool overflow = false;  // beyond 64 bits
  int64_t value = 0;
};
Whole WholeNumber(std::string_view text);
// Raises 13 for anything but a whole number, 6 beyond 64 bits.
int64_t ParseWhole(std::string_view text, const char* member);
// A number as the fields show it: "." as decimal point, an optional sign and
// exponent, whatever the regional settings say.
double ParsePlain(std::string_view text, const char* member);
// Half to even, as the platform rounds; raises 6 beyond a 64-bit integer.
int64_t RoundToWhole(double value, const char* member);
// scaled / 10000 rounded half to even.
int64_t CurrencyToWhole(int64_t scaled);

// Order-preserving unsigned keys (-0 as 0; NaN above all).
uint64_t DoubleKey(double value);
uint64_t IntegerKey(int64_t value);
// Dense ranks 1.. of the keys in order; 0 for rows without a key.
// `buckets` receives one more than the highest rank.
std::vector<uint32_t> RanksOfKeys(const std::vector<uint64_t>& keys, const std::vector<uint8_t>& nulls,
                                  uint32_t& buckets);

}  // namespace plotpanel::table_values
