// GXML_Query, the query library's global object: one per thread, reached
// without creating it, its members forwarding to the library's routines
// (MXML_Util), whose errors they pass through unchanged:
//
//   GXML_Query.BeginTransaction();
//   GXML_Query.ExecuteXMLRequest(bulkInsert);
//   GXML_Query.CommitTransaction();
//   if (failed) Report(GXML_Query.XMLError()->Code());
//
// It is assembled from one mixin per topic (gxml_query_<topic>.hpp). No two
// mixins may declare a member of the same name.
#pragma once

#include "askwire/gxml_query_answers.hpp"
#include "askwire/gxml_query_gateway.hpp"
#include "askwire/gxml_query_requests.hpp"
#include "askwire/gxml_query_transactions.hpp"

namespace askwire {

class GXML_QueryClass : public GXML_QueryAnswers,
                        public GXML_QueryTransactions,
                        public GXML_QueryRequests,
                        public GXML_QueryGateway {};

inline thread_local GXML_QueryClass GXML_Query;

}  // namespace askwire
