// The CoolBar of a main window on Qt: its bands are the window's tool bars
// at the top, each found by its object name (the band's key). The bands are
// kept and reached by calls by name as the in-memory CoolBar's are (Bands
// with Count, Clear, Add and Item; each band's Key, Visible, NewRow, Width,
// Position); after every call on Bands the window's top tool bars are laid
// out in band order, a band with NewRow starting a new row of tool bars, each
// shown as its band's Visible says. A band whose key names no tool bar of the
// window is kept but shows nothing.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <QPointer>

#include "runtime/cool_bar.hpp"

class QMainWindow;

namespace runtime_qt {

class QtCoolBands : public runtime::ui::InMemoryCoolBands {
public:
  explicit QtCoolBands(QMainWindow* window) : window_(window) {}
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;
  // Lays the window's tool bars out as the bands say.
  void Apply() const;

private:
  QPointer<QMainWindow> window_;
};

class QtCoolBar : public runtime::Object {
public:
  // The window's top tool bars become bands, in their order on the window.
  explicit QtCoolBar(QMainWindow* window);
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;
  const std::shared_ptr<QtCoolBands>& Bands() const { return bands_; }

private:
  std::shared_ptr<QtCoolBands> bands_;
};

}  // namespace runtime_qt
