// The system clipboard of the calling thread's window system: one text and
// one picture (PNG bytes) at a time. A copy replaces both, so a text-only
// copy leaves no stale picture behind. The in-memory one keeps them for
// tests and headless use; a GUI's window system puts them on its own.
//
//   auto& clipboard = runtime::ui::CurrentWindowSystem().GetClipboard();
//   clipboard.SetContents("a\tb\r\n", png);
//   clipboard.Text();   // "a\tb\r\n"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime::ui {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Empties the clipboard and puts the text and the picture on it; an empty
  // one is not put.
  virtual void SetContents(std::string_view text, std::string_view pngPicture) = 0;
  virtual std::string Text() const = 0;
  virtual std::string Picture() const = 0;
};

class InMemoryClipboard : public Clipboard {
public:
  void SetContents(std::string_view text, std::string_view pngPicture) override {
    text_ = std::string(text);
    picture_ = std::string(pngPicture);
    ++copies_;
  }
  std::string Text() const override { return text_; }
  std::string Picture() const override { return picture_; }
  // How often something was put on it.
  int32_t Copies() const noexcept { return copies_; }

private:
  std::string text_;
  std::string picture_;
  int32_t copies_ = 0;
};

}  // namespace runtime::ui
