// The worksheet functions the report code calls, over ranges, arrays and
// plain values.
//
// In ranges and arrays only numbers count (dates too): texts (numeric texts
// too), Booleans and empty cells are skipped; an error value raises 1004.
// Plain arguments count when they are numbers, Booleans (1 and 0) or numeric
// text; other text raises 1004. Sum, Min and Max of no number give 0;
// Average and StDevP (divisor n) of no number raise 1004. Round rounds the
// number's 15-significant-digit decimal form half away from zero, so
// Round(1.005, 2) is 1.01 and Round(-2.5, 0) is -3.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

class WorksheetFunction : public runtime::Object {
public:
  double Sum(const std::vector<runtime::Variant>& args) const;
  double Average(const std::vector<runtime::Variant>& args) const;
  double Min(const std::vector<runtime::Variant>& args) const;
  double Max(const std::vector<runtime::Variant>& args) const;
  double StDevP(const std::vector<runtime::Variant>& args) const;
  double Round(double number, int32_t digits) const;

  template <class... A>
  double Sum(const A&... args) const {
    return Sum(std::vector<runtime::Variant>{runtime::Variant(args)...});
  }
  template <class... A>
  double Average(const A&... args) const {
    return Average(std::vector<runtime::Variant>{runtime::Variant(args)...});
  }
  template <class... A>
  double Min(const A&... args) const {
    return Min(std::vector<runtime::Variant>{runtime::Variant(args)...});
  }
  template <class... A>
  double Max(const A&... args) const {
    return Max(std::vector<runtime::Variant>{runtime::Variant(args)...});
  }
  template <class... A>
  double StDevP(const A&... args) const {
    return StDevP(std::vector<runtime::Variant>{runtime::Variant(args)...});
  }
};

}  // namespace spreadsheet
