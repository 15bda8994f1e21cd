// Server date and number text, both ways, per second through the utility
// library (CLocaleInfo's DateToString and StringToDate, FloatToString, and
// GUtility's StrToDbl as the transport reads numbers), beside a plain
// snprintf / strtol / strtod loop on the same values (the limit). Prints
// both rates and their ratio after Google Benchmark's own table.
//
// Its figures come from the `release` preset (optimised, as shipped):
//   cmake --preset release && cmake --build --preset release -j4
//   build/release/bin/bench_date_number_text
// Other builds give other ratios.
#include <benchmark/benchmark.h>

#include "bench_support.hpp"
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/date.hpp"
#include "runtime/regional.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/gutility_locale.hpp"

namespace {

namespace fs = std::filesystem;

// Measures date and number conversions in both directions, pairing each library call with a plain
// C loop over the same 1,000 values. TheValues fills the shared inputs once, on first use, and
// takes its texts from the library, so the plain parsers read whatever layout the library writes.
// main has to create the prefix before that first use, and it matches results by name, setting
// each library benchmark against the one with "Plain" in front.
constexpr int kValues = 1000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kEpochDays = -25569;  // 1899-12-30 counted from 1970-01-01

// Dates from 1990 to 2030 at whole seconds, and doubles of many magnitudes.
struct Values {
  // The four vectors run in parallel: entry i of each text vector is the library's text for entry
  // i of the values.
  std::vector<runtime::Date> dates;
  std::vector<std::string> dateTexts;
  std::vector<double> numbers;
  std::vector<std::string> numberTexts;
};

// Being a local static, the set is built on the first call and not at program start, which lets
// main put the prefix in place before a CLocaleInfo is made.
const Values& TheValues() {
  static const Values values = [] {
    Values v;
    toolbase::CLocaleInfo locale;
    uint64_t state = 88172645463325252u;
    const auto next = [&] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    for (int i = 0; i < kValues; ++i) {
      // The range is 14,600 days, or 1,261,440,000 seconds, which fits an int32_t. The last
      // possible date is 2029-12-21.
      const auto seconds = static_cast<int32_t>(next() % (40 * 365 * kSecondsPerDay));
      v.dates.push_back(runtime::DateAdd("s", seconds, runtime::DateSerial(1990, 1, 1)));
      v.dateTexts.push_back(locale.DateToString(v.dates.back()));
      const double mantissa = static_cast<double>(next() % 1000000000) / 1000.0;
      // The exponent runs from -6 to 6 and the mantissa stays below 1,000,000, so magnitudes stay
      // below 1e12. Signs alternate, with even entries positive.
      const int exponent = static_cast<int>(next() % 13) - 6;
      v.numbers.push_back((i % 2 == 0 ? 1 : -1) * mantissa * std::pow(10.0, exponent));
      v.numberTexts.push_back(locale.FloatToString(v.numbers.back()));
    }
    return v;
  }();
  return values;
}

// ----------------------------------------------------------- the library

void DateToText(benchmark::State& state) {
  // The locale object and the values are prepared before the loop, so only the conversions are
  // timed.
  const toolbase::CLocaleInfo locale;
  const Values& v = TheValues();
  for (auto _ : state) {
    // DoNotOptimize keeps the compiler from dropping a conversion whose result nobody reads.
    for (const runtime::Date d : v.dates) benchmark::DoNotOptimize(locale.DateToString(d));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void TextToDate(benchmark::State& state) {
  const toolbase::CLocaleInfo locale;
  const Values& v = TheValues();
  for (auto _ : state) {
    for (const std::string& text : v.dateTexts) benchmark::DoNotOptimize(locale.StringToDate(text));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void NumberToText(benchmark::State& state) {
  const toolbase::CLocaleInfo locale;
  const Values& v = TheValues();
  for (auto _ : state) {
    for (const double d : v.numbers) benchmark::DoNotOptimize(locale.FloatToString(d));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void TextToNumber(benchmark::State& state) {
  const toolbase::GUtilityLocale utility;
  const Values& v = TheValues();
  for (auto _ : state) {
    for (const std::string& text : v.numberTexts) benchmark::DoNotOptimize(utility.StrToDbl(text));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// ----------------------------------------------------------- the limit

struct Civil {
  int64_t year;
  int64_t month;
  int64_t day;
};

// Turns days since 1970-01-01 into a Gregorian date. Years are counted from 1 March so that the
// leap day comes last, in eras of 400 years or 146,097 days. For 12478 the shifted count is
// 731946, giving era 5, day 1461 of the era, year 4 and day 0 of that year: 2004-03-01.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  // Integer division rounds toward zero, so negative counts are lowered first to get the floor: -1
  // belongs to era -1, not era 0.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Here mp counts months from March as 0, so 10 and 11 are January and February. Those two belong
  // to the next calendar year, hence the 1 added on return.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// The inverse of CivilFromDays. January and February are counted with the year before, to match
// the March start. 2004-03-01 gives era 5 and day 1461 of it, so 730485 + 1461 - 719468 = 12478.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void PlainDateToText(benchmark::State& state) {
  const Values& v = TheValues();
  char text[64];
  for (auto _ : state) {
    for (const runtime::Date d : v.dates) {
      // A time of day is seldom exact as a binary fraction, so the product is rounded; cutting it
      // off could lose a second. The remainder below needs a serial that is not negative, which
      // holds for dates from 1990 on.
      const auto seconds = static_cast<int64_t>(std::llround(d.Serial() * kSecondsPerDay));
      const auto time = static_cast<int>(seconds % kSecondsPerDay);
      // Serial 38047.25 has 38047 whole days; adding kEpochDays gives 12478, which is 2004-03-01,
      // and the remaining 21,600 seconds print as 06:00:00.
      const Civil c = CivilFromDays(seconds / kSecondsPerDay + kEpochDays);
      std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", static_cast<int>(c.year),
                    static_cast<int>(c.month), static_cast<int>(c.day), time / 3600, time / 60 % 60, time % 60);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void PlainTextToDate(benchmark::State& state) {
  const Values& v = TheValues();
  for (auto _ : state) {
    for (const std::string& text : v.dateTexts) {
      // Each field is read at a fixed offset, which requires two-digit months, days and times and
      // a four-digit year. strtol stops at the separator, and base 10 keeps "08" from being taken
      // as octal.
      const char* p = text.c_str();
      const long year = std::strtol(p, nullptr, 10);
      const long month = std::strtol(p + 5, nullptr, 10);
      const long day = std::strtol(p + 8, nullptr, 10);
      const long hour = std::strtol(p + 11, nullptr, 10);
      const long minute = std::strtol(p + 14, nullptr, 10);
      const long second = std::strtol(p + 17, nullptr, 10);
      // Subtracting the negative kEpochDays moves the count back to the serial's origin: 12478
      // becomes 38047, and 06:00:00 adds 0.25.
      const double serial = static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays) +
                            static_cast<double>(hour * 3600 + minute * 60 + second) / kSecondsPerDay;
      benchmark::DoNotOptimize(serial);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void PlainNumberToText(benchmark::State& state) {
  const Values& v = TheValues();
  char text[40];
  for (auto _ : state) {
    for (const double d : v.numbers) {
      // Fifteen significant digits, with exponent form for values below 0.0001, so one millionth
      // prints as 1E-06.
      std::snprintf(text, sizeof text, "%.15G", d);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void PlainTextToNumber(benchmark::State& state) {
  const Values& v = TheValues();
  for (auto _ : state) {
    // strtod expects the decimal point of the current C locale and would stop early at a different
    // one.
    for (const std::string& text : v.numberTexts) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// Registered without arguments, each benchmark is reported under its bare function name, which is
// the key main uses.
BENCHMARK(DateToText);
BENCHMARK(PlainDateToText);
BENCHMARK(TextToDate);
BENCHMARK(PlainTextToDate);
BENCHMARK(NumberToText);
BENCHMARK(PlainNumberToText);
BENCHMARK(TextToNumber);
BENCHMARK(PlainTextToNumber);


}  // namespace

int main(int argc, char** argv) {
  // The regional settings live in the registry under the prefix.
  const bench::PrivatePrefix prefix;

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nserver text conversions per second:%28s %14s  %s\n", "library", "plain loop", "ratio");
  const std::pair<const char*, const char*> rows[] = {
      {"DateToText", "date to \"yyyy/mm/dd hh:nn:ss\""},
      {"TextToDate", "\"yyyy/mm/dd hh:nn:ss\" to date"},
      {"NumberToText", "double to text"},
      {"TextToNumber", "text to double"},
  };
  for (const auto& [name, label] : rows) {
    const double ours = reporter.rates[name];
    // Renaming a plain function without its partner would break this lookup and leave the limit at
    // 0, which prints a ratio of 0.
    const double limit = reporter.rates[std::string("Plain") + name];
    std::printf("  %-48s %14.0f %14.0f  %.3f\n", label, ours, limit, limit > 0 ? ours / limit : 0.0);
  }
  return 0;
}
