// The Start-menu entry of the loader tool: a freedesktop desktop entry
//   $NERIMO_PREFIX/applications/Nerimo Tools/QUD Loader.desktop
// ($NERIMO_PREFIX/applications is this platform's all-users programs folder)
// that starts <install folder>/Program/QUDLoadSA.exe in its own folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace toolbase::MShortCut {

// The all-users programs folder, under which the loader's entry goes.
std::filesystem::path AllUsersProgramsFolder();

// Writes the loader's entry and answers True when it was saved. It never
// raises. An empty sInstallPath, a folder that does not exist and a missing
// loader program are logged as errors ("CreateShortCut: ..."), any other
// failure as a diagnostic ("CreateShortcut ErrTrap, Error <n>: <text>"); the
// answer is then False. The "Nerimo Tools" folder is not made here: the
// installer makes it, and without it saving fails. An entry that is there
// already is replaced in one step.
bool CreateShortCut(std::string_view sInstallPath) noexcept;

}  // namespace toolbase::MShortCut
