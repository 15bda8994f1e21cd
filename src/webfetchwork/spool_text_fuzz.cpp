// Arbitrary text as a spool answer and a report block: unwrapping, line
// ends, the file name row, row values and the output settings read from a
// file. Nothing may crash or raise anything but numbered errors.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/output_settings.hpp"
#include "webfetchwork/spool_download.hpp"

NERIMO_FUZZ_TARGET(spool_text)(const uint8_t* data, size_t size) {
  using namespace webfetchwork;
  const std::string input(reinterpret_cast<const char*>(data), size);
  CTask task;

  std::string answer = input;
  (void)RemoveXML(task, answer);
  if (answer.size() > input.size()) throw std::logic_error("RemoveXML grew the text");
  std::string lines = input;
  (void)UnixToAscii(lines);
  for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) {
    if (at == 0 || lines[at - 1] != '\r') throw std::logic_error("an LF without CR is left");
  }

  for (const char* type : {"TRAFFIC", "UDR"}) {
    std::string text = input;
    (void)FixExcelFilename(text, type);
  }
  // The first line names the row to read.
  const std::string_view view(input);
  const size_t lf = view.find('\n');
  (void)GetBlockValue(view, view.substr(0, lf == std::string_view::npos ? 0 : lf));
  (void)GetBlockValue(view, "filename");

  // In the process's prefix, which goes with it.
  static const std::filesystem::path file = [] {
    const std::filesystem::path local = runtime::LocalPath("\\webfetchwork_fuzz.tmp");
    std::filesystem::create_directories(local.parent_path());
    return local;
  }();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
  try {
    (void)ReadOutputSettings("\\webfetchwork_fuzz.tmp");
  } catch (const runtime::ComError& e) {
    if (e.Number() == 0) throw std::logic_error("an error without a number");
  }
  return 0;
}
