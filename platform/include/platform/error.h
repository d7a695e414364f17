#pragma once
// Run-time errors as the library and the editor's file handling raise them:
// one fixed number and text per kind.
#include "platform/api.h"
#include <stdexcept>
#include <string>

namespace platform {

namespace err {
constexpr int InvalidArgument = 5;     // "Invalid procedure call or argument"
constexpr int Overflow = 6;            // "Overflow"
constexpr int SubscriptOutOfRange = 9; // "Subscript out of range"
constexpr int ArrayFixedOrLocked = 10; // "This array is fixed or temporarily locked"
constexpr int DivisionByZero = 11;     // "Division by zero"
constexpr int TypeMismatch = 13;       // "Type mismatch"
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIO = 57; // a read or write that the system refused
constexpr int DiskFull = 61;
constexpr int InputPastEndOfFile = 62;
constexpr int TooManyFiles = 67;
constexpr int PermissionDenied = 70;
constexpr int PathNotFound = 76;
constexpr int ObjectVariableNotSet = 91; // "Object variable or With block variable not set"
constexpr int InvalidUseOfNull = 94;
// Raised by the component runtime and the dispatch path.
constexpr int OutOfMemory = 7;
constexpr int InternalError = 51;
constexpr int CannotCreateObject = 429; // "ActiveX component can't create object"
constexpr int MemberNotFound = 438;     // "Object doesn't support this property or method"
constexpr int AutomationError = 440;
constexpr int ArgumentNotOptional = 449;
constexpr int WrongArgumentCount = 450;
} // namespace err

// The fixed text of an error number ("Overflow", "File not found", ...);
// "Application-defined or object-defined error" for numbers we never raise.
KPLATFORM_API const char* ErrorDescription(int number);

class KPLATFORM_API RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(int number) : RuntimeError(number, ErrorDescription(number)) {}
    RuntimeError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int Number() const noexcept { return number_; }

private:
    int number_;
};

// Maps an errno value from opening or using a file to the error number above.
KPLATFORM_API int ErrorFromErrno(int errnoValue);

} // namespace platform
