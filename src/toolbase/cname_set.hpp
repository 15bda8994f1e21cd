// A set of names read from one delimited text ("a,b,c"), for asking whether a
// name is one of them.
//
//   CNameSet sheets;
//   sheets.Initialize("Summary;Cells", ";");
//   sheets.IsMember("Cells");   // True; "cells" is not a member
//
// Names are held in a keyed collection whose keys ignore letter case, so two
// names that differ only in case cannot both be held (Initialize raises 457),
// yet IsMember asks for the name exactly as it was given.
#pragma once

#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"

namespace toolbase {

class CNameSet : public runtime::Object {
public:
  // Starts a new, empty set and adds every non-empty piece of sNames between
  // the delimiters, in order. A name present in another letter case raises
  // the collection's duplicate-key error 457; the names before it stay.
  void Initialize(std::string_view sNames, std::string_view sNameDelimiter = ",");
  // True when sName, letter case included, is in the set.
  bool IsMember(std::string_view sName) const;

private:
  runtime::KeyedCollection<std::string> names_;
};

}  // namespace toolbase
