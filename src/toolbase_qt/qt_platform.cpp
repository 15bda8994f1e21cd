#include "toolbase_qt/qt_platform.hpp"

#include "toolbase_qt/qt_form_windows.hpp"

namespace toolbase_qt {

QtToolbasePlatform::QtToolbasePlatform()
    : runtime_(runtime_qt::InstallQtPlatform()),
      previousForms_(toolbase::SetFormWindows(std::make_unique<QtFormWindows>())) {}

QtToolbasePlatform::~QtToolbasePlatform() { toolbase::SetFormWindows(std::move(previousForms_)); }

std::unique_ptr<QtToolbasePlatform> InstallQtPlatform() { return std::make_unique<QtToolbasePlatform>(); }

}  // namespace toolbase_qt
