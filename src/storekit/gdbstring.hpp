// GDBString, one per thread: one-call shortcuts over CDBString.
//
//   const int32_t id = GDBString.CreateDBString("SELECT 1 FROM DUAL");
//   GDBString.UpdateDBString(id, "SELECT 2 FROM DUAL");
//   const std::string text = GDBString.LoadDBString(id)->Value();
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "storekit/cdbstring.hpp"
#include "storekit/mdbstring.hpp"
#include "toolbase/cstring.hpp"

namespace storekit {

class GDBStringClass {
public:
  // Nothing is read or written on the server.
  std::shared_ptr<CDBString> DBString(const std::shared_ptr<toolbase::CString>& sText, int32_t ord = 0,
                                      bool fUseRowAsLine = false,
                                      std::string_view sRowDelimiter = MDBString::kCRLF) const {
    return MDBString::DBString(sText, ord, fUseRowAsLine, sRowDelimiter);
  }
  // The new text's Id.
  int32_t CreateDBString(std::string_view sText, bool fUseRowAsLine = false,
                         std::string_view sRowDelimiter = MDBString::kCRLF) const {
    return MDBString::CreateDBString(sText, fUseRowAsLine, sRowDelimiter);
  }
  void UpdateDBString(int32_t ordString, std::string_view sText, bool fUseRowAsLine = false,
                      std::string_view sRowDelimiter = MDBString::kCRLF) const {
    MDBString::UpdateDBString(ordString, sText, fUseRowAsLine, sRowDelimiter);
  }
  std::shared_ptr<toolbase::CString> LoadDBString(int32_t ordString, bool fUseRowAsLine = false,
                                                  std::string_view sRowDelimiter = MDBString::kCRLF) const {
    return MDBString::LoadDBString(ordString, fUseRowAsLine, sRowDelimiter);
  }
};

inline thread_local GDBStringClass GDBString;

}  // namespace storekit
