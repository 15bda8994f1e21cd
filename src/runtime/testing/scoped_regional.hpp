// Regional settings for the length of one test: sets the given settings and
// brings the previous ones back on destruction; and the settings tests use
// for a user whose separators differ from the defaults.
#pragma once

#include "runtime/regional.hpp"

namespace runtime::testing {

class ScopedRegional {
public:
  explicit ScopedRegional(const RegionalSettings& settings) : previous_(Regional()) { SetRegional(settings); }
  ~ScopedRegional() { SetRegional(previous_); }
  ScopedRegional(const ScopedRegional&) = delete;
  ScopedRegional& operator=(const ScopedRegional&) = delete;

private:
  RegionalSettings previous_;
};

// The settings of a user with a decimal comma: "." groups digits and
// separates date and time parts, ";" separates list items.
inline RegionalSettings Continental() {
  RegionalSettings s;
  s.DecimalSymbol = ",";
  s.DigitGroupingSymbol = ".";
  s.ListSeparator = ";";
  s.DateSeparator = ".";
  s.TimeSeparator = ".";
  s.ShortDateFormat = "dd.MM.yyyy";
  s.ShortTimeFormat = "HH.mm.ss";
  return s;
}

}  // namespace runtime::testing
