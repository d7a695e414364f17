#include "platform/error.h"

#include <cerrno>

namespace platform {

const char* ErrorDescription(int number) {
    switch (number) {
    case err::InvalidArgument: return "Invalid procedure call or argument";
    case err::Overflow: return "Overflow";
    case err::SubscriptOutOfRange: return "Subscript out of range";
    case err::ArrayFixedOrLocked: return "This array is fixed or temporarily locked";
    case err::DivisionByZero: return "Division by zero";
    case err::TypeMismatch: return "Type mismatch";
    case err::BadFileNameOrNumber: return "Bad file name or number";
    case err::FileNotFound: return "File not found";
    case err::FileAlreadyOpen: return "File already open";
    case err::DeviceIO: return "Device I/O error";
    case err::DiskFull: return "Disk full";
    case err::InputPastEndOfFile: return "Input past end of file";
    case err::TooManyFiles: return "Too many files";
    case err::PermissionDenied: return "Permission denied";
    case err::PathNotFound: return "Path not found";
    case err::InvalidUseOfNull: return "Invalid use of Null";
    case err::OutOfMemory: return "Out of memory";
    case err::InternalError: return "Internal error";
    case err::ObjectVariableNotSet: return "Object variable or With block variable not set";
    case err::CannotCreateObject: return "ActiveX component can't create object";
    case err::MemberNotFound: return "Object doesn't support this property or method";
    case err::AutomationError: return "Automation error";
    case err::ArgumentNotOptional: return "Argument not optional";
    case err::WrongArgumentCount: return "Wrong number of arguments or invalid property assignment";
    default: return "Application-defined or object-defined error";
    }
}

int ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT: return err::FileNotFound;
    case ENOTDIR: return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return err::PermissionDenied;
    case EMFILE:
    case ENFILE: return err::TooManyFiles;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return err::BadFileNameOrNumber;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return err::DiskFull;
    default: return err::DeviceIO;
    }
}

} // namespace platform
