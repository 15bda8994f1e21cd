/*
 * Wraps CDBString in single calls that create, update or load a stored text, and looks up the size
 * of its chunks. Each shortcut gets a new object from NewDBString, already set to its row mode and
 * delimiter, then gives it a text or an id and runs one operation. Only the chunk size outlives a
 * call.
 */
#include "storekit/mdbstring.hpp"

#include "storekit/cdbstring.hpp"
#include "storekit/mdbutil_existence.hpp"
#include "toolbase/cstring.hpp"

namespace storekit::MDBString {

int32_t ChunkSize() {
  // One value per thread needs no lock; once not 0, it stays for the thread's life.
  thread_local int32_t chunkSize = 0;
  if (chunkSize == 0) chunkSize = MDBUtil::DBColumnLength("PM_StringTable", "StringData");
  return chunkSize;
}

namespace {

std::shared_ptr<CDBString> NewDBString(bool fUseRowAsLine, std::string_view sRowDelimiter) {
  auto text = std::make_shared<CDBString>();
  text->UseRowAsLine(fUseRowAsLine);
  text->RowDelimiter(sRowDelimiter);
  return text;
}

}  // namespace

// Only fills the object; neither Create nor Save is called here, so storing is left to the caller.
std::shared_ptr<CDBString> DBString(const std::shared_ptr<toolbase::CString>& sText, int32_t ord,
                                    bool fUseRowAsLine, std::string_view sRowDelimiter) {
  auto text = NewDBString(fUseRowAsLine, sRowDelimiter);
  text->TextString(sText);
  text->Id(ord);
  return text;
}

int32_t CreateDBString(std::string_view sText, bool fUseRowAsLine, std::string_view sRowDelimiter) {
  const auto text = NewDBString(fUseRowAsLine, sRowDelimiter);
  text->Text(sText);
  text->Create();
  // Read after Create, not before, so that the caller gets the id the object holds once it is
  // stored.
  return text->Id();
}

void UpdateDBString(int32_t ordString, std::string_view sText, bool fUseRowAsLine, std::string_view sRowDelimiter) {
  const auto text = NewDBString(fUseRowAsLine, sRowDelimiter);
  text->Text(sText);
  text->Save(ordString);
}

std::shared_ptr<toolbase::CString> LoadDBString(int32_t ordString, bool fUseRowAsLine,
                                                std::string_view sRowDelimiter) {
  const auto text = NewDBString(fUseRowAsLine, sRowDelimiter);
  text->Load(ordString);
  return text->TextString();
}

}  // namespace storekit::MDBString
