/*
 * Hands out the shared writers and makes them under the table's lock, so that two simultaneous
 * first requests for a type get the same one.
 */
#include "noteledger/mmsglogger.hpp"

namespace noteledger {

std::shared_ptr<CMsgLogger> WriterTable::GetMessageLogger(int32_t msglType) {
  // The type serves as array index below, so the range is checked first.
  if (msglType < msglMainApp || msglType > msglStatusMonitor) return nullptr;
  std::lock_guard lock(mutex_);
  auto& slot = writers_[static_cast<size_t>(msglType)];
  if (!slot) slot = std::make_shared<CMsgLogger>(clock_);
  return slot;
}

namespace MMsgLogger {

WriterTable& Writers() {
  static WriterTable table;
  return table;
}

}  // namespace MMsgLogger

}  // namespace noteledger
