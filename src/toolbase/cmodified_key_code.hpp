// A key code with its Shift, Ctrl and Alt modifiers, named for menus and
// tips ("Shift+Ctrl+A", "Alt+F1") and keyed for lookups ("65:3").
//
//   auto key = std::make_shared<toolbase::CModifiedKeyCode>();
//   key->Initialize(46, toolbase::kModifierCtrl);   // key->ToString() == "Ctrl+Del"
//
// Mask bits other than the three modifiers are kept but ignored. Nothing
// raises.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/object.hpp"

namespace toolbase {

inline constexpr int32_t kModifierShift = 1;
inline constexpr int32_t kModifierCtrl = 2;
inline constexpr int32_t kModifierAlt = 4;

class CModifiedKeyCode : public runtime::Object {
public:
  void Initialize(int32_t iKeyCodeA, int32_t iModifierMaskA = 0) {
    keyCode_ = iKeyCodeA;
    modifierMask_ = iModifierMaskA;
  }

  // A virtual-key code.
  int32_t KeyCode() const noexcept { return keyCode_; }
  void KeyCode(int32_t value) noexcept { keyCode_ = value; }
  int32_t ModifierMask() const noexcept { return modifierMask_; }
  void ModifierMask(int32_t value) noexcept { modifierMask_ = value; }

  // The key code and the mask in decimal, joined by ":".
  std::string Key() const;
  // "Shift+", "Ctrl+" and "Alt+" as the mask has them, then the key's name:
  // "Ins", "Del", the letters A to Z, "F1" to "F12", else the decimal code.
  std::string ToString() const;

private:
  int32_t keyCode_ = 0;
  int32_t modifierMask_ = 0;
};

}  // namespace toolbase
