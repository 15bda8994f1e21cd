// The Qt platform of a program that uses Toolbase: runtime_qt's (presenter,
// window system, loops) and the form windows that draw Toolbase's splash form
// and about box, and the header sort arrows GListViewUtil sets. With it,
// ShowSplash, HideSplash and ShowHelpAbout open and close real windows.
//
//   QApplication application(argc, argv);
//   auto platform = toolbase_qt::InstallQtPlatform();
#pragma once

#include <memory>

#include "runtime_qt/qt_platform.hpp"
#include "toolbase/form_windows.hpp"

namespace toolbase_qt {

class QtToolbasePlatform {
public:
  QtToolbasePlatform();
  ~QtToolbasePlatform();
  QtToolbasePlatform(const QtToolbasePlatform&) = delete;
  QtToolbasePlatform& operator=(const QtToolbasePlatform&) = delete;

private:
  std::unique_ptr<runtime_qt::QtPlatform> runtime_;
  std::unique_ptr<toolbase::FormWindows> previousForms_;
};

// Error 5 as runtime_qt::InstallQtPlatform.
std::unique_ptr<QtToolbasePlatform> InstallQtPlatform();

}  // namespace toolbase_qt
