// Arbitrary text as a configuration superfile: read or refused, never a
// crash; every line read is keyed by the task and its instance number.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/cconfig.hpp"
#include "webfetchwork/ctask.hpp"

NERIMO_FUZZ_TARGET(superfile)(const uint8_t* data, size_t size) {
  using namespace webfetchwork;
  std::string text(reinterpret_cast<const char*>(data), size);
  CConfig config;
  auto task = std::make_shared<CTask>();
  task->TaskId("4711");
  config.Task(task);
  if (!config.SuperFileToMem(text)) return 0;
  for (const auto& line : config.SuperFiles()) {
    const std::string key = "4711-" + std::to_string(line->InstanceID());
    if (!config.SuperFiles().Exists(key)) throw std::logic_error("a line not under its key: " + key);
    if (line->SpoolFile().find('\n') != std::string::npos) throw std::logic_error("a line end in a value");
  }
  return 0;
}
