// A top-level form of a client program as helper classes use it: caption,
// geometry in twips, window state, and the normal (restored) rectangle in
// pixels that applies while the form is minimized or maximized.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runtime::ui {

enum FormWindowState : int16_t {
  vbNormal = 0,
  vbMinimized = 1,
  vbMaximized = 2,
};

// A window rectangle in pixels: the platform's window placement.
struct PixelRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool operator==(const PixelRect&) const = default;
};

class Form {
public:
  virtual ~Form() = default;

  virtual std::string Caption() const = 0;
  virtual void Caption(std::string_view caption) = 0;

  virtual int16_t WindowState() const = 0;
  virtual void WindowState(int16_t state) = 0;  // 0 to 2; else error 380

  // Where the form is now, in twips (for a minimized or maximized form, not
  // its normal rectangle).
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  // Error 384 while the form is minimized or maximized.
  virtual void Move(float left, float top, std::optional<float> width = std::nullopt,
                    std::optional<float> height = std::nullopt) = 0;

  // The rectangle the form takes when restored; nothing when the platform
  // cannot tell.
  virtual std::optional<PixelRect> GetNormalPlacement() const = 0;
  // False when the platform refuses.
  virtual bool SetNormalPlacement(const PixelRect& rect) = 0;

  virtual bool Visible() const = 0;
  virtual void Show(bool modal = false) = 0;
  virtual void Hide() = 0;
};

// A form without a window. Its normal rectangle is kept in twips; the
// placement converts it with the thread's screen's twips per pixel (rounding
// halves to even). Maximized it covers the screen at (0, 0); minimized it
// sits far off the screen at (-480000, -480000), 2400 x 450, as the platform
// puts minimized windows. Show returns at once and remembers whether it was
// modal.
class InMemoryForm : public Form {
public:
  InMemoryForm() = default;
  InMemoryForm(float left, float top, float width, float height)
      : left_(left), top_(top), width_(width), height_(height) {}

  std::string Caption() const override { return caption_; }
  void Caption(std::string_view caption) override { caption_ = caption; }
  int16_t WindowState() const override { return windowState_; }
  void WindowState(int16_t state) override;

  float Left() const override;
  float Top() const override;
  float Width() const override;
  float Height() const override;
  void Move(float left, float top, std::optional<float> width = std::nullopt,
            std::optional<float> height = std::nullopt) override;

  std::optional<PixelRect> GetNormalPlacement() const override;
  bool SetNormalPlacement(const PixelRect& rect) override;

  bool Visible() const override { return visible_; }
  void Show(bool modal = false) override;
  void Hide() override { visible_ = false; }
  bool ShownModally() const { return shownModally_; }

private:
  std::string caption_;
  int16_t windowState_ = vbNormal;
  float left_ = 0;
  float top_ = 0;
  float width_ = 4800;
  float height_ = 3600;
  bool visible_ = false;
  bool shownModally_ = false;
};

}  // namespace runtime::ui
