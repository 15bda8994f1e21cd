// The one exception type of the system: a numbered error with source and
// description, as every component raises and passes on.
//
// Numbers are signed 32-bit. A component's own codes carry the 0x80040000 bit
// (see ComNumber); the platform's own errors (5, 6, 13, 91, 457, ...) are plain
// small numbers with fixed texts, listed in one table here.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runtime {

// The platform's own error numbers the system raises or tests for.
enum PlatformError : int32_t {
  errReturnWithoutGosub = 3,
  errInvalidProcedureCall = 5,
  errOverflow = 6,
  errOutOfMemory = 7,
  errSubscriptOutOfRange = 9,
  errArrayFixedOrLocked = 10,
  errDivisionByZero = 11,
  errTypeMismatch = 13,
  errOutOfStringSpace = 14,
  errBadFileNameOrNumber = 52,
  errFileNotFound = 53,
  errBadFileMode = 54,
  errFileAlreadyOpen = 55,
  errDeviceIO = 57,
  errFileAlreadyExists = 58,
  errDiskFull = 61,
  errInputPastEndOfFile = 62,
  errTooManyFiles = 67,
  errPermissionDenied = 70,
  errPathFileAccess = 75,
  errPathNotFound = 76,
  errObjectNotSet = 91,
  errInvalidUseOfNull = 94,
  // The forms package's (forms, controls, screen and printer).
  errControlArrayElementMissing = 340,
  errObjectAlreadyLoaded = 360,
  errCannotUnloadDesignTimeControl = 362,
  errInvalidPropertyValue = 380,
  errInvalidPropertyArrayIndex = 381,
  errFormMinimizedOrMaximized = 384,
  errPrinterError = 482,
  errPrinterInformation = 484,
  errObjectRequired = 424,
  errCannotCreateObject = 429,
  errMemberNotSupported = 438,
  errArgumentNotOptional = 449,
  errWrongArgumentCount = 450,
  errDuplicateKey = 457,
  errRemoteServerUnavailable = 462,
  // The automation run time's, for calls to another process: the server is
  // busy (a modal state, a macro running), or the object named has gone.
  errCallRejected = static_cast<int32_t>(0x80010001u),
  errObjectDisconnected = static_cast<int32_t>(0x80010108u),
};

// The platform's text for its own error number; "Application-defined or
// object-defined error" for a number it does not know.
std::string_view PlatformErrorText(int32_t number);

class ComError : public std::runtime_error {
public:
  ComError(int32_t number, std::string source, std::string description);

  int32_t Number() const noexcept { return number_; }
  const std::string& Source() const noexcept { return source_; }
  const std::string& Description() const noexcept { return description_; }

  // The same error passed on by an outer routine: source becomes
  // "<source> inside <outer>".
  ComError Inside(std::string_view outer) const;

private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// The description an error report holds, as a person reads it: its lines,
// each trimmed of blanks and tabs, joined with one blank; without the
// "Error: N - " before the first and the "Internal Object Error",
// "Project", "Module" and "Routine" lines that say where it was raised.
std::string ReportedDescription(std::string_view report);

// Raises a platform error with its own text (or the given description).
[[noreturn]] void RaisePlatformError(int32_t number, std::string source = {},
                                     std::string description = {});

// n OR 0x80040000, the number a component's code n is raised as.
constexpr int32_t ComNumber(int32_t n) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(n) | 0x80040000u);
}

// The low 16 bits of a number.
constexpr int32_t ObjectCode(int32_t number) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(number) & 0xFFFFu);
}

}  // namespace runtime
