// One project's numbered errors: its name, its range of numbers and the
// texts of its codes. Code n is raised as the number (Base + n) with the bits
// 0x80040000 set, the source "project.module.member" and the code's text with
// "$1" to "$9" filled from the raise's arguments.
//
//   auto handler = std::make_shared<toolbase::CErrorHandler>();
//   handler->Project("Markupworks");
//   handler->RegisterError(19, "Connection to $1 lost.");
//   toolbase::MUtility::RegisterErrorHandler(handler, 1700, 100);
//   handler->Raise(19, "CXMLProc", "Query", {"dbhost"});  // 0x800406B7
//
// Until a client registers a range (Base and Size not 0), every raise ends in
// the initialisation error 0x800403E7 "Initialization Error: Attempt to use
// uninitialized CErrorHandler.". Texts live in the thread's text table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

class CErrorHandler : public runtime::Object {
public:
  const std::string& Project() const noexcept { return project_; }
  // A new name changes neither the registry key nor the texts already
  // registered; later lookups use it.
  void Project(std::string_view value) { project_ = value; }
  int32_t Base() const noexcept { return base_; }
  int32_t Size() const noexcept { return size_; }

  // Raises the initialisation error for an empty Project or a code of 0 or
  // less; 457 when the project has a text for iCode already.
  void RegisterError(int32_t iCode, std::string_view sText);

  // The handler-relative code of an error number, or 0 outside the range.
  int32_t code(int32_t iError) const;
  // True when the low 16 bits of the number lie in Base .. Base + Size - 1.
  bool IsMyError(int32_t iCOMError) const;

  // A text vCode is the description itself (code 0); a number is the code,
  // 16-bit (6 outside), whose registered text is filled from avArg
  // ("Internal Error." when there is none). The module part of the source is
  // the class name when vModule holds an object, else its text.
  [[noreturn]] void Raise(const runtime::Variant& vCode, const runtime::Variant& vModule, std::string_view sMember,
                          std::span<const runtime::Variant> avArg = {}) const;
  [[noreturn]] void Raise(const runtime::Variant& vCode, const runtime::Variant& vModule, std::string_view sMember,
                          std::initializer_list<runtime::Variant> avArg) const;

  // Library-internal. The highest code that has a text, 0 at first.
  int32_t HighestCode() const noexcept { return highestCode_; }
  // Stores the range, then refuses a size not above the highest code; the
  // range stays even when refused. Run by registration.
  void Initialize(int32_t iBase, int32_t iSize);
  // The raise engine that Raise and RaiseGlobalError share: the texts are this
  // handler's, the source begins with sSourceProject.
  [[noreturn]] void RaiseForProject(const runtime::Variant& vCode, std::string_view sSourceProject,
                                    const runtime::Variant& vModule, std::string_view sMember,
                                    std::span<const runtime::Variant> avArg) const;

private:
  std::string project_;
  int32_t base_ = 0;
  int32_t size_ = 0;
  int32_t highestCode_ = 0;
};

}  // namespace toolbase
