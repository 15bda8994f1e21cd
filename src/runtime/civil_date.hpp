// Day counts of the proleptic Gregorian calendar: a civil date to days since
// 1970-01-01 and back, for any year (H. Hinnant's algorithms). Constexpr, so
// fixed dates cost nothing at run time.
//
//   runtime::DaysFromCivil(1899, 12, 30)  // -25569
//   runtime::CivilFromDays(0)             // {1970, 1, 1}
#pragma once

#include <cstdint>

namespace runtime {

namespace civil_detail {
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
}  // namespace civil_detail

constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = civil_detail::FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int32_t month;
  int32_t day;
};

constexpr Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = civil_detail::FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1899, 12, 30) == -25569);
static_assert(CivilFromDays(-25569).year == 1899 && CivilFromDays(-25569).day == 30);

}  // namespace runtime
