/*
 * Each getter reads a whole CellFormat through target_.read and picks one field, and each setter
 * passes a small edit to target_.change, which decides the formats it applies to. Setters that can
 * refuse a value check it first, so a refused value never reaches the edit. The objects hold no
 * format of their own.
 */
#include "spreadsheet/format_objects.hpp"

#include "spreadsheet/constants.hpp"
#include "spreadsheet/internal/cell_format.hpp"
#include "spreadsheet/sheet_error.hpp"

namespace spreadsheet {

using internal::CellFormat;

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

void CheckColor(int32_t value, std::string_view source) {
  if (value < 0 || value > kWhite) RaiseAppError(source, "No colour: " + std::to_string(value));
}

}  // namespace

std::string Font::Name() const { return target_.read().fontName; }

void Font::Name(std::string_view value) {
  if (value.empty()) RaiseAppError("Font.Name", "A font needs a name");
  const std::string name(value);
  target_.change([&](CellFormat& f) { f.fontName = name; });
}

double Font::Size() const { return target_.read().fontSize; }

void Font::Size(double value) {
  // Negating the whole range test also refuses NaN, for which both comparisons are false. The
  // bounds 1 and 409 themselves pass.
  if (!(value >= 1 && value <= 409)) RaiseAppError("Font.Size", "A font is 1 to 409 points");
  target_.change([value](CellFormat& f) { f.fontSize = value; });
}

bool Font::Bold() const { return target_.read().bold; }
void Font::Bold(bool value) {
  target_.change([value](CellFormat& f) { f.bold = value; });
}
bool Font::Italic() const { return target_.read().italic; }
void Font::Italic(bool value) {
  target_.change([value](CellFormat& f) { f.italic = value; });
}
int32_t Font::Color() const { return target_.read().fontColor; }

void Font::Color(int32_t value) {
  CheckColor(value, "Font.Color");
  target_.change([value](CellFormat& f) { f.fontColor = value; });
}

int32_t Interior::Color() const {
  const int32_t fill = target_.read().fillColor;
  // kNoFill is -1, outside the range CheckColor accepts, so it can't be confused with a stored
  // colour.
  return fill == internal::kNoFill ? kWhite : fill;
}

void Interior::Color(int32_t value) {
  CheckColor(value, "Interior.Color");
  // Storing white still makes a fill: Color reads 0xFFFFFF before and after, but Pattern goes from
  // xlNone to 1.
  target_.change([value](CellFormat& f) { f.fillColor = value; });
}

int32_t Interior::Pattern() const { return target_.read().fillColor == internal::kNoFill ? xlNone : 1; }

void Interior::Pattern(int32_t value) {
  if (value == xlNone) {
    target_.change([](CellFormat& f) { f.fillColor = internal::kNoFill; });
    return;
  }
  if (value != 1) RaiseAppError("Interior.Pattern", "Only solid fills (1) or none (xlNone)");
  target_.change([](CellFormat& f) {
    // The test runs inside the edit, on each format it is given, so cells already filled keep
    // their colour and just the unfilled ones turn white.
    if (f.fillColor == internal::kNoFill) f.fillColor = kWhite;
  });
}

int32_t Borders::LineStyle() const { return target_.read().thinBorder ? xlContinuous : xlNone; }

void Borders::LineStyle(int32_t value) {
  if (value != xlContinuous && value != xlNone) {
    RaiseAppError("Borders.LineStyle", "Only a thin line (xlContinuous) or none (xlNone)");
  }
  target_.change([value](CellFormat& f) { f.thinBorder = value == xlContinuous; });
}

}  // namespace spreadsheet
