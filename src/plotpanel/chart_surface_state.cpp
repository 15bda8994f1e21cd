// The chart's saved state as bytes (doc/chart-state.md): a header with a
// magic, the version, the body's length and its CRC-32, the body, then zero
// bytes up to a multiple of 8, at least two of them.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "plotpanel/chart_surface.hpp"
#include "runtime/coding.hpp"
#include "runtime/com_error.hpp"

namespace plotpanel {

namespace {

// Turns a chart's state into a checksummed byte block and back. SaveState writes the body first,
// because the header in front of it needs the body's length and CRC-32, and then pads the block
// with zeros. ParseState checks the header, the trailing bytes and the checksum before it reads a
// field, then fills a new State. Writer and Reader share no description of the layout, so the
// field order in SaveState and ParseState must be changed together.
constexpr std::string_view kMagic = "NCHS";
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 16;
constexpr size_t kGranule = 8;
constexpr size_t kMinPadding = 2;

// Table-driven, bit-reflected CRC-32 with the register inverted at the start and the end. The
// table is built once, on the first call.
uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Eight shifts, one per bit of the index; the polynomial is folded in whenever the bit
      // shifted out is 1.
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Appends fields to a growing string, integers with the low byte first. Strings carry a 32-bit
// byte count in front instead of a terminator, so they may contain zero bytes.
class Writer {
public:
  void U8(bool value) { out_.push_back(value ? '\1' : '\0'); }
  void U32(uint32_t value) { runtime::AppendLittleEndian32(out_, value); }
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F64(double value) {
    // The bit pattern is stored, low half first, so a value comes back exactly, without rounding
    // through text.
    const auto bits = std::bit_cast<uint64_t>(value);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    out_ += text;
  }
  void Font(const ChartFont& font) {
    Text(font.Name);
    F64(font.Size);
    I32(font.Style);
  }
  std::string& Bytes() { return out_; }

private:
  std::string out_;
};

[[noreturn]] void Refuse(const std::string& why) {
  throw runtime::ComError(ChartSurface::errBadChartState, "plotpanel.ChartSurface.LoadState",
                          "The chart state cannot be loaded: " + why);
}

// Reads fields in sequence from a view it does not own; the bytes must outlive it. Each read
// checks the remaining length before touching the bytes and leaves through Refuse when it fails,
// so callers need no error checks of their own.
class Reader {
public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Cannot wrap below zero, since at_ only advances after Need has passed.
  size_t Remaining() const noexcept { return bytes_.size() - at_; }
  void Need(uint64_t count, const char* what) const {
    // Compares with what is left instead of adding count to the position, so a huge count cannot
    // overflow the test.
    if (count > Remaining()) Refuse(std::string(what) + " runs past the end of the block");
  }
  bool Flag(const char* what) {
    Need(1, what);
    const auto value = static_cast<uint8_t>(bytes_[at_++]);
    if (value > 1) Refuse(std::string(what) + " is neither 0 nor 1");
    return value == 1;
  }
  uint32_t U32(const char* what) {
    Need(4, what);
    const uint32_t value = runtime::DecodeLittleEndian32(bytes_.substr(at_, 4));
    at_ += 4;
    return value;
  }
  int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
  // The limit is tested while the value is still unsigned; with limits that fit int32_t, callers
  // can then cast without getting a negative number.
  uint32_t Count(uint32_t limit, const char* what) {
    const uint32_t value = U32(what);
    if (value > limit) Refuse(std::string(what) + " " + std::to_string(value) + " exceeds " + std::to_string(limit));
    return value;
  }
  double F64(const char* what) {
    // Two statements fix the order of the reads; inside one expression C++ would leave it open
    // which half is read first.
    const uint64_t low = U32(what);
    const uint64_t high = U32(what);
    const auto value = std::bit_cast<double>(high << 32 | low);
    if (!std::isfinite(value)) Refuse(std::string(what) + " is not a finite number");
    return value;
  }
  std::string Text(const char* what) {
    const uint32_t length = Count(kMaxChartText, what);
    Need(length, what);
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
  }
  ChartFont Font(const char* what) {
    ChartFont font;
    font.Name = Text(what);
    font.Size = F64(what);
    // F64 has already refused NaN, which would slip through both of these comparisons.
    if (font.Size <= 0 || font.Size > 1000) Refuse(std::string(what) + " has a size out of range");
    font.Style = I32(what);
    return font;
  }

private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace

std::string ChartSurface::SaveState() const {
  const State& s = state_;
  Writer body;
  body.I32(s.type);
  body.U8(s.stacking);
  body.Text(s.title);
  body.U32(kChartPartCount);
  for (const ChartPartLook& part : s.parts) {
    body.Font(part.Font);
    body.U32(part.Colour);
    body.U8(part.Shown);
  }
  body.U32(static_cast<uint32_t>(s.axes.size()));
  for (const ChartAxis& axis : s.axes) {
    body.U8(axis.Hide);
    body.U8(axis.Auto);
    body.I32(axis.LabelSpacing);
    body.I32(axis.TickSpacing);
    body.Font(axis.LabelFont);
    body.U8(axis.LabelFlag);
  }
  body.U32(static_cast<uint32_t>(s.rowLabelCount));
  body.U32(static_cast<uint32_t>(s.columnLabelCount));
  body.U32(static_cast<uint32_t>(s.rows));
  body.U32(static_cast<uint32_t>(s.columns));
  // No lengths are written for the series, labels and points: the loader derives them from the
  // four counts above, so the vectors must match those counts.
  for (const ChartSeriesLook& series : s.series) {
    body.U8(series.Hide);
    body.U8(series.SecondaryAxis);
  }
  for (const std::string& label : s.rowLabels) body.Text(label);
  for (const std::string& label : s.columnLabels) body.Text(label);
  for (const ChartPoint& point : s.points) {
    body.F64(point.Value);
    body.U8(point.Empty);
  }

  Writer block;
  block.Bytes() = kMagic;
  block.U32(kVersion);
  block.U32(static_cast<uint32_t>(body.Bytes().size()));
  block.U32(Crc32(body.Bytes()));
  block.Bytes() += body.Bytes();
  // Ends as an allocation granule would: the template text drops its last
  // two bytes, which must be padding.
  const size_t used = block.Bytes().size() + kMinPadding;
  block.Bytes().append(kMinPadding + (kGranule - used % kGranule) % kGranule, '\0');
  return std::move(block.Bytes());
}

// Works on a local State and touches no chart, so a refusal halfway through leaves nothing half
// loaded.
ChartSurface::State ChartSurface::ParseState(std::string_view block) {
  if (block.empty()) Refuse("the block is empty");
  if (block.size() < kHeaderSize || block.substr(0, kMagic.size()) != kMagic) {
    Refuse("the block is not a chart state of this program");
  }
  Reader header(block.substr(kMagic.size(), kHeaderSize - kMagic.size()));
  const uint32_t version = header.U32("the version");
  if (version != kVersion) Refuse("version " + std::to_string(version) + " is not known");
  const uint32_t length = header.U32("the body length");
  const uint32_t crc = header.U32("the checksum");
  const std::string_view rest = block.substr(kHeaderSize);
  if (length > rest.size()) Refuse("the body runs past the end of the block");
  const std::string_view bodyBytes = rest.substr(0, length);
  // The amount of padding is not checked, only that it is zero, so a block that has lost its last
  // two padding bytes still loads.
  if (rest.substr(length).find_first_not_of('\0') != std::string_view::npos) {
    Refuse("bytes other than zero follow the body");
  }
  if (Crc32(bodyBytes) != crc) Refuse("the checksum does not match the body");

  Reader in(bodyBytes);
  State s;
  s.type = in.I32("the chart type");
  if (s.type < chBar3D || s.type > chLine2D) Refuse("chart type " + std::to_string(s.type) + " is not known");
  s.stacking = in.Flag("the stacking flag");
  s.title = in.Text("the title");
  if (in.U32("the part count") != kChartPartCount) Refuse("the part count is wrong");
  for (ChartPartLook& part : s.parts) {
    part.Font = in.Font("a part's font");
    part.Colour = in.U32("a part's colour");
    if (part.Colour > 0xFFFFFFu) Refuse("a part's colour is not a colour");
    part.Shown = in.Flag("a part's shown flag");
  }
  if (in.U32("the axis count") != s.axes.size()) Refuse("the axis count is wrong");
  for (ChartAxis& axis : s.axes) {
    axis.Hide = in.Flag("an axis's hide flag");
    axis.Auto = in.Flag("an axis's automatic flag");
    axis.LabelSpacing = in.I32("an axis's label spacing");
    axis.TickSpacing = in.I32("an axis's tick spacing");
    if (axis.LabelSpacing < 1 || axis.TickSpacing < 1 || axis.LabelSpacing > kMaxChartRows ||
        axis.TickSpacing > kMaxChartRows) {
      Refuse("an axis's spacing is out of range");
    }
    axis.LabelFont = in.Font("an axis's label font");
    axis.LabelFlag = in.Flag("an axis's label flag");
  }
  s.rowLabelCount = static_cast<int32_t>(in.Count(kMaxLabelLevels, "the row label levels"));
  s.columnLabelCount = static_cast<int32_t>(in.Count(kMaxLabelLevels, "the column label levels"));
  s.rows = static_cast<int32_t>(in.Count(kMaxChartRows, "the row count"));
  s.columns = static_cast<int32_t>(in.Count(kMaxChartColumns, "the column count"));
  // Multiplied in 64 bits: the row and column limits alone would allow 2^34 points, which
  // overflows int32_t and is far above the limit of 2^22.
  const uint64_t points = uint64_t(s.rows) * uint64_t(s.columns);
  if (points > uint64_t(kMaxChartPoints)) Refuse("the grid holds more than " + std::to_string(kMaxChartPoints) + " points");
  const uint64_t rowLabels = uint64_t(s.rows) * uint64_t(s.rowLabelCount);
  const uint64_t columnLabels = uint64_t(s.columns) * uint64_t(s.columnLabelCount);
  // Every item takes bytes of the block, so a count that lies is caught
  // before anything is allocated for it.
  in.Need(2 * uint64_t(s.columns) + 4 * (rowLabels + columnLabels) + 9 * points, "the grid");

  s.series.resize(static_cast<size_t>(s.columns));
  for (ChartSeriesLook& series : s.series) {
    series.Hide = in.Flag("a series's hide flag");
    series.SecondaryAxis = in.Flag("a series's axis flag");
  }
  s.rowLabels.reserve(static_cast<size_t>(rowLabels));
  for (uint64_t k = 0; k < rowLabels; ++k) s.rowLabels.push_back(in.Text("a row label"));
  s.columnLabels.reserve(static_cast<size_t>(columnLabels));
  for (uint64_t k = 0; k < columnLabels; ++k) s.columnLabels.push_back(in.Text("a column label"));
  s.points.resize(static_cast<size_t>(points));
  for (ChartPoint& point : s.points) {
    point.Value = in.F64("a data point");
    point.Empty = in.Flag("a data point's empty flag");
  }
  // Leftover bytes mean the counts and the content disagree, even though the checksum matched.
  if (in.Remaining() != 0) Refuse("the body is longer than its content");
  return s;
}

}  // namespace plotpanel
