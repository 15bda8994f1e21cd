/*
 * Compares pointers to show that a table keeps one writer per type and that the process has a
 * single table.
 */
#include "noteledger/mmsglogger.hpp"

#include <gtest/gtest.h>

namespace noteledger {
namespace {

TEST(WriterTableTest, OneSharedWriterPerLoggerTypeAndNoneForOtherValues) {
  WriterTable table;
  for (int32_t type : {msglMainApp, msglDSMonitor, msglStatusMonitor}) {
    const auto writer = table.GetMessageLogger(type);
    ASSERT_TRUE(writer) << type;
    EXPECT_EQ(table.GetMessageLogger(type), writer) << type;
  }
  EXPECT_NE(table.GetMessageLogger(msglMainApp), table.GetMessageLogger(msglStatusMonitor));
  // 3 and -1 lie just outside the valid range on either side.
  for (int32_t type : {3, -1, 100}) EXPECT_FALSE(table.GetMessageLogger(type)) << type;
  EXPECT_EQ(&MMsgLogger::Writers(), &MMsgLogger::Writers());
}

}  // namespace
}  // namespace noteledger
