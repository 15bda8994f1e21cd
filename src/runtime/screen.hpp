// The screen as helper classes see it: its size in twips (1/1440 inch), the
// twips in a pixel, text measurement for layouts, and the mouse pointer.
// InMemoryScreen measures text by a fixed rule (below) so tests can compute a
// layout to the twip without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::ui {

// The screen's mouse pointer kinds the system uses.
enum MousePointerKind : int32_t {
  vbDefault = 0,
  vbArrow = 1,
  vbHourglass = 11,
  vbCustom = 99,
};

// The lines of `text` as the screen shows them: broken at CR LF, LF or CR;
// an empty text is one empty line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Word wrap as a word-wrapping label does it: each line of `text` broken
// greedily at blanks so that no line is wider than `width` as `measure`
// tells (the blanks at a break are dropped); a word wider than that stays
// whole on its own line.
std::vector<std::string> WrapLines(std::string_view text, float width,
                                   const std::function<float(std::string_view)>& measure);

// A font as controls name it.
struct Font {
  std::string Name = "MS Sans Serif";
  float Size = 8;  // points
  bool Bold = false;

  bool operator==(const Font&) const = default;
};

// A picture (a custom mouse icon, a form's image) known by where it came from.
struct Picture {
  std::string Source;
};

// The screen: size, pixel size, text extents and the mouse pointer.
class Screen {
public:
  virtual ~Screen() = default;

  virtual float Width() const = 0;  // twips
  virtual float Height() const = 0;
  virtual float TwipsPerPixelX() const = 0;
  virtual float TwipsPerPixelY() const = 0;

  // Width of the longest line of `text`, in twips.
  virtual float TextWidth(std::string_view text, const Font& font) const = 0;
  // Height of all lines of `text` (one line for an empty text), in twips.
  virtual float TextHeight(std::string_view text, const Font& font) const = 0;
  // The lines a word-wrapping label `width` twips wide shows `text` in.
  virtual std::vector<std::string> WrapText(std::string_view text, const Font& font,
                                            float width) const = 0;

  virtual int32_t MousePointer() const = 0;
  virtual void MousePointer(int32_t kind) = 0;  // 0 to 15 or 99; else error 380
  virtual std::shared_ptr<const Picture> MouseIcon() const = 0;
  virtual void MouseIcon(std::shared_ptr<const Picture> icon) = 0;
};

// A screen of 1024 x 768 pixels at 15 twips a pixel (15360 x 11520 twips).
//
// Text: every character (UTF-8 code point, blanks included) is Size x 10
// twips wide, Size x 12 when bold; a line is Size x 25 twips high. Lines are
// broken at CR LF, LF or CR. WrapText breaks each line greedily at blanks
// (the blanks at a break are dropped); a word wider than the label stays
// whole on its own line.
class InMemoryScreen : public Screen {
public:
  float Width() const override { return width_; }
  float Height() const override { return height_; }
  float TwipsPerPixelX() const override { return twipsPerPixelX_; }
  float TwipsPerPixelY() const override { return twipsPerPixelY_; }

  float TextWidth(std::string_view text, const Font& font) const override;
  float TextHeight(std::string_view text, const Font& font) const override;
  std::vector<std::string> WrapText(std::string_view text, const Font& font,
                                    float width) const override;

  int32_t MousePointer() const override { return mousePointer_; }
  void MousePointer(int32_t kind) override;
  std::shared_ptr<const Picture> MouseIcon() const override { return mouseIcon_; }
  void MouseIcon(std::shared_ptr<const Picture> icon) override { mouseIcon_ = std::move(icon); }

  void SetSize(float widthTwips, float heightTwips);
  void SetTwipsPerPixel(float x, float y);

private:
  float width_ = 15360;
  float height_ = 11520;
  float twipsPerPixelX_ = 15;
  float twipsPerPixelY_ = 15;
  int32_t mousePointer_ = vbDefault;
  std::shared_ptr<const Picture> mouseIcon_;
};

}  // namespace runtime::ui
