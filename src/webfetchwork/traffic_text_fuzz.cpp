// Arbitrary text as a kind "X" report and as a report block: the header's
// conversion either leaves the text as it was or ends it with a block that
// the raw data reader finds; reading a block never lets anything out.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "runtime/testing/fuzz.hpp"
#include "webfetchwork/craw_data.hpp"
#include "webfetchwork/traffic_pace_info.hpp"

NERIMO_FUZZ_TARGET(traffic_text)(const uint8_t* data, size_t size) {
  using namespace webfetchwork;
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string text = input;
  const std::string header = InsertPaceControlInfo(text);
  if (header.empty()) {
    if (text != input) throw std::logic_error("an unread header changed the text");
  } else {
    if (!header.starts_with("<REPORT") || !header.ends_with("</REPORT>")) {
      throw std::logic_error("the header piece is not the header");
    }
    if (!text.ends_with("_PACE_CONTROL_INFORMATION_")) throw std::logic_error("no closing marker at the end");
    CRawData block;
    if (!block.FillPaceInfo(text, 1)) throw std::logic_error("the block built is not found");
  }

  for (const int32_t kind : {1, 2}) {
    CRawData raw;
    const bool filled = raw.FillPaceInfo(input, kind);
    if (raw.IsRawData() && !filled) throw std::logic_error("raw data without a block");
  }
  return 0;
}
