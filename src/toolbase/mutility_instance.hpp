// Finding a running copy of a client program by the caption of its window,
// raising its form and handing it the new command line, so that a program
// started a second time can pass its work to the first and end:
//
//   if (GUtility.ActivateExistingApp(0, "Nerimo Viewer")) return 0;
//
// The windows walked are those of the desktop (runtime/desktop.hpp): the
// top-level windows of all the user's running programs, the caller's own
// included; owned windows and windows without a caption are passed over.
// Captions and titles are compared in upper case, so letter case never
// counts. Nothing here keeps state or raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolbase {

// How a caption is matched against a title.
enum ePrevInstMatch : int32_t {
  ePimLeft = 0,   // the caption begins with the title
  ePimInstr = 1,  // the caption contains the title
  ePimExact = 2,  // the caption equals the title
};

namespace MUtility {

// The kind (dwData) of the record that carries a command line.
inline constexpr uint32_t kCommandLineRecord = 3;

// With TotalCount the number of matching windows, else 1 when any matches; 0
// when none does, for a MatchType outside 0 to 2 and when the walk fails.
// With `captions`, it is emptied and then given the matching captions, upper
// case, topmost first.
int32_t PrevInstance(std::string_view sTitle, bool TotalCount, ePrevInstMatch MatchType,
                     std::vector<std::string>* captions = nullptr) noexcept;

// 1 when a window's caption equals sTitle and its class name equals sClass,
// else 0.
int32_t PrevInstanceExists(std::string_view sClass, std::string_view sTitle) noexcept;

// The class name of the window (at most 254 characters); "" for a handle
// that is no window.
std::string GetWindowClass(int32_t hwnd);

// Restores and raises the topmost window of that class and caption; its
// handle, or 0 when there is none.
int32_t ActivateWindow(std::string_view sClass, std::string_view sCaption);

// Finds the topmost window whose caption matches sAppName, raises the form
// that carries that caption, and sends it this process's command line
// (record kind 3: the bytes and a zero byte; hwnd goes with it as the
// sender). True when the form was raised and, if there is a command line,
// took it; False when there is no such form or the hand-over failed.
bool ActivateExistingApp(int32_t hwnd, std::string_view sAppName, ePrevInstMatch MatchType = ePimLeft) noexcept;

// This process's arguments after the program's name, joined by blanks; an
// argument that is empty or holds a blank, tab or quote is quoted the way the
// platform quotes it ("a b" -> "\"a b\"", a quote inside as \").
std::string CommandLine();

}  // namespace MUtility
}  // namespace toolbase
