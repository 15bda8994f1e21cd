// A list view row for tests: a key, a text per column ordinal, lists of
// values for list columns, and an order by the text of the asked column.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolbase/ilvitem_object.hpp"

namespace toolbase::testing {

class TestRow : public ILVItemObject {
public:
  TestRow(std::string key, std::map<int32_t, std::string> values,
          std::map<int32_t, std::vector<std::string>> lists = {})
      : key_(std::move(key)), values_(std::move(values)), lists_(std::move(lists)) {}

  std::string Key() override { return key_; }
  std::string Value(int32_t ord) override {
    const auto found = values_.find(ord);
    return found == values_.end() ? std::string() : found->second;
  }
  std::string ValueList(int32_t ord, std::string_view sLstSeparator) override {
    std::string joined;
    const auto found = lists_.find(ord);
    if (found == lists_.end()) return joined;
    for (const auto& value : found->second) {
      if (!joined.empty()) joined += sLstSeparator;
      joined += value;
    }
    return joined;
  }
  int32_t Compare(int32_t ord, const std::shared_ptr<ILVItemObject>& lviObj) override {
    ++compares[ord];
    const int c = Value(ord).compare(lviObj->Value(ord));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }

  // How often this row was asked to compare on each ordinal.
  std::map<int32_t, int32_t> compares;

private:
  std::string key_;
  std::map<int32_t, std::string> values_;
  std::map<int32_t, std::vector<std::string>> lists_;
};

inline std::shared_ptr<TestRow> Row(std::string key, std::map<int32_t, std::string> values,
                                    std::map<int32_t, std::vector<std::string>> lists = {}) {
  return std::make_shared<TestRow>(std::move(key), std::move(values), std::move(lists));
}

}  // namespace toolbase::testing
