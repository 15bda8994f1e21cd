// Where a GUI draws the library's form models: the thread's splash form and
// about box become real windows while a FormWindows is installed (the Qt
// platform installs one). Without one they stay models, and the about box is
// shown through the thread's presenter.
#pragma once

#include <memory>

namespace toolbase {

class FAbout;
class FSplash;

class FormWindows {
public:
  virtual ~FormWindows() = default;

  // Shows the splash form's window without waiting.
  virtual void ShowSplash(FSplash& form) = 0;
  // Draws the window again from the model (its labels may have changed).
  virtual void RefreshSplash(FSplash& form) noexcept = 0;
  // Closes the window for good.
  virtual void UnloadSplash(FSplash& form) noexcept = 0;
  // Shows the about box modally and returns when it is closed; its controls
  // call the model's event members.
  virtual void ShowAbout(FAbout& form) = 0;
};

// The calling thread's; nothing when none is installed.
FormWindows* CurrentFormWindows();
// Installs one for the calling thread (empty: none) and hands back the
// previous one.
std::unique_ptr<FormWindows> SetFormWindows(std::unique_ptr<FormWindows> windows);

}  // namespace toolbase
