// Arbitrary text as a study superfile: reading its lines, making the study
// folders (on the private prefix's drives) and the data file paths. Nothing
// may crash or let an error out, and no record may name a data file outside
// its DestPath.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/cqud.hpp"
#include "webfetchwork/ctask.hpp"

NERIMO_FUZZ_TARGET(qud_superfile)(const uint8_t* data, size_t size) {
  using namespace webfetchwork;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CQud qud;
  auto task = std::make_shared<CTask>();
  task->TaskId("1");
  qud.Task(task);
  (void)qud.SuperFileToMem(input);
  for (const auto& record : qud.SuperFiles()) {
    std::filesystem::path base;
    std::filesystem::path file;
    try {
      base = runtime::ServerPath(record->DestPath());
      file = runtime::ServerPath(CQud::DataFilePath(*record));
    } catch (const runtime::ComError&) {
      continue;  // refused by the path mapper: never written
    }
    const std::string prefix = base.lexically_normal().string();
    if (file.lexically_normal().string().rfind(prefix, 0) != 0) {
      throw std::logic_error("a data file outside its DestPath");
    }
  }
  return 0;
}
