/*
 * Feeds text through the date readers and compares the result as Stored or Wire text, so most
 * checks cover a reader and a writer at once. Refusals are checked as empty optionals, or as
 * "none" for masks.
 */
#include "dataserver/dates.hpp"

#include <gtest/gtest.h>

namespace dataserver::dates {
namespace {

std::string MaskToStored(std::string_view text, std::string_view mask) {
  const auto value = FromMask(text, mask);
  return value ? Stored(*value) : "none";
}

TEST(Dates, ReadsStoredAndWireForms) {
  EXPECT_EQ(Wire(*Parse("2024-01-31 13:05:09")), "2024/01/31 13:05:09");
  EXPECT_EQ(Stored(*Parse("2024/01/31")), "2024-01-31 00:00:00");
  EXPECT_EQ(Stored(*Parse("2024-02-29 23:59")), "2024-02-29 23:59:00");
  // Among these are a day missing from a common year, hour 24, trailing text, mixed separators and
  // a one-digit hour.
  for (const char* bad : {"", "2024", "2023-02-29", "2024-13-01", "2024-01-31 24:00:00", "2024-01-31x",
                          "2024/01-31", "12345", "2024-01-31 1:00"}) {
    EXPECT_FALSE(IsDate(bad)) << bad;
  }
}

TEST(Dates, ReadsOracleFormatMasks) {
  EXPECT_EQ(MaskToStored("2004-01-31 13:05:09", "YYYY-MM-DD HH24:MI:SS"), "2004-01-31 13:05:09");
  EXPECT_EQ(MaskToStored("31/01/2004", "DD/MM/YYYY"), "2004-01-31 00:00:00");
  // The month name matches in any case, and 01 with PM becomes 1 + 12 = 13.
  EXPECT_EQ(MaskToStored("31-jan-2004 01:05 PM", "DD-MON-YYYY HH:MI AM"), "2004-01-31 13:05:00");
  EXPECT_EQ(MaskToStored("2004.01.31", "YYYY-MM-DD"), "2004-01-31 00:00:00") << "punctuation matches loosely";
  EXPECT_EQ(MaskToStored("2004-02-30", "YYYY-MM-DD"), "none");
  EXPECT_EQ(MaskToStored("2004-01-31 13", "YYYY-MM-DD"), "none");
  EXPECT_EQ(MaskToStored("31-XYZ-2004", "DD-MON-YYYY"), "none");
}

TEST(Dates, ReadsPatternsOfTheBulkInsert) {
  EXPECT_EQ(Stored(*FromPattern("2024/03/04", "%Y/%m/%d")), "2024-03-04 00:00:00");
  EXPECT_EQ(Stored(*FromPattern("04.03.24 07:08:09", "%d.%m.%y %H:%M:%S")), "2024-03-04 07:08:09");
  // Pattern literals match exactly, where a mask would take "-" for "/".
  EXPECT_FALSE(FromPattern("2024-03-04", "%Y/%m/%d"));
  EXPECT_FALSE(FromPattern("2024/03/04", "%Y/%m/%q"));
}

TEST(Dates, TruncatesAndAddsDays) {
  const DateTime t = *Parse("2024-03-04 13:45:27");
  EXPECT_EQ(Stored(*Truncate(t, "MI")), "2024-03-04 13:45:00");
  EXPECT_EQ(Stored(*Truncate(t, "hh24")), "2024-03-04 13:00:00");
  EXPECT_EQ(Stored(*Truncate(t, "DD")), "2024-03-04 00:00:00");
  EXPECT_EQ(Stored(*Truncate(t, "MM")), "2024-03-01 00:00:00");
  EXPECT_EQ(Stored(*Truncate(t, "YYYY")), "2024-01-01 00:00:00");
  EXPECT_FALSE(Truncate(t, "Q?"));
  EXPECT_EQ(Stored(*AddDays(t, 7)), "2024-03-11 13:45:27");
  // Half a day is 43200 seconds; 23:00 plus 12 hours passes midnight into the leap day.
  EXPECT_EQ(Stored(*AddDays(*Parse("2024-02-28 23:00:00"), 0.5)), "2024-02-29 11:00:00");
  EXPECT_EQ(Stored(*AddDays(*Parse("2024-01-01"), -1)), "2023-12-31 00:00:00");
  // The first call stops at the size limit. The second passes it and fails on the computed year,
  // since three million days are over 8200 years.
  EXPECT_FALSE(AddDays(t, 1e300));
  EXPECT_FALSE(AddDays(t, 3.0e6)) << "beyond the year 9999";
}

}  // namespace
}  // namespace dataserver::dates
