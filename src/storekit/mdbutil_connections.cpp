/*
 * Builds connection objects that do not share a profile with their source. Both factories first
 * give the new connection an empty profile of its own and then fill it through CopyProfileFields,
 * so later changes to one profile leave the other alone. They differ in failure:
 * CreateSMConnection lets errors through, CopyConnection turns platform errors into a null
 * pointer.
 */
#include "storekit/mdbutil_connections.hpp"

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"

namespace storekit::MDBUtil {

namespace {

// Both factories rely on this list, so a field left out here keeps its default in new connections.
void CopyProfileFields(const toolbase::CProfile& from, toolbase::CProfile& to) {
  to.ConnectionTimeout(from.ConnectionTimeout());
  to.IsCurrent(from.IsCurrent());
  to.Name(from.Name());
  to.PWD(from.PWD());
  to.ReceiveTimeout(from.ReceiveTimeout());
  to.RemoteHost(from.RemoteHost());
  to.RemotePort(from.RemotePort());
  to.SendTimeout(from.SendTimeout());
  to.uId(from.uId());
}

}  // namespace

std::shared_ptr<CConnection> CreateSMConnection(const std::shared_ptr<toolbase::CProfile>& oPfl,
                                                std::string_view sDestPath, std::string_view sMachineName) {
  auto connection = std::make_shared<CConnection>();
  // The profile has to be set before the next line, which dereferences it as the target.
  connection->Profile(std::make_shared<toolbase::CProfile>());
  CopyProfileFields(runtime::Deref(oPfl, "CreateSMConnection"), *connection->Profile());
  connection->DestPath(sDestPath);
  connection->MachineName(sMachineName);
  return connection;
}

std::shared_ptr<CConnection> CopyConnection(const std::shared_ptr<CConnection>& oConnection) {
  if (!oConnection) return nullptr;
  try {
    auto copy = std::make_shared<CConnection>();
    copy->Profile(std::make_shared<toolbase::CProfile>());
    copy->DestPath(oConnection->DestPath());
    copy->MachineName(oConnection->MachineName());
    copy->IsEnterpriseServer(oConnection->IsEnterpriseServer());
    copy->PCMDEnabled(oConnection->PCMDEnabled());
    copy->QudEnabled(oConnection->QudEnabled());
    copy->SoftAlarmsEnabled(oConnection->SoftAlarmsEnabled());
    copy->AggregatorEnabled(oConnection->AggregatorEnabled());
    // Without a source profile, the one made above stays as it is.
    if (oConnection->Profile()) CopyProfileFields(*oConnection->Profile(), *copy->Profile());
    return copy;
  } catch (const runtime::ComError&) {
    return nullptr;
  }
}

}  // namespace storekit::MDBUtil
