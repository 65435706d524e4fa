// The host's errors: one type with a category, and one table that says
// what each category is to the command line (its exit status) and to the
// browser view's API (its HTTP status). The host's own error types derive
// from it; the link's and the key files' errors of hart/ and the
// component's HostError are given their category where an error is
// reported. Anything else that reaches a front end is a fault of this
// program: an internal error, never bad input.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/error.h"

namespace kvx::host {

enum class ErrorCategory {
  BadInput,       // bad usage or input, refused before anything was sent
  NotFound,       // a name, a page or a task that is not there
  Forbidden,      // the asker may not ask (Host, token, Origin)
  Conflict,       // not now: the device is busy, a dialog waits, the description does not fit
  TooLarge,       // a request or a field beyond its bound
  NotJson,        // a request body that is not JSON
  ValueRefused,   // a value or an answer refused while an operation ran; nothing more was sent
  Unavailable,    // too many at once
  RequestFailed,  // a request of the component failed
  Refused,        // the device refused a request
  NoAnswer,       // the device did not answer, or the connection failed
  Internal,       // a fault of this program
};

// One row of the table.
struct ErrorStatus {
  ErrorCategory category;
  std::string_view name;
  int exit_status;
  int http_status;
};

// The exit status of an internal error (as sysexits' EX_SOFTWARE).
inline constexpr int kExitInternal = 70;

// Every category once, in the order of the enumeration.
inline constexpr ErrorStatus kErrorTable[] = {
    {ErrorCategory::BadInput, "bad input", 1, 400},
    {ErrorCategory::NotFound, "not found", 1, 404},
    {ErrorCategory::Forbidden, "forbidden", 1, 403},
    {ErrorCategory::Conflict, "conflict", 1, 409},
    {ErrorCategory::TooLarge, "too large", 1, 413},
    {ErrorCategory::NotJson, "not JSON", 1, 415},
    {ErrorCategory::ValueRefused, "value refused", 1, 422},
    {ErrorCategory::Unavailable, "unavailable", 1, 503},
    {ErrorCategory::RequestFailed, "request failed", 2, 500},
    {ErrorCategory::Refused, "refused", 3, 502},
    {ErrorCategory::NoAnswer, "no answer", 4, 502},
    {ErrorCategory::Internal, "internal error", kExitInternal, 500},
};

constexpr const ErrorStatus& ErrorRow(ErrorCategory category) {
  return kErrorTable[static_cast<std::size_t>(category)];
}
constexpr int ExitStatus(ErrorCategory category) { return ErrorRow(category).exit_status; }
constexpr int HttpStatus(ErrorCategory category) { return ErrorRow(category).http_status; }

class Error : public std::runtime_error {
 public:
  Error(ErrorCategory category, const std::string& message)
      : std::runtime_error(message), category_(category) {}
  ErrorCategory category() const { return category_; }

 private:
  ErrorCategory category_;
};

// Outside input that is refused: one line that names what is wrong.
class InputError : public Error {
 public:
  explicit InputError(const std::string& message) : Error(ErrorCategory::BadInput, message) {}
};

// The component library cannot be used: missing file, not loadable,
// missing entry point, class not available. The message is one line.
class LoadError : public Error {
 public:
  explicit LoadError(const std::string& message) : Error(ErrorCategory::BadInput, message) {}
};

// A request of the component that failed: the operation and its error.
class RequestFailed : public Error {
 public:
  RequestFailed(std::string operation, const HostError& error);
  const std::string& operation() const { return operation_; }
  const HostError& error() const { return error_; }

 private:
  std::string operation_;
  HostError error_;
};

// "request OP failed: error 0x80070490, source S: DESCRIPTION"
std::string RequestFailureLine(const std::string& operation, const HostError& error);

// An exception as a front end reports it: its category, the line of the
// command line (a failed request with its error's number and source) and
// the shorter message of the API (the exception's own text). An internal
// error says so in both.
struct Failure {
  ErrorCategory category = ErrorCategory::Internal;
  std::string line;
  std::string message;
};
Failure FailureOf(std::exception_ptr error);
// The exception being handled (call it in a catch block).
inline Failure CurrentFailure() { return FailureOf(std::current_exception()); }

}  // namespace kvx::host
