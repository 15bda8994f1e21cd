// CErrorObject: a snapshot of one failure, with the details of the data
// server's error answer when the failure was one, its classification, and the
// multi-line text the suite shows in boxes and logs (fixed user texts for
// lost or refused connections).
//
//   try {
//     query->Query(sql);
//   } catch (const runtime::ComError& e) {
//     CErrorObject error(e);
//     if (error.DBErrorType() == dbeUniqueConstraintViolated) ...
//     GMsgHandler.LogError(error.Text());
//   }
//
// The thread's shared one is GDBUtil.DBUtilErrorObject() (see
// mdbutil_errors.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace storekit {

enum EDBErrorType : int32_t {
  dbeNone = 0,
  dbeUnknown = 1,
  dbeUniqueConstraintViolated = 2,
  dbeIntegrityConstraintViolated_ParentKeyNotFound = 3,
  dbeIntegrityConstraintViolated_ChildRecordFound = 4,
};

class CErrorObject : public runtime::Object {
public:
  // Captures the error being handled, if any (see Reset()).
  CErrorObject() { Reset(); }
  explicit CErrorObject(const runtime::ComError& error) { Reset(error); }

  // Every number 0, every text empty, dbeNone.
  void Clear();
  // Takes the snapshot of `error`; a data-server error (28004) adds the
  // thread's last server error answer (GXML_Query.XMLError).
  void Reset(const runtime::ComError& error);
  // The same for the ComError being handled when called inside a catch
  // block; anywhere else the snapshot is no error (Clear).
  void Reset();

  int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }
  // No operation fills it.
  const std::string& DBData() const noexcept { return dbData_; }
  const std::string& DBOriginator() const noexcept { return dbOriginator_; }
  const std::string& HelpFile() const noexcept { return helpFile_; }
  int32_t HelpContext() const noexcept { return helpContext_; }
  int32_t DBNumber() const noexcept { return dbNumber_; }
  const std::string& DBSource() const noexcept { return dbSource_; }
  const std::string& DBDescription() const noexcept { return dbDescription_; }
  const std::string& DBHelpFile() const noexcept { return dbHelpFile_; }
  int32_t DBHelpContext() const noexcept { return dbHelpContext_; }
  EDBErrorType DBErrorType() const noexcept { return dbErrorType_; }

  // The text shown for the snapshot: the user text of a connection error
  // (details dropped), else the block "Error: ", "Description: ",
  // "Source: " (when there is one) and "Details: " (when there are some).
  // vDetails: a markupworks::CXMLObject gives its ID, class name and data;
  // Empty and Nothing give none; another object raises 13; any other value
  // gives its text.
  std::string Text(const runtime::Variant& vDetails = {}) const;
  // The number is the query library's 28004, a server error answer.
  bool IsDBError() const noexcept;
  // A lost, refused or timed-out connection: the transport's codes 23, 24,
  // 30, 31 and 33 (through its registered handler).
  bool IsConnectionError() const;
  // The user text for a connection error; "" for any other snapshot.
  std::string ConnectionErrorDescription() const;
  // Raises the snapshot again, with sDetails appended to the description.
  [[noreturn]] void Raise(std::string_view sDetails = {}) const;

private:
  int32_t number_ = 0;
  std::string source_;
  std::string description_;
  std::string helpFile_;
  int32_t helpContext_ = 0;
  std::string dbData_;
  std::string dbOriginator_;
  int32_t dbNumber_ = 0;
  std::string dbSource_;
  std::string dbDescription_;
  std::string dbHelpFile_;
  int32_t dbHelpContext_ = 0;
  EDBErrorType dbErrorType_ = dbeNone;
};

}  // namespace storekit
