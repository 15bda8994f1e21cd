#include "toolbase/clocale_info.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cshutdown_notifier.hpp"
#include "toolbase/internal/locale_messages.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_locale.hpp"
#include "toolbase/internal/plain_number.hpp"

namespace toolbase {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// The fixed forms of EDateTimeFormat 1 to 8 as Format patterns would write
// them, without Format's escapes: "yyyy" the year (at least four digits),
// "mm" "dd" "hh" "nn" "ss" two digits each, any other character itself. Every
// date of every request passes here, so they are written straight from the
// date's fields rather than through the general Format.
constexpr std::array<std::string_view, 8> kFixedForms{
    "yyyymmddThh:nn:ss", "yyyymmdd", "hh:nn:ss", "yyyy/mm/dd hh:nn:ss",
    "yyyy/mm/dd",        "hh:nn:ss", "yyyy/mm/dd hh:nn", "hh:nn",
};

void AppendTwoDigits(std::string& out, int32_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// Reads the fields as Format does (SplitDate), so a date out of range raises
// the same error 6.
std::string WriteFixedForm(runtime::Date d, std::string_view form) {
  const runtime::DateParts parts = runtime::SplitDate(d);
  std::string out;
  out.reserve(form.size() + 1);
  for (std::size_t i = 0; i < form.size();) {
    switch (form[i]) {
      case 'y': {
        const std::string year = std::to_string(parts.Year);
        if (year.size() < 4) out.append(4 - year.size(), '0');
        out += year;
        i += 4;
        break;
      }
      case 'm': AppendTwoDigits(out, parts.Month); i += 2; break;
      case 'd': AppendTwoDigits(out, parts.Day); i += 2; break;
      case 'h': AppendTwoDigits(out, parts.Hour); i += 2; break;
      case 'n': AppendTwoDigits(out, parts.Minute); i += 2; break;
      case 's': AppendTwoDigits(out, parts.Second); i += 2; break;
      default: out += form[i]; ++i;
    }
  }
  return out;
}

[[noreturn]] void RaiseInvalidFormat(std::string_view member) {
  MUtility::RaiseGlobalError(gblAssertionError, MUtility::kLibraryTitle, "CLocaleInfo", member, {"invalid format"});
}

bool IsDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A field's text as a 16-bit integer; raises the conversion's error when
// there is none.
int32_t FieldValue(std::string_view field) {
  // Plain digits, the server's own form, need no regional number reading.
  if (!field.empty() && field.size() <= 4 && IsDigits(field)) {
    int32_t value = 0;
    for (const char digit : field) value = value * 10 + (digit - '0');
    return value;
  }
  return runtime::CInt(field);
}

// Date text read at fixed places counted in characters, as Mid counts them;
// ASCII text (the server's own form) is counted in bytes, where the two agree,
// without copying a field.
class FixedPlaces {
public:
  explicit FixedPlaces(std::string_view text)
      : text_(text), ascii_(std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

  // The field of `length` characters from `start` (counted from 1).
  int32_t Field(int32_t start, int32_t length) const {
    if (!ascii_) return FieldValue(runtime::Mid(text_, start, length));
    const auto begin = static_cast<std::size_t>(start - 1);
    if (begin >= text_.size()) return FieldValue({});
    return FieldValue(text_.substr(begin, static_cast<std::size_t>(length)));
  }

  bool LongerThan(int32_t characters) const {
    if (ascii_) return text_.size() > static_cast<std::size_t>(characters);
    return runtime::Len(text_) > characters;
  }

  bool CharacterIs(int32_t position, char c) const {
    if (ascii_) return text_.size() >= static_cast<std::size_t>(position) && text_[position - 1] == c;
    return runtime::Mid(text_, position, 1) == std::string_view(&c, 1);
  }

private:
  std::string_view text_;
  bool ascii_;
};

runtime::Date ReadDateTime(std::string_view text, bool fIsIso8601) {
  const FixedPlaces places(text);
  const int32_t year = places.Field(1, 4);
  const int32_t month = places.Field(fIsIso8601 ? 5 : 6, 2);
  const int32_t day = places.Field(fIsIso8601 ? 7 : 9, 2);
  int64_t seconds = 0;
  const bool hasTime = fIsIso8601 ? places.CharacterIs(9, 'T') : places.LongerThan(11);
  if (hasTime) {
    const int32_t first = fIsIso8601 ? 10 : 12;
    const int64_t hour = places.Field(first, 2);
    const int64_t minute = places.Field(first + 3, 2);
    const int64_t second = places.Field(first + 6, 2);
    // Within one day, without carrying into the next: 24:00:00 is midnight of
    // the same date.
    seconds = ((hour * 3600 + minute * 60 + second) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  }
  return runtime::DateAdd("s", static_cast<int32_t>(seconds), runtime::DateSerial(year, month, day));
}

}  // namespace

CLocaleInfo::CLocaleInfo() : watch_(std::make_shared<Watch>()) {
  watch_->owner = this;
  InitializeRegionalSettings();
}

CLocaleInfo::~CLocaleInfo() {
  // A released object is told of no further change.
  for (const auto& [hwnd, subscription] : watch_->subscriptions) runtime::UnsubscribeRegional(subscription);
  watch_->owner = nullptr;
}

void CLocaleInfo::InitializeRegionalSettings() { settings_ = MUtility::ReadRegionalSettings(); }

runtime::Date CLocaleInfo::NativeDateTime(std::string_view sInputDate, bool fIsIso8601) const {
  try {
    return ReadDateTime(sInputDate, fIsIso8601);
  } catch (const runtime::ComError& error) {
    locale_messages::ShowDateError(error);
    return runtime::Date{};
  }
}

std::string CLocaleInfo::DateTimeFormat(runtime::Date d, EDateTimeFormat fmt) const {
  if (fmt < eISO8601DateTimeFormat || fmt > eServerTimeOnlyNoSecFormat) RaiseInvalidFormat("DateTimeFormat");
  return WriteFixedForm(d, kFixedForms[static_cast<std::size_t>(fmt - 1)]);
}

bool CLocaleInfo::ValidDateFormat() const { return MUtility::ValidDateFormat(); }

std::string CLocaleInfo::FloatFormat(std::string_view sFloat, EFloatFormat fmt) const {
  if (fmt == eServerFormat) return runtime::Replace(sFloat, settings_.DecimalSymbol, ".");
  if (fmt == eRegionalFormat) return runtime::Replace(sFloat, ".", settings_.DecimalSymbol);
  RaiseInvalidFormat("FloatFormat");
}

// Both directions swap "." with the decimal symbol that the runtime's general
// text and conversion use now, not the cached one: a cache older than the
// last settings change would otherwise write "1,5" as server text.
std::string CLocaleInfo::FloatToString(double d) const {
  return runtime::Replace(runtime::GeneralNumber(d), runtime::Regional().DecimalSymbol, ".");
}

double CLocaleInfo::StringToFloat(std::string_view sFloat) const {
  const runtime::RegionalSettings& regional = runtime::Regional();
  if (const auto plain = ReadPlainNumber(sFloat, regional)) return *plain;
  return runtime::CDbl(runtime::Replace(sFloat, ".", regional.DecimalSymbol));
}

void CLocaleInfo::Attach(int32_t hwnd) {
  if (watch_->subscriptions.contains(hwnd)) return;
  std::weak_ptr<Watch> weak = watch_;
  const int64_t subscription = runtime::SubscribeRegional([weak] {
    if (const auto watch = weak.lock()) OnSettingsChange(watch);
  });
  watch_->subscriptions.emplace(hwnd, subscription);
}

void CLocaleInfo::Detach(int32_t hwnd) {
  const auto found = watch_->subscriptions.find(hwnd);
  if (found == watch_->subscriptions.end()) return;
  runtime::UnsubscribeRegional(found->second);
  watch_->subscriptions.erase(found);
}

// Every step that shows a box or tells others may end with the object
// released, so the owner is looked up again after each. A change made here
// (restoring the format) is not examined again by this object.
void CLocaleInfo::OnSettingsChange(const std::shared_ptr<Watch>& watch) {
  if (watch->owner == nullptr || watch->handlingChange) return;
  watch->handlingChange = true;
  struct Done {
    Watch& watch;
    ~Done() { watch.handlingChange = false; }
  } done{*watch};

  const bool accepted = MUtility::ValidDateFormat();
  if (watch->owner == nullptr) return;
  if (accepted) {
    watch->owner->InitializeRegionalSettings();
    return;
  }
  const int32_t answer = locale_messages::AskRestoreFormat();
  if (watch->owner == nullptr) return;
  if (answer == noticedesk::msghNo) {
    MUtility::ShutdownNotifier()->Notify();
    return;
  }
  // Only an explicit Yes rewrites the user's settings; a box that could not
  // be shown leaves them as they are.
  if (answer != noticedesk::msghYes) return;
  watch->owner->RestoreShortDateFormat();
  if (watch->owner != nullptr) watch->owner->InitializeRegionalSettings();
}

void CLocaleInfo::RestoreShortDateFormat() const {
  runtime::RegionalSettings settings = runtime::Regional();
  settings.ShortDateFormat = settings_.ShortDateFormat;
  runtime::SetRegional(settings);
}

}  // namespace toolbase
