// The pace control information of one report worksheet: the block of
// layout and output values behind the report data, between two
// "_PACE_CONTROL_INFORMATION_" marker rows, one row name in the marker's
// column and its values to the right.
//
//   auto pci = std::make_shared<sheetplan::CTrafficPCI>();
//   pci->Init(sheet);                       // names the block once, reads it
//   auto ranges = pci->GetReportRangesByType(sheetplan::eSummary);
//   pci->ToFile(true);
//   pci->SaveData();                        // the 24 scalar rows back
//
// The first Init on a sheet gives the block sheet-level names (ControlStart
// and ControlEnd, hidden, and one per row but the entity table) and hides
// the block's rows; a later object on the sheet reads through those names
// without searching. Reading never changes a cell. Every property is plain
// storage; Init may run once per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "sheetplan/ccolumns.hpp"
#include "sheetplan/centitys.hpp"
#include "sheetplan/chide_fields.hpp"
#include "sheetplan/creport_ranges.hpp"
#include "sheetplan/csort_infos.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {

inline constexpr std::string_view kPaceControlMarker = "_PACE_CONTROL_INFORMATION_";

class CTrafficPCI : public runtime::Object {
public:
  CTrafficPCI();

  // False when the worksheet has no application. A block that cannot be
  // found raises "Unable to find Pace Control Information." with the
  // underlying number; screen updating and alerts are on again afterwards,
  // whatever happened.
  bool Init(const spreadsheet::WorksheetPtr& oWksht);

#define SHEETPLAN_PROPERTY(Type, Name, member) \
  void Name(Type value) { member = std::move(value); } \
  const Type& Name() const { return member; }

  SHEETPLAN_PROPERTY(int16_t, ReportType, reportType_)
  SHEETPLAN_PROPERTY(std::string, FileName, fileName_)
  SHEETPLAN_PROPERTY(std::string, Directory, directory_)
  SHEETPLAN_PROPERTY(bool, ToFile, toFile_)
  SHEETPLAN_PROPERTY(bool, ToPrinter, toPrinter_)
  SHEETPLAN_PROPERTY(bool, ToDisplay, toDisplay_)
  SHEETPLAN_PROPERTY(std::string, StyleSheet, styleSheet_)
  SHEETPLAN_PROPERTY(int16_t, ManRedRatio, manRedRatio_)
  SHEETPLAN_PROPERTY(int16_t, PagesWide, pagesWide_)
  SHEETPLAN_PROPERTY(int16_t, PagesTall, pagesTall_)
  SHEETPLAN_PROPERTY(std::string, Reduction, reduction_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CHideFields>, HideFields, hideFields_)
  SHEETPLAN_PROPERTY(std::string, ReportCompSummary, reportCompSummary_)
  SHEETPLAN_PROPERTY(std::string, ReportCompInd, reportCompInd_)
  SHEETPLAN_PROPERTY(std::string, SumGraphType, sumGraphType_)
  SHEETPLAN_PROPERTY(std::string, IndGraphType, indGraphType_)
  SHEETPLAN_PROPERTY(std::string, Orientation, orientation_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CEntitys>, Entitys, entitys_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, NHighColumns, nHighColumns_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, IndColLabels, indColLabels_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, SummColLabels, summColLabels_)
  SHEETPLAN_PROPERTY(int16_t, HighRank, highRank_)
  SHEETPLAN_PROPERTY(int16_t, LowRank, lowRank_)
  SHEETPLAN_PROPERTY(std::string, UserDefinedMacro, userDefinedMacro_)
  SHEETPLAN_PROPERTY(int16_t, SaveAsType, saveAsType_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CSortInfos>, IndSortInfo, indSortInfo_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CSortInfos>, SumSortInfo, sumSortInfo_)
  SHEETPLAN_PROPERTY(int16_t, NumNHighCols, numNHighCols_)
  SHEETPLAN_PROPERTY(int16_t, NumSumCols, numSumCols_)
  SHEETPLAN_PROPERTY(int16_t, NumIndCols, numIndCols_)
  SHEETPLAN_PROPERTY(int16_t, SplitColumns, splitColumns_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, AggregationTypes, aggregationTypes_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, WeightFactors, weightFactors_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, GenericHeading1, genericHeading1_)
  SHEETPLAN_PROPERTY(std::shared_ptr<CColumns>, GenericHeading2, genericHeading2_)
  SHEETPLAN_PROPERTY(int16_t, NumWgtFactors, numWgtFactors_)
  SHEETPLAN_PROPERTY(std::string, ReportKind, reportKind_)
  SHEETPLAN_PROPERTY(std::string, ReportName, reportName_)
  SHEETPLAN_PROPERTY(std::string, ServerName, serverName_)
  SHEETPLAN_PROPERTY(bool, EnterpriseLastReport, enterpriseLastReport_)
  SHEETPLAN_PROPERTY(std::string, TaskID, taskID_)
  SHEETPLAN_PROPERTY(std::string, ServerID, serverID_)
  SHEETPLAN_PROPERTY(std::string, ReportID, reportID_)
  SHEETPLAN_PROPERTY(std::string, GroupName, groupName_)
  SHEETPLAN_PROPERTY(bool, EnterpriseGroup, enterpriseGroup_)
  SHEETPLAN_PROPERTY(std::string, EnterpriseGroupby, enterpriseGroupby_)
#undef SHEETPLAN_PROPERTY

  const spreadsheet::ApplicationPtr& ExcelApp() const { return excelApp_; }
  const spreadsheet::WorkbookPtr& Workbook() const { return workbook_; }
  const spreadsheet::WorksheetPtr& Worksheet() const { return worksheet_; }

  // New ranges sharing those of the blocks of that type (all for eAll):
  // individual blocks in table order, then Summary, NHigh, Error, Missing.
  // Nothing when Entitys is nothing.
  std::shared_ptr<CReportRanges> GetReportRangesByType(ERptType RptType);
  // Copies of the blocks of that type with the column count of their kind;
  // eAll selects none. Nothing when Entitys is nothing.
  std::shared_ptr<CEntitys> GetReportsByType(ERptType RptType);
  // Writes the 24 scalar rows into their named cells: numbers, Booleans and
  // texts as such. Lists, NumWgtFactors and the block table stay.
  bool SaveData();

private:
  void AssignNames();
  void NameBlock();
  void GetPaceControlInfo();
  std::shared_ptr<CSortInfos> ReadSortInfos(std::string_view row);
  std::shared_ptr<CColumns> ReadColumnLabels(std::string_view row, int16_t count);
  void ReadEntities(ERptType type, std::string_view startName, std::string_view endName);
  // The named range's value (the sheet's own name first, then the book's).
  runtime::Variant Named(std::string_view name) const;

  int16_t reportType_ = 0;
  std::string fileName_;
  std::string directory_;
  bool toFile_ = false;
  bool toPrinter_ = false;
  bool toDisplay_ = false;
  std::string styleSheet_;
  int16_t manRedRatio_ = 0;
  int16_t pagesWide_ = 0;
  int16_t pagesTall_ = 0;
  std::string reduction_;
  std::shared_ptr<CHideFields> hideFields_;
  std::string reportCompSummary_;
  std::string reportCompInd_;
  std::string sumGraphType_;
  std::string indGraphType_;
  std::string orientation_;
  std::shared_ptr<CEntitys> entitys_;
  std::shared_ptr<CColumns> nHighColumns_;
  std::shared_ptr<CColumns> indColLabels_;
  std::shared_ptr<CColumns> summColLabels_;
  int16_t highRank_ = 0;
  int16_t lowRank_ = 0;
  std::string userDefinedMacro_;
  int16_t saveAsType_ = 0;
  std::shared_ptr<CSortInfos> indSortInfo_;
  std::shared_ptr<CSortInfos> sumSortInfo_;
  int16_t numNHighCols_ = 0;
  int16_t numSumCols_ = 0;
  int16_t numIndCols_ = 0;
  int16_t splitColumns_ = 0;
  std::shared_ptr<CColumns> aggregationTypes_;
  std::shared_ptr<CColumns> weightFactors_;
  std::shared_ptr<CColumns> genericHeading1_;
  std::shared_ptr<CColumns> genericHeading2_;
  int16_t numWgtFactors_ = 0;
  std::string reportKind_;
  std::string reportName_;
  std::string serverName_;
  bool enterpriseLastReport_ = false;
  std::string taskID_;
  std::string serverID_;
  std::string reportID_;
  std::string groupName_;
  bool enterpriseGroup_ = false;
  std::string enterpriseGroupby_;
  spreadsheet::ApplicationPtr excelApp_;
  spreadsheet::WorkbookPtr workbook_;
  spreadsheet::WorksheetPtr worksheet_;
};

// Registers "Sheetplan.CTrafficPCI" and "Sheetplan.CTrafficPCIs" in the
// runtime's class registry; programs call it once at start.
void RegisterClasses();

}  // namespace sheetplan
