// What the utility library knows about the installed product: its names,
// version, release and installation kind, the maker, the product's registry
// root keys, and the install folder from which relative paths resolve.
//
// The library never reads these itself: a client sets them at start-up (the
// database utilities from the data server's product information and from the
// "AppRootFolder" value of the product's Setup key; the fetch engine's web
// build with its fixed folder), and until then they are empty. Each thread
// has its own set.
//
// The install folder is kept as a local path: a Windows folder
// ("C:\Program Files\Viz 2.1 Odivuro Zazivoz") goes through the runtime's
// path mapper when it is set, a folder beginning with "/" is taken as local.
//
//   MUtility::SetAppInstallPath("C:\\App\\");
//   MUtility::AppInstallPath("Logs");  // Prefix()/drive_c/App/Logs
#pragma once

#include <string>
#include <string_view>

namespace toolbase::MUtility {

inline constexpr std::string_view kCompanyName = "Velquor";
inline constexpr std::string_view kUserRootKey = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo";
inline constexpr std::string_view kMachineRootKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";
inline constexpr std::string_view kBuildNumberTag = "null";
inline constexpr std::string_view kStandardInstall = "Standard Install";
inline constexpr std::string_view kEnterpriseServer = "Enterprise Server";

// Reading an empty type stores and answers "Standard Install".
std::string ProductType();
void ProductType(std::string_view value);
// ProductType is "Enterprise Server", letter case included.
bool IsEnterpriseServer();

std::string ProductFullName();
// Also the message library's ApplicationName; its failure reaches the caller
// after the value is stored.
void ProductFullName(std::string_view value);
std::string ProductName();
void ProductName(std::string_view value);
std::string ProductVersion();
// Also the message library's ApplicationVersion, as ProductFullName.
void ProductVersion(std::string_view value);
std::string ProductRelease();
void ProductRelease(std::string_view value);
std::string MainAppIconFile();
void MainAppIconFile(std::string_view value);
std::string HelpFileSubDir();
void HelpFileSubDir(std::string_view value);
bool IsRunMode();
void IsRunMode(bool value);

// The install folder without a trailing separator ("" until set); with a
// relative name, the folder, "/" and the name, "\" in the name read as "/"
// and no second separator when the name begins with one. With no folder set
// a relative name comes back rooted ("/AppGraphics/Splash.gif").
std::string AppInstallPath(std::string_view sRelativePath = {});

// One trailing "\" (or "/") is removed, then a Windows folder is mapped to
// its local path. Empty text raises 5; a folder the path mapper refuses
// raises its error (52, 75, 76). Either way the folder keeps its value.
void SetAppInstallPath(std::string_view sPath);
// The same install folder, set by the loader program.
void SetInstallPathQUDLoadSA(std::string_view sPath);

}  // namespace toolbase::MUtility
