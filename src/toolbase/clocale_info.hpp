// The user's regional symbols and formats, cached, and the conversion of
// dates and doubles to and from the data server's fixed text forms, which
// never depend on the regional settings:
//
//   date and time   "yyyy/mm/dd hh:nn:ss"   (EDateTimeFormat 4 to 8)
//   ISO 8601        "yyyymmddThh:nn:ss"     (EDateTimeFormat 1 to 3)
//   numbers         "." as the decimal point, no digit grouping
//
//   auto locale = std::make_shared<toolbase::CLocaleInfo>();
//   std::string text = locale->DateToString(runtime::Now(unixSeconds));  // "2004/01/05 07:08:09"
//   double half = locale->StringToFloat("0.5");
//
// Server date text that cannot be read is not raised: a critical message box
// says so (through GMsgHandler, titled with the product name) and the result
// is the zero date, 30 December 1899. The reader takes its fields at fixed
// places and does not look at the characters between them; a month or day out
// of range carries into the next, but a time of a whole day or more keeps only
// the remainder (24:00:00 is midnight of the same date).
//
// The settings are read when the object is made and again by
// InitializeRegionalSettings. Attach(hwnd) keeps them current: every change of
// the regional settings is examined at once (on the thread that makes the
// change), an unaccepted short date format is reported and the user chooses
// between restoring the previous one and ending the application through the
// thread's CShutdownNotifier. Releasing the object ends its watch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/object.hpp"
#include "runtime/regional.hpp"

namespace toolbase {

// The fixed text forms of a date; examples for 5 January 2004 07:08:09.
enum EDateTimeFormat : int32_t {
  eISO8601DateTimeFormat = 1,      // 20040105T07:08:09
  eISO8601DateOnlyFormat = 2,      // 20040105
  eISO8601TimeOnlyFormat = 3,      // 07:08:09
  eServerDateTimeFormat = 4,       // 2004/01/05 07:08:09
  eServerDateOnlyFormat = 5,       // 2004/01/05
  eServerTimeOnlyFormat = 6,       // 07:08:09
  eServerDateTimeNoSecFormat = 7,  // 2004/01/05 07:08
  eServerTimeOnlyNoSecFormat = 8,  // 07:08
};

// The directions of FloatFormat.
enum EFloatFormat : int32_t {
  eServerFormat = 1,    // the regional decimal symbol becomes "."
  eRegionalFormat = 2,  // "." becomes the regional decimal symbol
};

class CLocaleInfo : public runtime::Object {
public:
  CLocaleInfo();
  ~CLocaleInfo() override;
  CLocaleInfo(const CLocaleInfo&) = delete;
  CLocaleInfo& operator=(const CLocaleInfo&) = delete;

  // Reads every symbol and format again.
  void InitializeRegionalSettings();

  // Server text (fIsIso8601 false) or ISO text to a date; see above.
  runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601 = false) const;
  // The date in the fixed form `fmt`; another value raises global error 1.
  std::string DateTimeFormat(runtime::Date d, EDateTimeFormat fmt) const;
  // The user's short date format is one of the 72 accepted patterns; shows
  // why not when it is not.
  bool ValidDateFormat() const;

  // Swaps the cached decimal symbol and "." in the direction `fmt`; another
  // value raises global error 1.
  std::string FloatFormat(std::string_view sFloat, EFloatFormat fmt) const;
  // The general text of d (at most 15 significant digits, exponent form for
  // very large and very small magnitudes) with "." as the decimal point.
  std::string FloatToString(double d) const;
  // Server or regional number text (without digit grouping) to a double; text
  // that is no number raises the conversion's error 13.
  double StringToFloat(std::string_view sFloat) const;
  std::string DateToString(runtime::Date d) const { return DateTimeFormat(d, eServerDateTimeFormat); }
  runtime::Date StringToDate(std::string_view sDate) const { return NativeDateTime(sDate, false); }

  // Starts and stops the settings watch for a window; the watch of one window
  // runs once however often it is attached.
  void Attach(int32_t hwnd);
  void Detach(int32_t hwnd);

  std::string shortDateFormat() const { return settings_.ShortDateFormat; }
  std::string LongDateFormat() const { return settings_.LongDateFormat; }
  std::string DateSeparator() const { return settings_.DateSeparator; }
  std::string ShortTimeFormat() const { return settings_.ShortTimeFormat; }
  std::string TimeSeparator() const { return settings_.TimeSeparator; }
  std::string DecimalSymbol() const { return settings_.DecimalSymbol; }
  std::string ListSeparator() const { return settings_.ListSeparator; }
  std::string NegativeSign() const { return settings_.NegativeSign; }
  std::string DigitGroupingSymbol() const { return settings_.DigitGroupingSymbol; }

private:
  // Outlives the object while a change notice is being handled, so that a
  // handler that releases the object (a shutdown) leaves nothing dangling.
  struct Watch {
    CLocaleInfo* owner = nullptr;
    bool handlingChange = false;
    std::map<int32_t, int64_t> subscriptions;  // window handle -> provider subscription
  };

  static void OnSettingsChange(const std::shared_ptr<Watch>& watch);
  void RestoreShortDateFormat() const;

  runtime::RegionalSettings settings_;
  std::shared_ptr<Watch> watch_;
};

}  // namespace toolbase
