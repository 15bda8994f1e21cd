/*
 * Turns a chart's saved state into hexadecimal text and back. Writing cuts the chart itself to the
 * row limit, saves it, then loads a snapshot to bring the full grid back. Reading decodes the
 * whole text before the chart is touched, so a bad pair cannot leave it half loaded.
 */
#include "plotpanel/chart_template.hpp"

#include <algorithm>
#include <optional>

#include "plotpanel/information_box.hpp"
#include "runtime/com_error.hpp"

namespace plotpanel {

namespace {

constexpr int32_t kTemplateRows = 24;

std::optional<uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

}  // namespace

void TemplateToHex(ChartSurface& chart, std::string& text) {
  text.clear();
  // Cutting the rows discards their data, so the complete state is kept to restore from, also when
  // an exception passes through.
  const std::string snapshot = chart.SaveState();
  const bool repaint = chart.Repaint();
  chart.Repaint(false);
  try {
    // The minimum keeps a small chart at its own size: 30 rows become 24, 3 stay 3.
    chart.RowCount(std::min(kTemplateRows, chart.RowCount()));
    const std::string state = chart.SaveState();
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text.reserve(state.size() * 2);
    for (const char byte : state) {
      const auto value = static_cast<uint8_t>(byte);
      text += kDigits[value >> 4];
      text += kDigits[value & 0x0F];
    }
  } catch (...) {
    chart.LoadState(snapshot);
    chart.Repaint(repaint);
    throw;
  }
  chart.LoadState(snapshot);
  chart.Repaint(repaint);
}

bool HexToTemplate(ChartSurface& chart, std::string_view text) {
  const size_t pairs = text.size() / 2;
  std::string bytes;
  // The last two pairs are the state's padding and are never decoded.
  for (size_t pair = 0; pair + 2 < pairs; ++pair) {
    const char high = text[2 * pair];
    const char low = text[2 * pair + 1];
    const auto h = HexDigit(high);
    const auto l = HexDigit(low);
    if (!h || !l) {
      // One box, then the template is refused: a box per pair would ask
      // millions of times, and one nobody answers blocks a headless host.
      ShowInformation("Pos = " + std::to_string(pair) + ",Byte=" + std::string{high, low});
      throw runtime::ComError(ChartSurface::errBadChartState, "plotpanel.HexToTemplate",
                              "The template is not hexadecimal at pair " + std::to_string(pair));
    }
    bytes.push_back(static_cast<char>(*h << 4 | *l));
  }
  if (!bytes.empty()) chart.LoadState(bytes);
  return true;
}

}  // namespace plotpanel
