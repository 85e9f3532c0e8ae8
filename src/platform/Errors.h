#pragma once
// Error types that stand for the platform's run-time errors. Every error that
// reaches the application's error box derives from platform::Exception, whose
// what() is the text the user sees.

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Floating-point faults. The program treats invalid operation, division by zero
// and overflow as errors; underflow and inexact results pass silently.
class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};

// Input/output errors: a file that cannot be opened, written or read, or a number
// in a file that does not convert.
class EInOutError : public Exception {
public:
    explicit EInOutError(const std::string& message, int errorCode = 0)
        : Exception(message), errorCode_(errorCode) {}
    int ErrorCode() const noexcept { return errorCode_; }

private:
    int errorCode_;
};

// Standard texts of the input/output errors.
inline constexpr const char* kInvalidNumericInput = "Invalid numeric input";
inline constexpr const char* kFileAccessDenied = "File access denied";
inline constexpr const char* kDiskFull = "Disk full";

// The EInOutError for an errno value: access problems read "File access denied",
// a full disk "Disk full", anything else the system's own message.
EInOutError InOutErrorFromErrno(int err);

// The system's reason for an errno value, in German: the reasons a save can meet
// in German words whatever the user's language; any other as the system words
// it, with its number.
std::string SystemReason(int err);

// A file that the user chose could not be saved. The message names the file,
// says that nothing was saved (and, where a file of that name exists, that it
// is unchanged), and gives the system's reason, all in German.
class ESaveError : public EInOutError {
public:
    ESaveError(const std::string& path, int errorCode, const std::string& fallbackReason, bool fileKept);
    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
};

} // namespace platform
