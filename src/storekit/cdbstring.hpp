// CDBString: a long text and its Id in PM_StringTable, where it is kept as
// rows of one chunk (at most the column's length) or one line each.
//
//   auto text = std::make_shared<CDBString>();
//   text->Text(sql);
//   text->Save();                       // Id 0: a new Id from PM_StringTable_SQ
//   text->Load(text->Id());
//   const std::string answer = text->ExecuteXMLQuery(0, arguments);   // runs the stored SQL
//
// Save, Create and Update replace the rows in one server transaction: a
// failure rolls back (the stored text stays as it was) and reaches the
// caller unchanged. They refuse (error 5) before anything is sent when the
// column length is unknown or, in line mode, a line does not fit a row. Load
// of a failing query leaves the text empty without raising (ExecuteQuery
// has shown the failure). A positive ordString replaces Id; an operation
// then runs only when Id is above 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "toolbase/cstring.hpp"

namespace toolbase {
class CNamedValues;
}

namespace storekit {

struct LongTextPlan;

class CDBString : public runtime::Object {
public:
  CDBString();

  bool UseRowAsLine() const noexcept { return useRowAsLine_; }
  void UseRowAsLine(bool value) noexcept { useRowAsLine_ = value; }
  const std::string& RowDelimiter() const noexcept { return rowDelimiter_; }
  void RowDelimiter(std::string_view value) { rowDelimiter_ = value; }
  int32_t Id() const noexcept { return id_; }
  void Id(int32_t value) noexcept { id_ = value; }
  // Shared with the caller, not copied; Nothing keeps the current object.
  const std::shared_ptr<toolbase::CString>& TextString() const noexcept { return text_; }
  void TextString(const std::shared_ptr<toolbase::CString>& value) {
    if (value) text_ = value;
  }
  std::string Text() const { return text_->Value(); }
  void Text(std::string_view value) { text_->Value(value); }
  void ClearText() noexcept { text_->Clear(); }

  void Load(int32_t ordString = 0);
  void Save(int32_t ordString = 0);
  void Create();
  void Update();
  // Keeps Id and text.
  void Delete();
  // The answer text, unparsed; "" without sending for Id 0.
  std::string ExecuteXMLQuery(int32_t ordString = 0,
                              const std::shared_ptr<toolbase::CNamedValues>& nmvsArguments = nullptr);
  bool IsValid() const noexcept { return id_ > 0; }

private:
  bool Choose(int32_t ordString) noexcept;
  LongTextPlan Plan(std::string_view sMember) const;
  void DeleteRows() const;
  void WriteRows(const LongTextPlan& plan) const;

  int32_t id_ = 0;
  std::shared_ptr<toolbase::CString> text_;
  bool useRowAsLine_ = false;
  std::string rowDelimiter_ = "\r\n";
};

}  // namespace storekit
