/*
 * Turns a module's error codes into thrown ComErrors with a number, a source and a text. A project
 * first registers its texts, which go to the thread's table, then Initialize assigns the number
 * range, and only then can Raise work. Both Raise forms end in RaiseForProject, which finds the
 * text, fills in the arguments and adds the code to base_. IsMyError and code go the other way,
 * from a COM number back to the project's own code.
 */
#include "toolbase/cerror_handler.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

#include "runtime/com_error.hpp"
#include "toolbase/cerror_defs.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_substitution.hpp"

namespace toolbase {

namespace {

constexpr std::string_view kModule = "CErrorHandler";
constexpr std::string_view kUninitialized = "Attempt to use uninitialized CErrorHandler.";
constexpr std::string_view kInternalError = "Internal Error.";

// The unqualified name of the object's class ("CString" for
// toolbase::CString), as the platform named an object's type.
std::string ClassName(const runtime::Object& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  // The demangler returns memory from malloc, so the pointer must release it with free. If
  // demangling fails, the raw name is used.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                         &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const size_t templateStart = name.find('<');
  // The search stops at the first '<', so scopes inside template arguments are ignored:
  // "a::Box<b::C>" becomes "Box<b::C>". Without a template the whole name is searched.
  const size_t lastScope = name.rfind("::", templateStart);
  if (lastScope != std::string::npos) name.erase(0, lastScope + 2);
  return name;
}

// An error must reach the caller as raised: a value without a text form does
// not turn it into a conversion error.
std::string ErrorArgumentText(const runtime::Variant& value) {
  switch (value.Type()) {
    case runtime::vbNull: return "Null";
    case runtime::vbObject: {
      const auto& object = value.AsObject();
      return object ? ClassName(*object) : "Nothing";
    }
    default:
      // vbArray is a flag combined with the element type, so it needs a bit test and cannot be a
      // case label.
      if (value.Type() & runtime::vbArray) return std::string(runtime::TypeName(value));
      return runtime::CStr(value);
  }
}

int32_t RaisedNumber(int32_t base, int32_t code) {
  // Added in 64 bits so that a sum beyond the 32-bit range is seen and raised as an overflow
  // instead of wrapping: base 2147483647 with code 3 gives 2147483650.
  const int64_t number = int64_t{base} + code;
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
    runtime::RaisePlatformError(runtime::errOverflow, "CErrorHandler.Raise");
  }
  return MUtility::COMError(static_cast<int32_t>(number));
}

}  // namespace

void CErrorHandler::RegisterError(int32_t iCode, std::string_view sText) {
  // The project name is half of the table key, so no text can be filed without it.
  if (project_.empty()) MUtility::RaiseInitializationError(project_, kModule, "RegisterError", kUninitialized);
  if (iCode <= 0) {
    MUtility::RaiseInitializationError(project_, kModule, "RegisterError",
                                       "Attempt to register invalid error code (" + std::to_string(iCode) + ").");
  }
  // Initialize compares this mark with the size it is given, which is why registration comes
  // first.
  if (iCode > highestCode_) highestCode_ = iCode;
  ThreadErrorDefs().RegisterError(project_, iCode, sText);
}

bool CErrorHandler::IsMyError(int32_t iCOMError) const {
  // Base 1000 with size 10 covers 1000 to 1009. The upper end is worked out in 64 bits because
  // base plus size may pass the 32-bit limit.
  const int64_t objectCode = MUtility::ObjectError(iCOMError);
  return base_ <= objectCode && objectCode <= int64_t{base_} + size_ - 1;
}

int32_t CErrorHandler::code(int32_t iError) const {
  // 0 stands for a foreign error and also for the base number itself, which errors raised with a
  // text instead of a code carry; IsMyError tells the two apart.
  return IsMyError(iError) ? MUtility::ObjectError(iError) - base_ : 0;
}

void CErrorHandler::Raise(const runtime::Variant& vCode, const runtime::Variant& vModule, std::string_view sMember,
                          std::span<const runtime::Variant> avArg) const {
  RaiseForProject(vCode, project_, vModule, sMember, avArg);
}

void CErrorHandler::Raise(const runtime::Variant& vCode, const runtime::Variant& vModule, std::string_view sMember,
                          std::initializer_list<runtime::Variant> avArg) const {
  // The span only borrows the list's elements, which live until this call ends.
  RaiseForProject(vCode, project_, vModule, sMember, std::span<const runtime::Variant>(avArg.begin(), avArg.size()));
}

void CErrorHandler::Initialize(int32_t iBase, int32_t iSize) {
  base_ = iBase;
  size_ = iSize;
  // Codes count from 0, so size 10 has room for 9 at most and a registered code 10 is refused.
  if (highestCode_ >= iSize) {
    MUtility::RaiseInitializationError(project_, kModule, "Initialize",
                                       "Specified size (" + std::to_string(iSize) + ") is too small.");
  }
}

void CErrorHandler::RaiseForProject(const runtime::Variant& vCode, std::string_view sSourceProject,
                                    const runtime::Variant& vModule, std::string_view sMember,
                                    std::span<const runtime::Variant> avArg) const {
  // A base or size of 0 counts as not initialised, so neither can serve as a real setting.
  if (project_.empty() || size_ == 0 || base_ == 0) {
    MUtility::RaiseInitializationError(project_, kModule, "Raise", kUninitialized);
  }

  int32_t errorCode = 0;
  std::string text;
  // A string is taken as the error text itself; the code stays 0 and the error gets the base
  // number.
  if (vCode.Type() == runtime::vbString) {
    text = runtime::CStr(vCode);
  } else {
    errorCode = runtime::CInt(vCode);
    // A code without a registered text still raises under its own number, with the general text
    // set further down.
    if (const auto def = ThreadErrorDefs().LookupError(project_, errorCode)) text = def->Text();
  }

  // Without arguments the text is left exactly as registered, placeholders included.
  if (!text.empty() && !avArg.empty()) {
    std::vector<std::string> texts;
    texts.reserve(avArg.size());
    for (const runtime::Variant& arg : avArg) texts.push_back(ErrorArgumentText(arg));
    text = MUtility::FillTemplate(text, texts);
  }
  if (text.empty()) text = kInternalError;

  std::string source(sSourceProject);
  source += '.';
  source += ErrorArgumentText(vModule);
  source += '.';
  source += sMember;
  // The source reads project, module and member joined by dots, as in
  // "Utility.CEMailOptions.RootKey". An overflow in RaisedNumber is raised in place of this error.
  throw runtime::ComError(RaisedNumber(base_, errorCode), std::move(source), std::move(text));
}

}  // namespace toolbase
