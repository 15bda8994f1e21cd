/*
 * Holds the in-memory key state, the letter-size printer and each thread's current window system.
 * Print items gather in an open document until EndDoc hands them to Deliver. Pressing a bad key
 * code, setting a bad orientation or asking for a missing printer raises a platform error.
 */
#include "runtime/window_system.hpp"

#include "runtime/com_error.hpp"

namespace runtime::ui {

namespace {

constexpr float kLetterWidth = 12240;   // 8.5 inches
constexpr float kLetterHeight = 15840;  // 11 inches

thread_local std::unique_ptr<WindowSystem> tCurrent;

bool IsKeyCode(int32_t keyCode) { return keyCode >= 0 && keyCode <= 255; }

void CheckKeyCode(int32_t keyCode, const char* source) {
  if (!IsKeyCode(keyCode)) RaisePlatformError(errInvalidProcedureCall, source);
}

}  // namespace

bool InMemoryKeyState::IsKeyDown(int32_t keyCode) const {
  // The range test comes first because down_ has 256 entries; a code such as 256 or -1 must not
  // reach the index.
  return IsKeyCode(keyCode) && down_[static_cast<std::size_t>(keyCode)];
}

void InMemoryKeyState::Press(int32_t keyCode) {
  CheckKeyCode(keyCode, "InMemoryKeyState.Press");
  down_[static_cast<std::size_t>(keyCode)] = true;
}

void InMemoryKeyState::Release(int32_t keyCode) {
  CheckKeyCode(keyCode, "InMemoryKeyState.Release");
  down_[static_cast<std::size_t>(keyCode)] = false;
}

void LetterPrinter::Orientation(int16_t orientation) {
  if (orientation != vbPRORPortrait && orientation != vbPRORLandscape) {
    RaisePlatformError(errInvalidPropertyValue, "Printer.Orientation");
  }
  orientation_ = orientation;
}

float LetterPrinter::Width() const { return orientation_ == vbPRORLandscape ? kLetterHeight : kLetterWidth; }

float LetterPrinter::Height() const { return orientation_ == vbPRORLandscape ? kLetterWidth : kLetterHeight; }

void LetterPrinter::Print(std::string_view text) { open_.emplace_back(text); }

void LetterPrinter::EndDoc() {
  if (open_.empty()) return;  // nothing printed: no page goes out
  std::vector<std::string> items = std::move(open_);
  // A moved-from vector has no promised contents, so it is emptied before Deliver, which may
  // raise.
  open_.clear();
  Deliver(std::move(items));
}

InMemoryPrinter& InMemoryWindowSystem::DefaultPrinter() {
  if (!printer_) RaisePlatformError(errPrinterInformation, "Printer");
  return *printer_;
}

WindowSystem& CurrentWindowSystem() {
  // An empty slot, on a first call or after SetWindowSystem was given an empty pointer, gets a new
  // system with no printer.
  if (!tCurrent) tCurrent = std::make_unique<InMemoryWindowSystem>();
  return *tCurrent;
}

std::unique_ptr<WindowSystem> SetWindowSystem(std::unique_ptr<WindowSystem> system) {
  std::swap(system, tCurrent);
  return system;
}

}  // namespace runtime::ui
