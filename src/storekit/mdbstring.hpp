// The module behind GDBString: the thread's chunk size for long texts and
// the factory code of GDBString's shortcuts (see cdbstring.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace toolbase {
class CString;
}

namespace storekit {
class CDBString;
}

namespace storekit::MDBString {

inline constexpr std::string_view kCRLF = "\r\n";

// The declared length of PM_StringTable.StringData, asked once per thread
// through the column-length cache; 0 (unknown) is asked again next time.
int32_t ChunkSize();

std::shared_ptr<CDBString> DBString(const std::shared_ptr<toolbase::CString>& sText, int32_t ord = 0,
                                    bool fUseRowAsLine = false, std::string_view sRowDelimiter = kCRLF);
int32_t CreateDBString(std::string_view sText, bool fUseRowAsLine = false, std::string_view sRowDelimiter = kCRLF);
void UpdateDBString(int32_t ordString, std::string_view sText, bool fUseRowAsLine = false,
                    std::string_view sRowDelimiter = kCRLF);
std::shared_ptr<toolbase::CString> LoadDBString(int32_t ordString, bool fUseRowAsLine = false,
                                                std::string_view sRowDelimiter = kCRLF);

}  // namespace storekit::MDBString
