// SPDX-License-Identifier: GPL-3.0-or-later
// Errors raised by the platform layer. Each what() is the text that the top-level error
// display shows (it adds the final "." itself).
#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

// A file error while reading a coordinate file. The codes follow the Windows system codes
// that the texts were made for; any other code is shown as "I/O error <code>".
class EInOutError : public std::runtime_error {
public:
    static constexpr int kFileNotFound = 2;
    static constexpr int kPathNotFound = 3;
    static constexpr int kTooManyOpenFiles = 4;
    static constexpr int kAccessDenied = 5;
    static constexpr int kReadFault = 30;  // the device could not be read, or the file shrank
    static constexpr int kSharingViolation = 32;  // another program writes the file
    static constexpr int kInvalidNumericInput = 106;

    explicit EInOutError(int code) : std::runtime_error(TextOf(code)), FErrorCode(code) {}
    int ErrorCode() const { return FErrorCode; }

    static std::string TextOf(int code)
    {
        switch (code) {
        case kFileNotFound: return "File not found";
        case kPathNotFound: return "Invalid filename";
        case kTooManyOpenFiles: return "Too many open files";
        case kAccessDenied: return "File access denied";
        case kInvalidNumericInput: return "Invalid numeric input";
        default: return "I/O error " + std::to_string(code);
        }
    }

private:
    int FErrorCode;
};

// A floating-point fault: a result that has left the double range or is not a number.
// Such results are reported, never carried on.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    static EMathError Overflow() { return EMathError("Floating point overflow"); }
    static EMathError InvalidOperation() { return EMathError("Invalid floating point operation"); }
};

// The text that the error display shows for an allocation that failed (std::bad_alloc).
inline constexpr const char* kOutOfMemoryText = "Out of memory";
// The text that the error display shows for an exception that is no std::exception.
inline constexpr const char* kUnknownErrorText = "Unknown error";

// CurrentErrorText: the text that the error display shows for the exception being handled.
//   Returned: kOutOfMemoryText for std::bad_alloc (its own text names no cause a user would
//             know), what() for any other std::exception, kUnknownErrorText for the rest
// Notes: called only inside a catch block; the text lives as long as the exception does.
inline const char* CurrentErrorText() noexcept
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryText;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return kUnknownErrorText;
    }
}

// A chart setting that the chart refuses, such as a logarithmic axis over negative values.
class EChartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
