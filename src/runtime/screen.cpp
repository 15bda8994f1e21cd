/*
 * Measures and wraps text by fixed arithmetic and checks the settings of the in-memory screen.
 * Measuring and wrapping both start from SplitLines, so they agree on where lines end, and
 * WrapText measures with the same LineWidth as TextWidth, so they agree on widths. The setters
 * check their arguments before they store them.
 */
#include "runtime/screen.hpp"

#include <algorithm>

#include "runtime/com_error.hpp"

namespace runtime::ui {

namespace {

// At size 8 a character is 80 twips wide, 96 in bold, and a line is 200 twips high.
constexpr float kTwipsPerCharacterPerPoint = 10;
constexpr float kTwipsPerBoldCharacterPerPoint = 12;
constexpr float kTwipsPerLinePerPoint = 25;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts once. A combining mark counts as a character of its own.
std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

float LineWidth(std::string_view line, const Font& font) {
  const float perPoint = font.Bold ? kTwipsPerBoldCharacterPerPoint : kTwipsPerCharacterPerPoint;
  return static_cast<float>(CodePoints(line)) * font.Size * perPoint;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Greedy wrap of one line at blanks.
void WrapLine(std::string_view line, float width, const std::function<float(std::string_view)>& measure,
              std::vector<std::string>& out) {
  // With room for five characters, "ab cd efg" grows to "ab cd", which just fits; adding "efg"
  // would make nine, so it starts the next line.
  std::string current;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t wordStart = pos;
    while (wordStart < line.size() && IsBlank(line[wordStart])) ++wordStart;
    if (wordStart == line.size()) {
      current.append(line.substr(pos));  // trailing blanks stay where they were
      break;
    }
    std::size_t wordEnd = wordStart;
    while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
    const std::string_view blanks = line.substr(pos, wordStart - pos);
    const std::string_view word = line.substr(wordStart, wordEnd - wordStart);
    std::string candidate = current;
    candidate.append(blanks).append(word);
    // The first word is taken whatever its width, so an overlong word does not leave an empty line
    // before it. Blanks that lead the line are kept with it.
    if (current.empty() || measure(candidate) <= width) {
      current = std::move(candidate);
    } else {
      out.push_back(std::move(current));
      current = std::string(word);
    }
    pos = wordEnd;
  }
  // Runs for an empty line too, so blank lines in the text survive wrapping.
  out.push_back(std::move(current));
}

}  // namespace

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise count as a second break.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text ending in a break yields a last empty line: "a\n" gives "a" and "".
  lines.push_back(text.substr(start));
  return lines;
}

float InMemoryScreen::TextWidth(std::string_view text, const Font& font) const {
  float widest = 0;
  for (std::string_view line : SplitLines(text)) widest = std::max(widest, LineWidth(line, font));
  return widest;
}

float InMemoryScreen::TextHeight(std::string_view text, const Font& font) const {
  return static_cast<float>(SplitLines(text).size()) * font.Size * kTwipsPerLinePerPoint;
}

std::vector<std::string> WrapLines(std::string_view text, float width,
                                   const std::function<float(std::string_view)>& measure) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) WrapLine(line, width, measure, lines);
  return lines;
}

std::vector<std::string> InMemoryScreen::WrapText(std::string_view text, const Font& font,
                                                  float width) const {
  return WrapLines(text, width, [&font](std::string_view line) { return LineWidth(line, font); });
}

void InMemoryScreen::MousePointer(int32_t kind) {
  if ((kind < 0 || kind > 15) && kind != vbCustom) {
    RaisePlatformError(errInvalidPropertyValue, "Screen.MousePointer");
  }
  mousePointer_ = kind;
}

void InMemoryScreen::SetSize(float widthTwips, float heightTwips) {
  // Written as a negated test so that NaN is refused along with zero and negative sizes.
  if (!(widthTwips > 0) || !(heightTwips > 0)) {
    RaisePlatformError(errInvalidProcedureCall, "InMemoryScreen.SetSize");
  }
  width_ = widthTwips;
  height_ = heightTwips;
}

void InMemoryScreen::SetTwipsPerPixel(float x, float y) {
  if (!(x > 0) || !(y > 0)) RaisePlatformError(errInvalidProcedureCall, "InMemoryScreen.SetTwipsPerPixel");
  twipsPerPixelX_ = x;
  twipsPerPixelY_ = y;
}

}  // namespace runtime::ui
