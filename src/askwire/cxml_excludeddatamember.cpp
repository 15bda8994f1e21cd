/*
 * Builds one OR expression level by level, with a member path that grows by one ParentId at each
 * AddParent. Initialize resets both buffers in place, so it has to come before the parents, and
 * holders of the expression buffer see the new text.
 */
#include "askwire/cxml_excludeddatamember.hpp"

#include "toolbase/cstring.hpp"

namespace askwire {

CXML_ExcludedDataMember::CXML_ExcludedDataMember()
    : expression_(std::make_shared<toolbase::CString>()), parentPath_(std::make_shared<toolbase::CString>()) {}

void CXML_ExcludedDataMember::Initialize(const std::shared_ptr<toolbase::CString>& sEntityIds) {
  const toolbase::CString& ids = runtime::Deref(sEntityIds, "CXML_ExcludedDataMember.Initialize");
  expression_->Clear();
  if (ids.Length() != 0) expression_->Append("inGroup(Id").Append(ids).Append(")");
  parentPath_->Value("ParentId");
}

void CXML_ExcludedDataMember::AddParent(const std::shared_ptr<toolbase::CString>& sEntityIds) {
  const toolbase::CString& ids = runtime::Deref(sEntityIds, "CXML_ExcludedDataMember.AddParent");
  if (ids.Length() != 0) {
    // If the lists before it were empty, the first term gets no OR.
    if (expression_->Length() != 0) expression_->Append(" OR ");
    expression_->Append("inGroup(").Append(*parentPath_).Append(ids).Append(")");
  }
  // An empty level is skipped, yet the next level is one further up.
  parentPath_->Append(".ParentId");
}

}  // namespace askwire
