/*
 * Wraps a transaction command in a request, checks the answer, and then moves the count held by
 * GXMLProc. Begin adds one, commit and rollback each take one off, and the count changes only once
 * TransCommand has returned without an error.
 */
#include "askwire/mxml_util_transactions.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "askwire/mxml_util_answers.hpp"
#include "markupworks/gxmlproc.hpp"
#include "runtime/com_error.hpp"
#include "runtime/xml.hpp"

namespace askwire::MXML_Util {

namespace {

// The sum is formed in 32 bits so that leaving the 16-bit range can be seen before the cast: 32767
// plus 1 raises overflow instead of wrapping to -32768.
void ChangeTransCount(int32_t delta) {
  const int32_t count = markupworks::GXMLProc.TransCount() + delta;
  if (count > std::numeric_limits<int16_t>::max() || count < std::numeric_limits<int16_t>::min()) {
    runtime::RaisePlatformError(runtime::errOverflow, std::string(kLibraryName));
  }
  markupworks::GXMLProc.TransCount(static_cast<int16_t>(count));
}

}  // namespace

void TransCommand(std::string_view sCmd) {
  const std::string request =
      std::string("<QUERY Type=\"DB\">") + " <TRANSACTION Action=" + "\"" + std::string(sCmd) + "\"" + "/>" + " </QUERY>";
  const std::string answer = markupworks::GXMLProc.RunQuerySync(request, false);
  runtime::xml::Document document;
  if (!document.loadXML(answer)) RaiseError(xmlqParseFailed, "XML Parser could not load document", "");
  ValidateServerResponse(document);
}

void BeginTransaction() {
  TransCommand("begin");
  ChangeTransCount(1);
}

void CommitTransaction() {
  TransCommand("commit");
  ChangeTransCount(-1);
}

void RollbackTransaction() {
  TransCommand("rollback");
  ChangeTransCount(-1);
}

}  // namespace askwire::MXML_Util
