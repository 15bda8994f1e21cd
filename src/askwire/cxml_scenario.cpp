/*
 * Stores gateway query texts in the database as numbered rows and has the server run them from
 * there. AddScenarioQuery writes the opening rows, the two query text methods each add a class
 * element, TerminateScenarioQuery writes the closing tag, and RunScenarioQuery then sends a
 * request that selects the rows in order. Add_Query_Text is given no query id, so a query must be
 * selected with SetQuery before its rows are added. All database calls share one procedure object,
 * and both class builders share one text buffer.
 */
#include "askwire/cxml_scenario.hpp"

#include "askwire/cxml_excludeddatamember.hpp"
#include "askwire/cxml_procedure.hpp"
#include "markupworks/gxmlproc.hpp"
#include "toolbase/cstring.hpp"

namespace askwire {

namespace {

// The text buffer grows by this much more than it needs.
constexpr int32_t kPadding = 10000;
// The longest row the server's query text holds.
constexpr int32_t kRowLength = 4000;

constexpr std::string_view kQueryRow = "<QUERY Type = \"GATEWAY\"> ";
constexpr std::string_view kSpecialMembersRow = "<SET_VALUE Name=\"GATEWAY.SpecialMembers\" Value=\"1\"/> ";
constexpr std::string_view kClosingRow = "</QUERY>";

// Used for the names given to New_Query and Copy_Query; the rows for Add_Query_Text go without
// these quotes.
std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

CXML_Scenario::CXML_Scenario()
    : procedure_(std::make_shared<CXML_Procedure>()), text_(std::make_shared<toolbase::CString>()) {
  text_->Padding(kPadding);
}

// Arguments are passed by position, with a value and a type but no name, so their order in the
// braces must be that of the database procedure's parameters.
runtime::Variant CXML_Scenario::Call(std::string_view procedure, std::initializer_list<Argument> arguments) {
  procedure_->Name(procedure);
  for (const Argument& argument : arguments) procedure_->AddArgument(argument.value, argument.type);
  return procedure_->Execute();
}

// The stored text stays an unclosed QUERY element until TerminateScenarioQuery is called with the
// returned id.
int32_t CXML_Scenario::AddScenarioQuery(std::string_view sName) {
  const int32_t id = runtime::CLng(Call("vq_query.New_Query", {{Quoted(sName), "string"}}));
  SetQuery(id);
  AddRow(kQueryRow);
  AddRow(kSpecialMembersRow);
  return id;
}

void CXML_Scenario::AddScenarioQueryText(int32_t iQueryId, std::string_view ClassName,
                                         const std::shared_ptr<toolbase::CString>& EntitiesWithUnlinkedParents,
                                         const std::shared_ptr<toolbase::CString>& UnlinkedParentEntities,
                                         const std::shared_ptr<toolbase::CString>& UnlinkedEntities,
                                         const std::shared_ptr<CXML_ExcludedDataMember>& ExcludedRootEntities,
                                         std::string_view DefaultNameExpression, std::string_view LabelExpression,
                                         std::string_view EntityOrderExpression, bool fHasName, bool fHasParent) {
  constexpr std::string_view kSource = "CXML_Scenario.AddScenarioQueryText";
  // Each of the four pointers is checked before the builder runs, so a null one raises before the
  // buffer is cleared or a row is written. The result is a reference to the shared buffer and
  // holds only until the next build, which is why it is stored at once.
  const auto& text = BuildClassQuery(
      ClassName, runtime::Deref(EntitiesWithUnlinkedParents, kSource), runtime::Deref(UnlinkedParentEntities, kSource),
      runtime::Deref(UnlinkedEntities, kSource), runtime::Deref(ExcludedRootEntities, kSource), DefaultNameExpression,
      LabelExpression, EntityOrderExpression, fHasName, fHasParent);
  AddQueryText(iQueryId, *text);
}

void CXML_Scenario::AddExpressScenarioQueryText(int32_t iQueryId, std::string_view ClassName,
                                                std::string_view FilterExpression,
                                                std::string_view DefaultNameExpression,
                                                std::string_view LabelExpression,
                                                std::string_view EntityOrderExpression, bool fHasName,
                                                bool fHasParent) {
  // The filter comes ready from the caller, so there are no entity lists to check here.
  const auto& text = BuildExpressClassQuery(ClassName, FilterExpression, DefaultNameExpression, LabelExpression,
                                            EntityOrderExpression, fHasName, fHasParent);
  AddQueryText(iQueryId, *text);
}

// Has to be the last write to a query: a class text added afterwards would stand behind the
// closing tag.
void CXML_Scenario::TerminateScenarioQuery(int32_t iQueryId) {
  SetQuery(iQueryId);
  AddRow(kClosingRow);
}

// Leaves the query open for new class texts. Of the two opening rows of AddScenarioQuery it writes
// back only the first.
void CXML_Scenario::ClearScenarioQuery(int32_t iQueryId) {
  Call("vq_query.Clear_Query", {{std::to_string(iQueryId), "integer"}});
  SetQuery(iQueryId);
  AddRow(kQueryRow);
}

int32_t CXML_Scenario::CopyScenarioQuery(int32_t iQueryId, std::string_view sName) {
  const int32_t id =
      runtime::CLng(Call("vq_query.Copy_Query", {{std::to_string(iQueryId), "integer"}, {Quoted(sName), "string"}}));
  // Selects the copy but adds no row to it.
  SetQuery(id);
  return id;
}

void CXML_Scenario::DeleteScenarioQuery(int32_t iQueryId) {
  Call("vq_query.Delete_Query", {{std::to_string(iQueryId), "integer"}});
}

std::string CXML_Scenario::RunScenarioQuery(int32_t iQueryId, std::string_view sRerun) {
  // The request holds no query text, only a select that fetches it. The order by query_row is
  // essential, because a class text may be split over rows at any byte and makes sense only when
  // they are joined in sequence.
  const std::string request = "<QUERY Type=\"DB\" RerunQuery=\"" + std::string(sRerun) + "\">" +
                              " <SQL Query=\"select query_text from vqq_query_text where query_id = " +
                              std::to_string(iQueryId) + " order by query_row\"/> </QUERY>";
  return markupworks::GXMLProc.RunQuerySync(request, false);
}

void CXML_Scenario::SetQuery(int32_t iQueryId) { Call("vq_query.Set_Query", {{std::to_string(iQueryId), "integer"}}); }

void CXML_Scenario::AddRow(std::string_view text) { Call("vq_query.Add_Query_Text", {{std::string(text), "string"}}); }

// The view stays valid throughout, since the database calls use the procedure object and leave the
// text buffer alone.
void CXML_Scenario::AddQueryText(int32_t iQueryId, const toolbase::CString& text) {
  SetQuery(iQueryId);
  const std::string_view bytes = text.View();
  // The last row is sent also when it is empty or exactly 4000 bytes long.
  size_t at = 0;
  // The loop runs while more than one row's worth is left, so the subtraction cannot go below
  // zero. 9000 bytes give rows of 4000, 4000 and 1000; exactly 4000 skip the loop and go out as
  // the single last row.
  for (; bytes.size() - at > static_cast<size_t>(kRowLength); at += kRowLength) AddRow(bytes.substr(at, kRowLength));
  AddRow(bytes.substr(at));
}

// Writes the part that both builders have in common. The caller must already have cleared the
// buffer and opened the CLASS element, and must close it afterwards.
void CXML_Scenario::AppendMembers(std::string_view DefaultNameExpression, std::string_view LabelExpression,
                                  std::string_view EntityOrderExpression, bool fHasName, bool fHasParent) {
  toolbase::CString& text = *text_;
  text.Append("<ID/> ");
  if (fHasParent) text.Append("<PARENT/> ");
  // The same order expression is used twice: here it sorts the objects, and below it is returned
  // as the member 'Order'.
  text.Append("<SORT Order='Ascending'><![CDATA[").Append(EntityOrderExpression).Append("]]></SORT> ");
  text.Append("<DATAMEMBER Name='DefaultName'><![CDATA[").Append(DefaultNameExpression).Append("]]></DATAMEMBER> ");
  // Without a name there is no label either, and LabelExpression is then ignored.
  if (fHasName) {
    text.Append("<DATAMEMBER Name='Name'/> ");
    text.Append("<DATAMEMBER Name='Label'><![CDATA[").Append(LabelExpression).Append("]]></DATAMEMBER> ");
  }
  text.Append("<DATAMEMBER Name='Order'><![CDATA[").Append(EntityOrderExpression).Append("]]></DATAMEMBER> ");
  text.Append("<DATAMEMBER Name='Active'/> ");
  text.Append("<DATAMEMBER Name='Placeholder'/> ");
}

const std::shared_ptr<toolbase::CString>& CXML_Scenario::BuildClassQuery(
    std::string_view ClassName, const toolbase::CString& EntitiesWithUnlinkedParents,
    const toolbase::CString& UnlinkedParentEntities, const toolbase::CString& UnlinkedEntities,
    const CXML_ExcludedDataMember& ExcludedRootEntities, std::string_view DefaultNameExpression,
    std::string_view LabelExpression, std::string_view EntityOrderExpression, bool fHasName, bool fHasParent) {
  toolbase::CString& text = *text_;
  // The buffer still holds the class text built before, which would otherwise be stored again in
  // front of this one.
  text.Clear();
  text.Append("<CLASS Name='").Append(ClassName).Append("'> ");

  // An empty list means that its condition is left out. A list is appended directly after "Id" or
  // "ParentId", so it must bring its own leading separator: ",3,5" gives "inGroup(Id,3,5)".
  const bool linked = EntitiesWithUnlinkedParents.Length() != 0;
  const bool unlinkedParents = UnlinkedParentEntities.Length() != 0;
  text.Append("<FILTER><![CDATA[");
  // The parentheses tie Active to the second half only, so an entity in the first list passes even
  // when it is inactive. With the first list alone Active is not asked for at all; in the other
  // two cases it is required.
  if (linked && unlinkedParents) {
    text.Append("inGroup(Id")
        .Append(EntitiesWithUnlinkedParents)
        .Append(") OR (!inGroup(ParentId")
        .Append(UnlinkedParentEntities)
        .Append(") AND Active)");
  } else if (linked) {
    text.Append("inGroup(Id").Append(EntitiesWithUnlinkedParents).Append(")");
  } else if (unlinkedParents) {
    text.Append("!inGroup(ParentId").Append(UnlinkedParentEntities).Append(") AND Active");
  } else {
    text.Append("Active");
  }
  text.Append("]]></FILTER> ");

  AppendMembers(DefaultNameExpression, LabelExpression, EntityOrderExpression, fHasName, fHasParent);

  // Inactive entities count as unlinked in either case; the list only adds further ones.
  text.Append("<DATAMEMBER Name='Unlinked'><![CDATA[");
  if (UnlinkedEntities.Length() != 0) {
    text.Append("inGroup(Id").Append(UnlinkedEntities).Append(") OR !Active");
  } else {
    text.Append("!Active");
  }
  text.Append("]]></DATAMEMBER> ");

  // Unlike the lists, this text is a complete expression and is inserted without inGroup around
  // it. When it is empty, "0" keeps the member from having an empty expression.
  const toolbase::CString& excluded = *ExcludedRootEntities.sExcludedEntities();
  text.Append("<DATAMEMBER Name='Excluded'><![CDATA[");
  if (excluded.Length() != 0) {
    text.Append(excluded);
  } else {
    text.Append("0");
  }
  text.Append("]]></DATAMEMBER> ");
  text.Append("</CLASS> ");
  return text_;
}

const std::shared_ptr<toolbase::CString>& CXML_Scenario::BuildExpressClassQuery(
    std::string_view ClassName, std::string_view FilterExpression, std::string_view DefaultNameExpression,
    std::string_view LabelExpression, std::string_view EntityOrderExpression, bool fHasName, bool fHasParent) {
  toolbase::CString& text = *text_;
  text.Clear();
  text.Append("<CLASS Name='").Append(ClassName).Append("'> ");
  // Nothing is added to the caller's filter, not even Active, so a caller that wants active
  // entities only has to say so in it.
  text.Append("<FILTER><![CDATA[").Append(FilterExpression).Append("]]></FILTER> ");
  AppendMembers(DefaultNameExpression, LabelExpression, EntityOrderExpression, fHasName, fHasParent);
  // Constants take the place of the expressions that BuildClassQuery derives from its lists, so
  // each object gets the same two values. Both members are still written, which gives the two
  // kinds of class text the same member names.
  text.Append("<DATAMEMBER Name='Unlinked'><![CDATA[1]]></DATAMEMBER> ");
  text.Append("<DATAMEMBER Name='Excluded'><![CDATA[0]]></DATAMEMBER> ");
  text.Append("</CLASS> ");
  return text_;
}

}  // namespace askwire
