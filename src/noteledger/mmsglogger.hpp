// The writer table: one shared CMsgLogger per logger type, made on the first
// request for its type and kept for the life of the table. The program's table
// (Writers()) lives as long as the process, so every client of every process
// that asks for a type gets the same writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "noteledger/cmsglogger.hpp"
#include "noteledger/emsgloggertype.hpp"
#include "runtime/clock.hpp"

namespace noteledger {

class WriterTable {
public:
  // Writers made by this table read `clock`, which must outlive them.
  explicit WriterTable(runtime::Clock& clock = runtime::DefaultClock()) : clock_(clock) {}

  // The writer of `msglType`; empty for a type outside 0 to 2, without
  // touching the table.
  std::shared_ptr<CMsgLogger> GetMessageLogger(int32_t msglType);

private:
  runtime::Clock& clock_;
  std::mutex mutex_;
  std::array<std::shared_ptr<CMsgLogger>, 3> writers_;
};

namespace MMsgLogger {

// The process's table.
WriterTable& Writers();

}  // namespace MMsgLogger

}  // namespace noteledger
