/*
 * Collects report blocks under their names and, for a whole set given as parallel arrays, also
 * lays out their ranges on the worksheet. AddArray passes each row of the arrays to Add and builds
 * the ranges only when all blocks are in. Lookup and removal go by name or by position.
 */
#include "sheetplan/centitys.hpp"

#include "sheetplan/collection_item.hpp"
#include "sheetplan/error_source.hpp"

namespace sheetplan {

namespace {
constexpr std::string_view kClass = "CEntitys";
}

std::shared_ptr<CEntity> CEntitys::Item(const runtime::Variant& vntIndexKey) const {
  return ItemOf(items_, vntIndexKey);
}

std::shared_ptr<CEntity> CEntitys::Add(std::string_view ReportName, int32_t TitleBeginRow, int32_t DataBeginRow,
                                       int32_t DataEndRow, int32_t SummaryTitleRow, int32_t BeginDataTitleRow,
                                       int32_t EndDataTitleRow, int32_t HighlightRow, ERptType ReportType,
                                       int16_t NumColLabels, const spreadsheet::WorksheetPtr& WorksheetA) {
  return WithSource(kClass, "Add", [&] {
    auto entity = std::make_shared<CEntity>();
    entity->ReportName(ReportName);
    entity->TitleBeginRow(TitleBeginRow);
    entity->DataBeginRow(DataBeginRow);
    entity->DataEndRow(DataEndRow);
    entity->SummaryTitleRow(SummaryTitleRow);
    entity->BeginDataTitleRow(BeginDataTitleRow);
    entity->EndDataTitleRow(EndDataTitleRow);
    entity->HighlightRow(HighlightRow);
    entity->ReportType(ReportType);
    // This also gives the entity's held range its worksheet, which ReportRange needs later.
    entity->Worksheet(WorksheetA);
    entity->NumColLabels(NumColLabels);
    items_.Add(entity, ReportName);
    return entity;
  });
}

void CEntitys::AddArray(runtime::VariantArray& ReportName, const runtime::VariantArray& lngTitleBeginRow,
                        const runtime::VariantArray& lngDataBeginRow, const runtime::VariantArray& lngDataEndRow,
                        const runtime::VariantArray& lngSummaryTitleRow,
                        const runtime::VariantArray& lngBeginDataTitleRow,
                        const runtime::VariantArray& lngEndDataTitleRow, const runtime::VariantArray& lngHighlightRow,
                        ERptType ReportType, int16_t NumColLabels, const spreadsheet::WorksheetPtr& WorksheetA) {
  WithSource(kClass, "AddArray", [&] {
    // ReportName alone sets the count, from element 1 on; the other arrays must reach as far.
    for (int32_t i = 1; i <= ReportName.UBound(1); ++i) {
      Add(runtime::CStr(ReportName.At(i)), runtime::CLng(lngTitleBeginRow.At(i)), runtime::CLng(lngDataBeginRow.At(i)),
          runtime::CLng(lngDataEndRow.At(i)), runtime::CLng(lngSummaryTitleRow.At(i)),
          runtime::CLng(lngBeginDataTitleRow.At(i)), runtime::CLng(lngEndDataTitleRow.At(i)),
          runtime::CLng(lngHighlightRow.At(i)), ReportType, NumColLabels, WorksheetA);
    }
    // The loop covers the whole collection, so blocks from earlier calls are also laid out anew
    // with this label count and worksheet.
    for (const std::shared_ptr<CEntity>& entity : items_) {
      entity->ReportRange();
      entity->GetReportRange(NumColLabels, WorksheetA);
    }
    // The caller's name array is emptied only once everything has succeeded; if a step raises, it
    // stays filled, and blocks already added remain.
    ReportName = runtime::VariantArray();
  });
}

void CEntitys::Delete(const runtime::Variant& Index) {
  // The type decides, not the content: the string "2" is a key, the number 2 a position.
  if (Index.Type() == runtime::vbString) {
    items_.Delete(runtime::CStr(Index));
    return;
  }
  items_.Delete(runtime::CLng(Index));
}

std::vector<std::shared_ptr<CEntity>> CEntitys::NewEnum() const { return ItemsOf(items_); }

}  // namespace sheetplan
