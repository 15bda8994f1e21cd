// One entry of a navigation history: the key of what was visited and the
// label shown for it. Only the history makes entries.
#pragma once

#include <string>
#include <string_view>

namespace toolbase {

class CHistoryItem {
public:
  const std::string& Key() const { return key_; }
  const std::string& Label() const { return label_; }

private:
  friend class CHistory;
  CHistoryItem(std::string_view sKey, std::string_view sLabel) : key_(sKey), label_(sLabel) {}

  std::string key_;
  std::string label_;
};

}  // namespace toolbase
