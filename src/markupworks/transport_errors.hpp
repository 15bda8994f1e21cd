// The transport's errors as its clients meet them, header-only so that a
// program that only passes them on needs no library: the range every client
// registers the transport's handler at, and whether a request's failure
// leaves its fate unknown.
//
//   toolbase::GUtility.RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), kTransportErrorBase,
//                                           kTransportErrorSize);
//   catch (const runtime::ComError& e) { if (AnswerNeverCame(e.Number(), e.Description())) ReadBack(); }
#pragma once

#include <cstdint>
#include <string_view>

#include "markupworks/mxmlproc.hpp"
#include "runtime/com_error.hpp"

namespace markupworks {

// Code n of the transport is raised as 0x80040000 + 1700 + n.
inline constexpr int32_t kTransportErrorBase = 1700;
inline constexpr int32_t kTransportErrorSize = 100;

// The query library's number for an answer text that is no XML.
inline constexpr int32_t kAnswerNotXml = runtime::ComNumber(28001);

// How the answer reader words a frame type it cannot read, inside its
// error 22 "Velquor Server Error".
inline constexpr std::string_view kUnexpectedMessageType = "Unexpected message type (";

// The transport's code of a number raised through the registered range, 0
// for any other number.
constexpr int32_t TransportCode(int32_t number) noexcept {
  const int64_t code = int64_t{number} - int64_t{runtime::ComNumber(0)};
  return code > kTransportErrorBase && code < kTransportErrorBase + kTransportErrorSize
             ? static_cast<int32_t>(code - kTransportErrorBase)
             : 0;
}

constexpr bool IsTransportError(int32_t number) noexcept { return TransportCode(number) != 0; }

// Whether a request that went out got no answer it could read: late, cut
// short (the server gone with it), of a frame type no answer has, not
// inflatable, no XML, no RESPONSE or an empty one. The server may have
// carried the request out. A type 0 frame is the server's refusal, an
// answer like an ERROR one; it is no such failure.
constexpr bool AnswerNeverCame(int32_t number, std::string_view description) noexcept {
  switch (TransportCode(number)) {
    case XMLProcGeneralServerError: return description.find(kUnexpectedMessageType) != std::string_view::npos;
    case XMLProcQueryTimeout:
    case XMLProcDecompressionError:
    case XMLProcGeneralError: return true;  // the connection ended before the whole frame
    default: break;
  }
  // The document checks raise these without the registered range.
  return number == kAnswerNotXml || number == MXMLProc::kProcErrorBase + XMLProcServerNoResponse ||
         number == MXMLProc::kProcErrorBase + XMLProcServerEmptyResponse;
}

}  // namespace markupworks
