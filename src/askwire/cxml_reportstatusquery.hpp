// CXML_ReportStatusQuery: the status rows of report tasks or jobs, read
// through the data server's status gateway instead of SQL and offered with
// CXML_Query's navigation. Given an earlier answer (such as the ResponseXml
// kept from the last call), Execute reports an unchanged dataset instead of
// loading it again.
//
//   CXML_ReportStatusQuery status;
//   status.Execute("REPORT_STATUS_V", "STATUS_WORD = 'Done'");          // False: loaded
//   for (; !status.EOF_(); status.MoveNext()) Show(status.Fields()->Item("TASK_ID")->Value());
//   const std::string kept = status.ResponseXml();
//   if (status.Execute("REPORT_STATUS_V", "STATUS_WORD = 'Done'", kept)) ...  // True: unchanged
//
// The report types are "REPORT_STATUS_V" (tasks, sorted by TASK_ID) and
// "REPORT_GROUP_STATUS_V" (jobs, sorted by JOB_ID), exactly; the filter is
// the server's expression, sent unchecked in a CDATA section.
//
// Nothing is caught or logged. Every failure of Execute (28013 for another
// report type, before anything is sent; transport failures; the 28013s of
// RemoveResponseXML when a comparison text is given; the loader's errors for
// an answer without a dataset, a server error answer included) reaches the
// caller with its number and description and the source
// "CXML_ReportStatusQuery.Execute". The recordset members pass the query's
// errors on unchanged and raise 91 before the first Execute that loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace runtime::xml {
class Document;
}

namespace askwire {

namespace testing {
struct CXML_ReportStatusQueryAccess;
}

class CXML_Query;
class Fields;

class CXML_ReportStatusQuery : public runtime::Object {
public:
  // True: the answer's dataset equals that of sCompareXML, and the rows, the
  // current row, the Filter and ResponseXml stay as they were. False: the
  // answer is loaded into a new query object (the current row at the first
  // row) and kept as ResponseXml.
  bool Execute(std::string_view sReportType, std::string_view sFilter, std::string_view sCompareXML = {});
  // The text from "<DATASET" (found ignoring ASCII letter case) up to the
  // last "</". 28013 when the text does not begin with "<response " (any
  // case, the blank included), has no dataset or no end tag.
  std::string RemoveResponseXML(std::string_view sData) const;
  // The whole answer of the last Execute that loaded; empty before.
  const std::string& ResponseXml() const noexcept { return responseXml_; }

  bool IsOpen() const;
  int32_t RowCount() const;
  bool BOF() const;
  bool EOF_() const;
  const std::shared_ptr<askwire::Fields>& Fields() const;
  int32_t FieldCount() const;
  std::string Filter() const;
  void Filter(std::string_view criteria);
  void MoveNext();
  void MovePrevious();
  void MoveFirst();
  void MoveLast();
  void CloseRecset();

private:
  friend struct testing::CXML_ReportStatusQueryAccess;

  // The request document; 28013 for a report type it does not know.
  static std::shared_ptr<runtime::xml::Document> BuildXML(std::string_view sReportType, std::string_view sFilter);
  // Compares the answer with sCompareXML, or loads it through `document`.
  bool TakeAnswer(const std::string& answer, std::string_view sCompareXML,
                  const std::shared_ptr<runtime::xml::Document>& document);
  // The query object; 91 with `member` before one was loaded.
  CXML_Query& Loaded(std::string_view member) const;

  std::shared_ptr<CXML_Query> query_;
  std::string responseXml_;
};

}  // namespace askwire
