// GDBUtil, the database utilities' global object: one per thread, reached
// without creating it, its members forwarding to the module routines of
// MDBUtil (which the library's own classes call directly):
//
//   if (auto q = GDBUtil.ExecuteQuery("SELECT ID FROM PM_DESTINATION")) Use(*q);
//   GDBUtil.ExecuteProcedure("status.update_status", {job, task, 4, "Done"});
//   if (GDBUtil.DoesTableExist("PM_EMAIL")) ...
//
// It is assembled from one mixin per topic (gdbutil_<topic>.hpp). No two
// mixins may declare a member of the same name: the call would be ambiguous.
#pragma once

#include "storekit/gdbutil_compatibility.hpp"
#include "storekit/gdbutil_connections.hpp"
#include "storekit/gdbutil_enterprise.hpp"
#include "storekit/gdbutil_errors.hpp"
#include "storekit/gdbutil_existence.hpp"
#include "storekit/gdbutil_initializers.hpp"
#include "storekit/gdbutil_literals.hpp"
#include "storekit/gdbutil_machine.hpp"
#include "storekit/gdbutil_queries.hpp"
#include "storekit/gdbutil_report_size.hpp"
#include "storekit/gdbutil_settings.hpp"
#include "storekit/gdbutil_time_slices.hpp"

namespace storekit {

class GDBUtilClass : public GDBUtilErrors,
                     public GDBUtilConnections,
                     public GDBUtilQueries,
                     public GDBUtilLiterals,
                     public GDBUtilExistence,
                     public GDBUtilCompatibility,
                     public GDBUtilReportSize,
                     public GDBUtilSettings,
                     public GDBUtilEnterprise,
                     public GDBUtilTimeSlices,
                     public GDBUtilInitializers,
                     // Further mixins go here, one "public GDBUtil<Topic>," line each.
                     public GDBUtilMachine {};

inline thread_local GDBUtilClass GDBUtil;

}  // namespace storekit
