// The window-system pieces of the calling thread that are not tied to one
// form: the screen, the key and mouse-button state, the default printer, the
// help viewer and the clipboard. Each thread starts with an InMemoryWindowSystem (no display
// needed); a GUI installs its own with SetWindowSystem, a test its own with
// ScopedWindowSystem<InMemoryWindowSystem>.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/clipboard.hpp"
#include "runtime/input_sink.hpp"
#include "runtime/screen.hpp"

namespace runtime::ui {

// Virtual key codes the system tests; the mouse buttons are keys 1, 2 and 4.
enum KeyCode : int32_t {
  vbKeyLButton = 1,
  vbKeyRButton = 2,
  vbKeyMButton = 4,
  vbKeyShift = 16,
  vbKeyControl = 17,
  vbKeyMenu = 18,
  vbKeyEscape = 27,
  vbKeyF1 = 112,
};

// Whether a key or mouse button is held down now.
class KeyState {
public:
  virtual ~KeyState() = default;
  // False for a code outside 0 to 255.
  virtual bool IsKeyDown(int32_t keyCode) const = 0;
  // GetCursorPos: the mouse pointer's screen point in pixels, x then y.
  virtual std::array<int32_t, 2> CursorPos() const = 0;
};

// Keys and buttons a test presses and releases; a key is down after Press
// until Release, however often it was pressed. Codes outside 0 to 255 raise
// error 5.
class InMemoryKeyState : public KeyState {
public:
  bool IsKeyDown(int32_t keyCode) const override;
  void Press(int32_t keyCode);
  void Release(int32_t keyCode);
  void ReleaseAll() { down_.fill(false); }
  std::array<int32_t, 2> CursorPos() const override { return cursor_; }
  void MoveCursor(int32_t x, int32_t y) { cursor_ = {x, y}; }

private:
  std::array<bool, 256> down_{};
  std::array<int32_t, 2> cursor_{};
};

enum PrinterOrientation : int16_t {
  vbPRORPortrait = 1,
  vbPRORLandscape = 2,
};

// The default printer: whether there is one, and plain text printing.
class Printer {
public:
  virtual ~Printer() = default;
  virtual std::string DeviceName() const = 0;
  virtual int16_t Orientation() const = 0;
  virtual void Orientation(int16_t orientation) = 0;  // 1 or 2; else error 380
  virtual float Width() const = 0;                    // page, twips, as oriented
  virtual float Height() const = 0;
  // One print item followed by a line end.
  virtual void Print(std::string_view text) = 0;
  // Ends the document, so the printer receives it.
  virtual void EndDoc() = 0;
};

// A letter-size printer (12240 x 15840 twips upright) that gathers the print
// items of the open document; EndDoc hands a document with items on to
// Deliver, and one without items goes nowhere.
class LetterPrinter : public Printer {
public:
  int16_t Orientation() const override { return orientation_; }
  void Orientation(int16_t orientation) override;
  float Width() const override;
  float Height() const override;
  void Print(std::string_view text) override;
  // The document is closed before Deliver runs, so a delivery that raises
  // is not sent again with the next document.
  void EndDoc() override;

  const std::vector<std::string>& OpenDocument() const { return open_; }

protected:
  virtual void Deliver(std::vector<std::string> items) = 0;

private:
  int16_t orientation_ = vbPRORPortrait;
  std::vector<std::string> open_;
};

// A letter-size printer that keeps every ended document.
class InMemoryPrinter : public LetterPrinter {
public:
  explicit InMemoryPrinter(std::string deviceName) : deviceName_(std::move(deviceName)) {}

  std::string DeviceName() const override { return deviceName_; }
  const std::vector<std::vector<std::string>>& Documents() const { return documents_; }

protected:
  void Deliver(std::vector<std::string> items) override { documents_.push_back(std::move(items)); }

private:
  std::string deviceName_;
  std::vector<std::vector<std::string>> documents_;
};

enum HelpCommand : int32_t {
  helpContext = 1,   // data: the context id
  helpContents = 3,  // data unused
  helpFinder = 11,   // data unused
};

// Opens a help file at a context, its contents or its finder.
class HelpViewer {
public:
  virtual ~HelpViewer() = default;
  virtual void Show(std::string_view helpFile, int32_t command, int32_t data = 0) = 0;
};

struct HelpRequest {
  std::string HelpFile;
  int32_t Command = 0;
  int32_t Data = 0;

  bool operator==(const HelpRequest&) const = default;
};

// Records every help request.
class InMemoryHelpViewer : public HelpViewer {
public:
  void Show(std::string_view helpFile, int32_t command, int32_t data = 0) override {
    requests_.push_back({std::string(helpFile), command, data});
  }
  const std::vector<HelpRequest>& Requests() const { return requests_; }

private:
  std::vector<HelpRequest> requests_;
};

// The pieces together, one set per thread.
class WindowSystem {
public:
  virtual ~WindowSystem() = default;
  virtual Screen& GetScreen() = 0;
  virtual KeyState& Keys() = 0;
  // The default printer; error 484 when none is installed.
  virtual Printer& DefaultPrinter() = 0;
  virtual HelpViewer& Help() = 0;
  virtual InputSink& Input() = 0;
  virtual Clipboard& GetClipboard() = 0;
};

// In-memory pieces; it starts without a printer, as a machine with none.
class InMemoryWindowSystem : public WindowSystem {
public:
  InMemoryScreen& GetScreen() override { return screen_; }
  InMemoryKeyState& Keys() override { return keys_; }
  InMemoryPrinter& DefaultPrinter() override;
  InMemoryHelpViewer& Help() override { return help_; }
  InMemoryInputSink& Input() override { return input_; }
  InMemoryClipboard& GetClipboard() override { return clipboard_; }

  void InstallPrinter(std::string deviceName) { printer_.emplace(std::move(deviceName)); }
  void RemovePrinter() { printer_.reset(); }

private:
  InMemoryScreen screen_;
  InMemoryKeyState keys_;
  std::optional<InMemoryPrinter> printer_;
  InMemoryHelpViewer help_;
  InMemoryInputSink input_{keys_};
  InMemoryClipboard clipboard_;
};

// The calling thread's window system; an InMemoryWindowSystem until replaced.
WindowSystem& CurrentWindowSystem();

// Replaces the calling thread's window system and hands back the previous
// one (empty when none was made yet); empty restores the in-memory default.
std::unique_ptr<WindowSystem> SetWindowSystem(std::unique_ptr<WindowSystem> system);

// Installs a window system of type W for the calling thread while it lives,
// then puts the previous one back.
template <class W>
class ScopedWindowSystem {
public:
  template <class... Args>
  explicit ScopedWindowSystem(Args&&... args) {
    auto system = std::make_unique<W>(std::forward<Args>(args)...);
    system_ = system.get();
    previous_ = SetWindowSystem(std::move(system));
  }
  ~ScopedWindowSystem() { SetWindowSystem(std::move(previous_)); }
  ScopedWindowSystem(const ScopedWindowSystem&) = delete;
  ScopedWindowSystem& operator=(const ScopedWindowSystem&) = delete;

  W& operator*() const { return *system_; }
  W* operator->() const { return system_; }

private:
  W* system_ = nullptr;
  std::unique_ptr<WindowSystem> previous_;
};

}  // namespace runtime::ui
