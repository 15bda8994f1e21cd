// Arbitrary bytes to the chart's state loader: it must load a block whole or
// refuse it with its own error, never crash or read past the block, and a
// chart it loaded must save the same state again. A first byte of 1 wraps
// the rest in a valid header (magic, version, length, checksum), so the
// input reaches the body's reader.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "plotpanel/chart_surface.hpp"
#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/fuzz.hpp"

namespace {

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

NERIMO_FUZZ_TARGET(chart_state)(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string block(input);
  if (!input.empty() && input[0] == '\x01') {
    const std::string_view body = input.substr(1);
    block = "NCHS";
    runtime::AppendLittleEndian32(block, 1);
    runtime::AppendLittleEndian32(block, static_cast<uint32_t>(body.size()));
    runtime::AppendLittleEndian32(block, Crc32(body));
    block += body;
    block.append(2, '\0');
  }
  plotpanel::ChartSurface chart;
  const std::string empty = chart.SaveState();
  try {
    chart.LoadState(block);
  } catch (const runtime::ComError& error) {
    if (error.Number() != plotpanel::ChartSurface::errBadChartState) throw;
    if (chart.SaveState() != empty) throw std::logic_error("a refused state changed the chart");
    return 0;
  }
  const std::string saved = chart.SaveState();
  plotpanel::ChartSurface again;
  again.LoadState(saved);
  if (again.SaveState() != saved) throw std::logic_error("a loaded state does not save the same");
  return 0;
}
