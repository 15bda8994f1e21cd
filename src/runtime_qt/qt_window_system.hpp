// The window system of a program on Qt Widgets (see runtime/window_system.hpp):
//   screen      the primary screen's size; twips per pixel 1440 over the
//               logical DPI; text measured with the font's metrics; the
//               pointer kinds and the custom icon as the application cursor;
//   keys        mouse buttons and modifiers from the application, other
//               virtual keys tracked by an application-wide event filter;
//   printer     the window system's that was current before (the runtime's
//               default printer; error 484 when there is none);
//   help        an existing help file is handed to the desktop's opener;
//   input       keyboard records become key events posted to the focus
//               widget, mouse button records button events on the widget
//               under the cursor;
//   clipboard   the application's clipboard: text, and the picture as an
//               image.
// Made on the GUI thread, after the QApplication.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window_system.hpp"

class QObject;

namespace runtime_qt {

class QtScreen : public runtime::ui::Screen {
public:
  QtScreen() = default;
  ~QtScreen() override;
  QtScreen(const QtScreen&) = delete;
  QtScreen& operator=(const QtScreen&) = delete;

  float Width() const override;
  float Height() const override;
  float TwipsPerPixelX() const override;
  float TwipsPerPixelY() const override;
  float TextWidth(std::string_view text, const runtime::ui::Font& font) const override;
  float TextHeight(std::string_view text, const runtime::ui::Font& font) const override;
  std::vector<std::string> WrapText(std::string_view text, const runtime::ui::Font& font,
                                    float width) const override;

  int32_t MousePointer() const override { return mousePointer_; }
  // 0 to 15 or 99 (the custom icon); else error 380.
  void MousePointer(int32_t kind) override;
  std::shared_ptr<const runtime::ui::Picture> MouseIcon() const override { return mouseIcon_; }
  void MouseIcon(std::shared_ptr<const runtime::ui::Picture> icon) override;

private:
  void ApplyCursor();

  int32_t mousePointer_ = runtime::ui::vbDefault;
  std::shared_ptr<const runtime::ui::Picture> mouseIcon_;
  bool overriding_ = false;  // an application cursor of ours is set
};

class QtKeyState : public runtime::ui::KeyState {
public:
  QtKeyState();
  ~QtKeyState() override;
  QtKeyState(const QtKeyState&) = delete;
  QtKeyState& operator=(const QtKeyState&) = delete;

  bool IsKeyDown(int32_t keyCode) const override;
  std::array<int32_t, 2> CursorPos() const override;

private:
  class Tracker;
  std::unique_ptr<Tracker> tracker_;
};

class QtClipboard : public runtime::ui::Clipboard {
public:
  void SetContents(std::string_view text, std::string_view pngPicture) override;
  std::string Text() const override;
  // The image on the clipboard as PNG bytes; empty when there is none.
  std::string Picture() const override;
};

class QtHelpViewer : public runtime::ui::HelpViewer {
public:
  // A help file that does not exist shows nothing.
  void Show(std::string_view helpFile, int32_t command, int32_t data = 0) override;
};

class QtInputSink : public runtime::ui::InputSink {
public:
  void SendInput(std::span<const runtime::ui::InputRecord> records) override;
};

// The virtual key of a Qt key, 0 for one without; and back, 0 for none.
int32_t VirtualKeyOf(int qtKey);
int QtKeyOf(int32_t virtualKey);

class QtWindowSystem : public runtime::ui::WindowSystem {
public:
  // `previous` keeps serving the default printer.
  explicit QtWindowSystem(std::unique_ptr<runtime::ui::WindowSystem> previous);
  ~QtWindowSystem() override;

  QtScreen& GetScreen() override { return screen_; }
  QtKeyState& Keys() override { return keys_; }
  runtime::ui::Printer& DefaultPrinter() override;
  QtHelpViewer& Help() override { return help_; }
  QtInputSink& Input() override { return input_; }
  QtClipboard& GetClipboard() override { return clipboard_; }

  // Hands the window system it was made with back.
  std::unique_ptr<runtime::ui::WindowSystem> TakePrevious() { return std::move(previous_); }

private:
  std::unique_ptr<runtime::ui::WindowSystem> previous_;
  QtScreen screen_;
  QtKeyState keys_;
  QtHelpViewer help_;
  QtInputSink input_;
  QtClipboard clipboard_;
};

}  // namespace runtime_qt
