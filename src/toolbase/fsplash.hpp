// The splash form of the suite's desktop programs: a borderless form, not in
// the task bar, showing the product picture with a release line and a status
// line while a program starts. It is a model: a GUI adapter draws it; the
// utility object shows, updates and unloads it (ShowSplash, ShowSplashRelease,
// ShowSplashStatus, HideSplash).
//
// Loading (the constructor) takes the picture "AppGraphics/Splash.gif" of the
// install folder, sizes the form to it and centres it on the screen (the
// form has no owner), writes the rights notice into Label1 and empties
// lblStatus. A picture that cannot be loaded fails the loading with its
// error (53, 75 or 481).
#pragma once

#include <cstdint>

#include "runtime/form.hpp"
#include "toolbase/form_parts.hpp"

namespace toolbase {

class FSplash : public runtime::ui::InMemoryForm {
public:
  FSplash();

  // Draws the form now (its window too, when the thread has form windows);
  // counted, so a test can tell a repaint happened.
  void Refresh() noexcept;
  int32_t PaintCount() const noexcept { return paintCount_; }

  // Hides the form for good; the utility object drops it afterwards.
  void Unload();
  bool Loaded() const noexcept { return loaded_; }

  FormImage Image1;       // the splash picture
  FormLabel lblRelease;   // the product release text
  FormLabel lblStatus;    // a status line, empty after loading
  FormLabel Label1;       // the rights notice

private:
  int32_t paintCount_ = 0;
  bool loaded_ = true;
};

}  // namespace toolbase
