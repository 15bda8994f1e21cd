// The arguments of an attribute-argument text, name=value pairs separated by
// ",": "Sheet=Summary,Title='Cells, by hour'". A value may be quoted with "'"
// so that it holds "," or "="; "''" stands for one "'" inside or outside
// quotes. Names and values are taken as they stand, blanks included.
//
//   toolbase::CAttributeArgs args;
//   if (!args.Initialize(text)) Complain();
//   std::string title = args.AttributeArg("title");   // "" when absent
//
// Names compare without regard to case; a name that is there already raises
// 457 (from Initialize too, which then stops with the arguments before it
// kept).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "toolbase/cnamed_values.hpp"

namespace toolbase {

class CAttributeArgs : public runtime::Object {
public:
  CAttributeArgs() : args_(std::make_shared<CNamedValues>()) {}

  // The value of the argument named sName; "" when there is none.
  std::string AttributeArg(std::string_view sName) const;

  // Adds the arguments of the text to those already held. False for a name
  // without "=", an empty name, a name holding "," or a quote left open; the
  // arguments read before the fault stay. True for the empty text.
  bool Initialize(std::string_view sAttributeArgsA);

  void AddArg(std::string_view sName, std::string_view sValue);

private:
  std::shared_ptr<CNamedValues> args_;
};

}  // namespace toolbase
