// CXML_Procedure: one call of a stored procedure (or PL/SQL function) on the
// data server, with typed, named arguments, and the values the server
// returns for them.
//
//   auto call = std::make_shared<CXML_Procedure>();
//   call->Name("status.update_status");
//   call->AddArgument("2", "int", "job_id");
//   call->AddArgument("", "int", "task_id", true);   // Null
//   call->Execute();                                  // the last argument's value
//   runtime::Variant first = call->ArgValue(0);
//
// RemoteConnect before Name points the requests started afterwards at
// another data server. Nothing is caught or logged: transport failures, 28001
// for an answer that does not parse, 28004 for a server error and 91 for a
// call without a request or an answer without the returned arguments reach
// the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace askwire {

namespace testing {
struct CXML_ProcedureAccess;
}

class CXML_Procedure : public runtime::Object {
public:
  // The procedure of the request being built; "" before the first Name.
  std::string Name() const;
  // Starts a new request (earlier arguments are gone; the last answer stays
  // readable until the next Execute).
  void Name(std::string_view sName);
  void AddArgument(std::string_view sArgValue, std::string_view sArgType, std::string_view sArgName = {},
                   bool fArgNull = false);
  // Sends the request (again on a second call); the Value of the last
  // returned argument as text, or Null.
  runtime::Variant Execute();
  // The Value of the Index-th returned argument (from 0), Null without one;
  // Empty before any Execute and after an answer that did not parse.
  runtime::Variant ArgValue(int16_t Index) const;
  void RemoteConnect(std::string_view sHost, int32_t nPort, std::string_view sUser, std::string_view sPwd,
                     int32_t nTOut);

private:
  friend struct testing::CXML_ProcedureAccess;

  // Parses and checks an answer, keeps it for ArgValue, and reads the last
  // returned argument's Value.
  runtime::Variant ReadAnswer(std::string_view answer);
  void AppendAttribute(const runtime::xml::Node& element, std::string_view name, std::string_view value) const;
  bool IsRemote() const noexcept { return remote_; }

  std::shared_ptr<runtime::xml::Document> request_;
  runtime::xml::Node query_;
  runtime::xml::Node procedure_;
  std::shared_ptr<runtime::xml::Document> answer_;
  bool remote_ = false;
  std::string remoteHost_;
  int32_t remotePort_ = 0;
  std::string remoteUser_;
  std::string remotePassword_;
  int32_t remoteTimeout_ = 0;
};

}  // namespace askwire
