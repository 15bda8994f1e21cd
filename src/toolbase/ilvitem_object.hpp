// One row of a list view as the column model and the text tables see it: a
// key, a display text per column ordinal, a joined value list for list
// columns, and an order against another row. Row classes (the connection
// profile, say) derive from it and override what they have; the members
// here answer empty text, 0 or nothing, so the class can stand as a row
// without values.
//
// Column ordinals are multiples of 256 whose low eight bits may carry an
// argument of the column (see GUtility.LVItemPropertyArgument).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace toolbase {

class ILVItemObject {
public:
  virtual ~ILVItemObject() = default;

  // The row's unique key.
  virtual std::string Key() { return {}; }
  // The row's text for column ordinal ord; "" for an ordinal it does not know.
  virtual std::string Value(int32_t /*ord*/) { return {}; }
  // The values of a list column, joined with sLstSeparator.
  virtual std::string ValueList(int32_t /*ord*/, std::string_view /*sLstSeparator*/) { return {}; }
  // Below 0, 0 or above 0 as this row orders before, with or after lviObj on
  // column ord; 0 for an ordinal it does not know.
  virtual int32_t Compare(int32_t /*ord*/, const std::shared_ptr<ILVItemObject>& /*lviObj*/) { return 0; }
};

}  // namespace toolbase
