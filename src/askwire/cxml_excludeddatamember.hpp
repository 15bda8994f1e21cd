// CXML_ExcludedDataMember: the gateway expression that marks entities as
// excluded by their own id or by the id of a parent, grandparent and so on;
// CXML_Scenario writes it into a class query's Excluded member.
//
//   auto excluded = std::make_shared<CXML_ExcludedDataMember>();
//   excluded->Initialize(cellIds);      // ",12,13": inGroup(Id,12,13)
//   excluded->AddParent(siteIds);       // OR inGroup(ParentId,...)
//   excluded->AddParent(regionIds);     // OR inGroup(ParentId.ParentId,...)
//
// Each list is a run of ids, each preceded by a comma, inserted unchanged; an
// empty list skips its level. A list that is Nothing raises 91.
#pragma once

#include <memory>

#include "runtime/object.hpp"

namespace toolbase {
class CString;
}

namespace askwire {

class CXML_ExcludedDataMember : public runtime::Object {
public:
  CXML_ExcludedDataMember();

  // Starts the expression with the ids of the class's own level.
  void Initialize(const std::shared_ptr<toolbase::CString>& sEntityIds);
  // Adds the ids of the next parent level (nearest first).
  void AddParent(const std::shared_ptr<toolbase::CString>& sEntityIds);
  // The expression buffer itself: what a caller appends to it shows in later
  // class queries.
  const std::shared_ptr<toolbase::CString>& sExcludedEntities() const noexcept { return expression_; }

private:
  std::shared_ptr<toolbase::CString> expression_;
  std::shared_ptr<toolbase::CString> parentPath_;  // the member path of the next parent level
};

}  // namespace askwire
