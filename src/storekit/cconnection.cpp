/*
 * Fills a connection's feature flags from the server's product type.
 */
#include "storekit/cconnection.hpp"

#include "runtime/com_error.hpp"
#include "storekit/mdbutil_settings.hpp"
#include "toolbase/gutility.hpp"

namespace storekit {

bool CConnection::InitializeConnectionFeatures() {
  try {
    // Comes first because the query may raise: a failure here leaves all five flags as they were.
    IsEnterpriseServer(toolbase::GUtility.StringMatch(MDBUtil::GetProductInfoValue("ProductType"),
                                                      "Enterprise Server", true));
    QudEnabled(true);
    SoftAlarmsEnabled(true);
    AggregatorEnabled(true);
    PCMDEnabled(true);
    return true;
  } catch (const runtime::ComError&) {
    return false;
  }
}

}  // namespace storekit
