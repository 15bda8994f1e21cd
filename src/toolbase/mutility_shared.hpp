// The utility object's shared objects of the calling thread (the mouse
// pointer stack, the two print separator sets), its
// factories of small user-interface helpers, and its forwarders to the
// splash form, the about box and the loader shortcut.
//
// Each shared object is made on its thread's first call and kept for the
// thread's life; later calls answer the same object. The thread holds at most
// one splash form (ShowSplash to HideSplash) and one about box (LoadHelpAbout
// to UnloadHelpAbout).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/date.hpp"
#include "runtime/object.hpp"
#include "toolbase/clvitem_property.hpp"
#include "toolbase/cmodified_key_code.hpp"
#include "toolbase/cmouse_pointer_stack.hpp"
#include "toolbase/cprint_separators.hpp"
#include "toolbase/ctext_ex.hpp"
#include "toolbase/fabout.hpp"
#include "toolbase/fsplash.hpp"

namespace toolbase::MUtility {

// A new stack shows the default pointer.
std::shared_ptr<CMousePointerStack> PointerStack();
std::shared_ptr<CModifiedKeyCode> ModifiedKeyCode(int32_t iKeyCode, int32_t iModifierMask = 0);

// Creates, shows (modeless) and repaints the thread's splash form; nothing
// when it has one. A splash picture that cannot be loaded raises its error
// and leaves the thread without a splash form.
void ShowSplash();
// Unloads and drops the splash form; nothing without one.
void HideSplash();
// The splash form's release label shows the product release; nothing
// without a splash form.
void ShowSplashRelease();
// The splash form's status label shows sMsg; nothing without a splash form.
void ShowSplashStatus(std::string_view sMsg);
// The thread's splash form, for a GUI that draws it; nothing when none.
std::shared_ptr<FSplash> SplashForm();

// The argument in the low bits of a column ordinal: ord AND (iBase - 1). When
// it is above 0, ord keeps only the base ordinal (ord minus the argument).
// iBase need not be a power of two; the smallest 32-bit iBase raises 6.
int32_t LVItemPropertyArgument(int32_t& ord, int32_t iBase = lvipBase);
// A new column, not hidden.
std::shared_ptr<CLVItemProperty> CreateLVItemProperty(int32_t ord, std::string_view sName, float dxWidth = 2000,
                                                      int32_t iAlignment = lvpColumnLeft, bool fIsVisible = true,
                                                      bool fIsList = false);
// A new watcher of txtTextBox (ignored unless it is a text box).
std::shared_ptr<CTextEx> TextEx(const std::shared_ptr<runtime::Object>& txtTextBox);
// "OverlayImageKey:" and the index in decimal.
std::string OverlayImageKey(int32_t iOverlayIndex);

// pss, or the default set when pss is nothing.
std::shared_ptr<CPrintSeparators> PrintSeparators(const std::shared_ptr<CPrintSeparators>& pss = nullptr);
// Characters 29, 31, 30 and 28 (list, column, row, table).
std::shared_ptr<CPrintSeparators> DefaultPrintSeparators();
// Vertical tab, tab, CR LF and CR LF CR LF.
std::shared_ptr<CPrintSeparators> ClipboardPrintSeparators();

// A new about box becomes the thread's (a previous one is only let go).
void LoadHelpAbout();
// These three raise 91 without an about box (before LoadHelpAbout or after
// UnloadHelpAbout); otherwise the box loads on its first use (see fabout.hpp).
void ShowHelpAbout();
void AddItemToHelpAboutList(std::string_view sItem);
void AddItemToInstallHistoryList(runtime::Date dTimestamp, std::string_view sAction, std::string_view sInstallType,
                                 std::string_view sComponent);
// Lets go of the thread's about box.
void UnloadHelpAbout();
// The thread's about box, for a GUI that draws it; nothing when none.
std::shared_ptr<FAbout> HelpAboutForm();

// The loader's shortcut for the install folder; never raises, the result is
// not passed on (see mshortcut.hpp).
void CreateShortCut();

}  // namespace toolbase::MUtility
