// CXML_Scenario: a gateway request stored on the data server as numbered
// rows of text (the package vq_query) and run there on demand. Each class
// query is generated here, cut into rows of at most 4000 bytes and handed to
// the server row by row; running it asks the server to run the joined rows
// as a request and returns the answer text.
//
//   CXML_Scenario scenario;
//   const int32_t id = scenario.AddScenarioQuery("Busy cells");
//   scenario.AddExpressScenarioQueryText(id, "CELL", "Active", "Name", "Label", "Name", true, true);
//   scenario.TerminateScenarioQuery(id);
//   std::string answer = scenario.RunScenarioQuery(id);
//
// Names and expressions go in as they are, unescaped (names between single
// quotes, expressions in CDATA sections): client programs are responsible
// for their texts. Rows are cut by bytes; a row may end inside a character,
// and the rows join back to the same bytes.
//
// Nothing is caught or logged: failures of the procedure calls (transport,
// 28001, 28004 with GXML_Query.XMLError), of the run and of the text buffer
// reach the caller unchanged. A returned id that is Null or no number raises
// the conversion's error (94, 13, 6) before any row is written; a failure
// while rows are written leaves the rows before it. A list or excluded
// member that is Nothing raises 91 before anything is sent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {
class CString;
}

namespace askwire {

namespace testing {
struct CXML_ScenarioAccess;
}

class CXML_ExcludedDataMember;
class CXML_Procedure;

class CXML_Scenario : public runtime::Object {
public:
  CXML_Scenario();

  // A new stored query named sName with its two opening rows; its id.
  int32_t AddScenarioQuery(std::string_view sName);
  // Each id list is a run of ids each preceded by a comma (",5,7"); an empty
  // one is absent.
  void AddScenarioQueryText(int32_t iQueryId, std::string_view ClassName,
                            const std::shared_ptr<toolbase::CString>& EntitiesWithUnlinkedParents,
                            const std::shared_ptr<toolbase::CString>& UnlinkedParentEntities,
                            const std::shared_ptr<toolbase::CString>& UnlinkedEntities,
                            const std::shared_ptr<CXML_ExcludedDataMember>& ExcludedRootEntities,
                            std::string_view DefaultNameExpression, std::string_view LabelExpression,
                            std::string_view EntityOrderExpression, bool fHasName, bool fHasParent);
  // The same with the caller's filter (written also when empty).
  void AddExpressScenarioQueryText(int32_t iQueryId, std::string_view ClassName, std::string_view FilterExpression,
                                   std::string_view DefaultNameExpression, std::string_view LabelExpression,
                                   std::string_view EntityOrderExpression, bool fHasName, bool fHasParent);
  // Appends the closing row "</QUERY>".
  void TerminateScenarioQuery(int32_t iQueryId);
  // Empties the stored query and writes its first row again (the SET_VALUE
  // row of AddScenarioQuery is not written again).
  void ClearScenarioQuery(int32_t iQueryId);
  // The copy's id.
  int32_t CopyScenarioQuery(int32_t iQueryId, std::string_view sName);
  void DeleteScenarioQuery(int32_t iQueryId);
  // The server's answer text, neither parsed nor checked.
  std::string RunScenarioQuery(int32_t iQueryId, std::string_view sRerun = "yes");

private:
  friend struct testing::CXML_ScenarioAccess;

  const std::shared_ptr<toolbase::CString>& BuildClassQuery(
      std::string_view ClassName, const toolbase::CString& EntitiesWithUnlinkedParents,
      const toolbase::CString& UnlinkedParentEntities, const toolbase::CString& UnlinkedEntities,
      const CXML_ExcludedDataMember& ExcludedRootEntities, std::string_view DefaultNameExpression,
      std::string_view LabelExpression, std::string_view EntityOrderExpression, bool fHasName, bool fHasParent);
  const std::shared_ptr<toolbase::CString>& BuildExpressClassQuery(std::string_view ClassName,
                                                                   std::string_view FilterExpression,
                                                                   std::string_view DefaultNameExpression,
                                                                   std::string_view LabelExpression,
                                                                   std::string_view EntityOrderExpression,
                                                                   bool fHasName, bool fHasParent);
  // Steps 3 to 10 of a class query, the same in both forms.
  void AppendMembers(std::string_view DefaultNameExpression, std::string_view LabelExpression,
                     std::string_view EntityOrderExpression, bool fHasName, bool fHasParent);
  // Stores the text as rows of at most 4000 bytes.
  void AddQueryText(int32_t iQueryId, const toolbase::CString& text);
  void SetQuery(int32_t iQueryId);
  void AddRow(std::string_view text);

  struct Argument {
    std::string value;
    std::string_view type;
  };
  // One call of a package procedure, its arguments unnamed and not Null;
  // what Execute returns.
  runtime::Variant Call(std::string_view procedure, std::initializer_list<Argument> arguments);

  std::shared_ptr<CXML_Procedure> procedure_;
  std::shared_ptr<toolbase::CString> text_;
};

}  // namespace askwire
