// The log writer program's calls by name, the contract with its clients:
//
//   object "GMsgLogger" (the program's global object)
//     "GetMessageLogger" [type]    -> "CMsgLogger.<type>" for 0 to 2, else null
//   object "CMsgLogger.<type>" (the shared writer of that type)
//     "WriteToLog" [sMsg, SuppressCRLF?]    -> null, never an error
//     "LogDir", "LogBaseName", "MaxLogs"    [] gets, [value] lets
//     "LogFile" []                          -> the fixed log path ("" before)
//     "Initialize" []
//
// Object and member names compare without regard to case. Arguments convert
// as the platform's dispatch converts them (text, 16-bit number, Boolean); one
// that does not raises its conversion error (13, 6, 94). An unknown object
// raises 424, an unknown member 438, a wrong number of arguments 450.
#pragma once

#include <string_view>

#include "noteledger/mmsglogger.hpp"
#include "runtime/ipc.hpp"

namespace noteledger {

runtime::ipc::Json Dispatch(WriterTable& writers, std::string_view object, std::string_view member,
                            const runtime::ipc::Json& args);

}  // namespace noteledger
