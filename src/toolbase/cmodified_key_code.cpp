/*
 * Builds two texts from a key code and its modifier mask: a decimal lookup key, and a readable
 * name made of the modifiers in fixed order and the key's own name.
 */
#include "toolbase/cmodified_key_code.hpp"

namespace toolbase {
namespace {

constexpr int32_t kKeyInsert = 45;
constexpr int32_t kKeyDelete = 46;
constexpr int32_t kKeyA = 65;
constexpr int32_t kKeyZ = 90;
constexpr int32_t kKeyF1 = 112;
constexpr int32_t kKeyF12 = 123;

std::string KeyName(int32_t keyCode) {
  if (keyCode == kKeyInsert) return "Ins";
  if (keyCode == kKeyDelete) return "Del";
  // The virtual-key codes of the letters equal their ASCII capitals, so 65 becomes "A" by a plain
  // cast.
  if (keyCode >= kKeyA && keyCode <= kKeyZ) return std::string(1, static_cast<char>(keyCode));
  // 112 gives 112 - 112 + 1 = 1, hence "F1".
  if (keyCode >= kKeyF1 && keyCode <= kKeyF12) return "F" + std::to_string(keyCode - kKeyF1 + 1);
  return std::to_string(keyCode);
}

}  // namespace

std::string CModifiedKeyCode::Key() const { return std::to_string(keyCode_) + ":" + std::to_string(modifierMask_); }

std::string CModifiedKeyCode::ToString() const {
  std::string text;
  if (modifierMask_ & kModifierShift) text += "Shift+";
  if (modifierMask_ & kModifierCtrl) text += "Ctrl+";
  if (modifierMask_ & kModifierAlt) text += "Alt+";
  return text + KeyName(keyCode_);
}

}  // namespace toolbase
