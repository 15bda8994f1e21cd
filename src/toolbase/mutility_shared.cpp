/*
 * Keeps the objects a thread shares (pointer stack, two sets of separators, splash form, about
 * box) in one thread_local record and builds small helper objects for callers. The pointer stack
 * and the separators are made on first request and then kept; the splash and the about box are
 * held only between their show or load call and the matching hide or unload. Splash calls without
 * a splash do nothing, whereas showing or filling the about box before LoadHelpAbout raises an
 * error.
 */
#include "toolbase/mutility_shared.hpp"

#include <limits>
#include <utility>

#include "runtime/com_error.hpp"
#include "toolbase/form_windows.hpp"
#include "toolbase/mshortcut.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase::MUtility {
namespace {

struct SharedObjects {
  std::shared_ptr<CMousePointerStack> pointerStack;
  std::shared_ptr<CPrintSeparators> defaultPrintSeparators;
  std::shared_ptr<CPrintSeparators> clipboardPrintSeparators;
  std::shared_ptr<FSplash> splash;
  std::shared_ptr<FAbout> about;
};

SharedObjects& Shared() {
  thread_local SharedObjects objects;
  return objects;
}

std::shared_ptr<CPrintSeparators> NewPrintSeparators(std::string_view lst, std::string_view col, std::string_view row,
                                                     std::string_view tbl) {
  auto separators = std::make_shared<CPrintSeparators>();
  separators->Initialize(lst, col, row, tbl);
  return separators;
}

// The thread's about box, held for the call: a presenter running while the
// box is shown may let the thread's reference go.
std::shared_ptr<FAbout> About(std::string_view member) {
  auto about = Shared().about;
  // Raises when no box is loaded, naming the calling member in the source, as in
  // "Utilities.MUtility.ShowHelpAbout".
  runtime::Deref(about, "Utilities.MUtility." + std::string(member));
  return about;
}

}  // namespace

std::shared_ptr<CMousePointerStack> PointerStack() {
  auto& stack = Shared().pointerStack;
  if (!stack) stack = std::make_shared<CMousePointerStack>();
  return stack;
}

std::shared_ptr<CModifiedKeyCode> ModifiedKeyCode(int32_t iKeyCode, int32_t iModifierMask) {
  auto key = std::make_shared<CModifiedKeyCode>();
  key->Initialize(iKeyCode, iModifierMask);
  return key;
}

void ShowSplash() {
  auto& splash = Shared().splash;
  if (splash) return;
  auto form = std::make_shared<FSplash>();
  form->Show(false);
  // A thread without form windows still gets its splash object, so later caption calls work as
  // usual.
  if (FormWindows* windows = CurrentFormWindows()) windows->ShowSplash(*form);
  form->Refresh();
  // Stored last: if a step above throws, the slot stays empty and the next call starts afresh.
  splash = std::move(form);
}

void HideSplash() {
  auto& splash = Shared().splash;
  if (!splash) return;
  // Unloaded while the slot still holds the form; the reference is let go only afterwards.
  splash->Unload();
  splash.reset();
}

namespace {

// A label's new text shows at once, as a label repaints itself.
void RedrawSplash(FSplash& splash) {
  if (FormWindows* windows = CurrentFormWindows()) windows->RefreshSplash(splash);
}

}  // namespace

void ShowSplashRelease() {
  const auto& splash = Shared().splash;
  if (!splash) return;
  splash->lblRelease.Caption = ProductRelease();
  RedrawSplash(*splash);
}

void ShowSplashStatus(std::string_view sMsg) {
  const auto& splash = Shared().splash;
  if (!splash) return;
  splash->lblStatus.Caption = sMsg;
  RedrawSplash(*splash);
}

std::shared_ptr<FSplash> SplashForm() { return Shared().splash; }

int32_t LVItemPropertyArgument(int32_t& ord, int32_t iBase) {
  // The smallest int32_t less 1 does not fit, so it is refused before the subtraction and ord
  // stays as it was.
  if (iBase == std::numeric_limits<int32_t>::min()) {
    runtime::RaisePlatformError(runtime::errOverflow, "Utilities.MUtility.LVItemPropertyArgument");
  }
  // For a power of two the mask covers all bits below it: with iBase 16 and ord 53 the mask is 15,
  // the argument 5, and ord is left at 48.
  const int32_t mask = iBase - 1;
  const int32_t argument = ord & mask;
  // ord - argument, written so that it cannot overflow.
  if (argument > 0) ord &= ~mask;
  return argument;
}

std::shared_ptr<CLVItemProperty> CreateLVItemProperty(int32_t ord, std::string_view sName, float dxWidth,
                                                      int32_t iAlignment, bool fIsVisible, bool fIsList) {
  auto column = std::make_shared<CLVItemProperty>();
  column->Initialize(ord, sName, dxWidth, iAlignment, fIsVisible, fIsList, false);
  return column;
}

std::shared_ptr<CTextEx> TextEx(const std::shared_ptr<runtime::Object>& txtTextBox) {
  auto watcher = std::make_shared<CTextEx>();
  watcher->Initialize(txtTextBox);
  return watcher;
}

std::string OverlayImageKey(int32_t iOverlayIndex) { return "OverlayImageKey:" + std::to_string(iOverlayIndex); }

std::shared_ptr<CPrintSeparators> PrintSeparators(const std::shared_ptr<CPrintSeparators>& pss) {
  return pss ? pss : DefaultPrintSeparators();
}

std::shared_ptr<CPrintSeparators> DefaultPrintSeparators() {
  auto& separators = Shared().defaultPrintSeparators;
  // ASCII control characters meant for separating data (group, unit, record and file separator),
  // which ordinary text does not contain.
  if (!separators) separators = NewPrintSeparators("\x1d", "\x1f", "\x1e", "\x1c");
  return separators;
}

std::shared_ptr<CPrintSeparators> ClipboardPrintSeparators() {
  auto& separators = Shared().clipboardPrintSeparators;
  // Tabs between columns and line ends between rows are the plain text form that spreadsheets
  // paste as cells; an empty line parts the tables.
  if (!separators) separators = NewPrintSeparators("\v", "\t", "\r\n", "\r\n\r\n");
  return separators;
}

// Replaces a box the thread has already loaded, so items added to that one do not carry over.
void LoadHelpAbout() { Shared().about = std::make_shared<FAbout>(); }

void ShowHelpAbout() { About("ShowHelpAbout")->ShowModal(); }

void AddItemToHelpAboutList(std::string_view sItem) { About("AddItemToHelpAboutList")->AddItemToList(sItem); }

void AddItemToInstallHistoryList(runtime::Date dTimestamp, std::string_view sAction, std::string_view sInstallType,
                                 std::string_view sComponent) {
  About("AddItemToInstallHistoryList")->AddItemToInstallHistoryList(dTimestamp, sAction, sInstallType, sComponent);
}

// Drops only the thread's reference: a box being shown lives on until ShowHelpAbout returns.
void UnloadHelpAbout() { Shared().about.reset(); }

std::shared_ptr<FAbout> HelpAboutForm() { return Shared().about; }

void CreateShortCut() { MShortCut::CreateShortCut(AppInstallPath()); }

}  // namespace toolbase::MUtility
