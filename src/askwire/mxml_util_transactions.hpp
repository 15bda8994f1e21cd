// Transaction commands on the process's data-server connection, and the
// count of the transactions opened through them (GXMLProc.TransCount, 16
// bits, reset only when the transport makes a new connection object).
//
//   MXML_Util::BeginTransaction();
//   ... requests ...
//   MXML_Util::CommitTransaction();     // or RollbackTransaction()
//
// A failure (transport, unreadable answer 28001, server error 28004) leaves
// the count as it was; so does a count that would leave 16 bits (error 6),
// although the server has carried the command out.
#pragma once

#include <string_view>

namespace askwire::MXML_Util {

// <QUERY Type="DB"> <TRANSACTION Action="sCmd"/> </QUERY>, sCmd as it is;
// the answer is checked.
void TransCommand(std::string_view sCmd);
void BeginTransaction();
void CommitTransaction();
void RollbackTransaction();

}  // namespace askwire::MXML_Util
