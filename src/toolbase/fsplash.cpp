/*
 * Builds the splash model around its picture, then passes repaints and unloading on to the
 * thread's form windows when some are installed.
 */
#include "toolbase/fsplash.hpp"

#include "runtime/window_system.hpp"
#include "toolbase/form_windows.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase {

FSplash::FSplash() {
  Image1 = LoadGifPicture(MUtility::AppInstallPath("AppGraphics\\Splash.gif"));
  const auto& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  // A 3000 by 1500 form on a 15360 by 11520 screen lands at 6180, 5010.
  Move((screen.Width() - Image1.Width) / 2, (screen.Height() - Image1.Height) / 2, Image1.Width, Image1.Height);
  Label1.Caption = kRightsNotice;
  lblStatus.Caption.clear();
}

void FSplash::Refresh() noexcept {
  ++paintCount_;
  if (FormWindows* windows = CurrentFormWindows()) windows->RefreshSplash(*this);
}

void FSplash::Unload() {
  Hide();
  loaded_ = false;
  if (FormWindows* windows = CurrentFormWindows()) windows->UnloadSplash(*this);
}

}  // namespace toolbase
