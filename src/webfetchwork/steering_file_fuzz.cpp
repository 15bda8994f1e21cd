// Arbitrary text as a steering file: read into one record or refused, never a
// crash; the save name read is always a valid workbook name.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/cconfig.hpp"

NERIMO_FUZZ_TARGET(steering_file)(const uint8_t* data, size_t size) {
  using namespace webfetchwork;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CConfig config;
  CSuperFile line;
  line.TaskId("4711");
  if (!config.SteeringFileToMem(line, text)) {
    if (!config.SteeringFiles().empty()) throw std::logic_error("a refused file left a record");
    return 0;
  }
  if (config.SteeringFiles().size() != 1) throw std::logic_error("one file, one record");
  const CSteeringFile& steering = *config.SteeringFiles()[0];
  if (steering.CRSaveSheetFile().find_first_of("[]\\/:*?\"<>|;.") != std::string::npos) {
    throw std::logic_error("an invalid save name: " + steering.CRSaveSheetFile());
  }
  if (steering.TaskId() != "4711") throw std::logic_error("the task id is the superfile's");
  return 0;
}
