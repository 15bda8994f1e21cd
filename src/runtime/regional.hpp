// The user's regional settings: separators, symbols and formats that text to
// number and date conversions use. They never come from the POSIX locale; a
// provider holds them (fixed defaults until someone sets them) so a test can
// choose "," as decimal symbol and "." as date separator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace runtime {

struct RegionalSettings {
  std::string DigitGroupingSymbol = ",";
  std::string NegativeSign = "-";
  std::string DecimalSymbol = ".";
  std::string ListSeparator = ",";
  std::string TimeSeparator = ":";
  std::string ShortTimeFormat = "hh:mm:ss";
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string DateSeparator = "/";
  std::string LongDateFormat = "DDDD, MMMM DD, YYYY";

  bool operator==(const RegionalSettings&) const = default;
};

// The settings in force now. Every conversion asks for them, so the answer
// is cheap: no lock, no copy. The reference stays valid for the life of the
// process (each settings value that was ever in force is kept) and does not
// follow later changes; ask again to see them.
const RegionalSettings& Regional();

// Replaces the settings and tells every subscriber.
void SetRegional(const RegionalSettings& settings);

// Calls `onChange` after every SetRegional until the returned id is passed to
// UnsubscribeRegional.
int64_t SubscribeRegional(std::function<void()> onChange);
void UnsubscribeRegional(int64_t id);

}  // namespace runtime
