// The one error type of a failing call across the host contract: a host call
// that fails throws it, and so do the component's shift routines. The
// component never catches it; the host catches it at its edge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/export.h"

namespace kvx {

class KVX_CONTRACT HostError : public std::runtime_error {
 public:
  HostError(std::int32_t number, std::string source, std::string description)
      : std::runtime_error(description),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  std::int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }

 private:
  std::int32_t number_;
  std::string source_;
  std::string description_;
};

// Error numbers in the platform's 32-bit form: those of failing host calls
// and the results of the entry points, one set.
enum ErrorNumber : std::int32_t {
  kErrInvalidArg = static_cast<std::int32_t>(0x80070057),  // wrong data type
  kErrNoInterface = static_cast<std::int32_t>(0x80004002),
  kErrPointer = static_cast<std::int32_t>(0x80004003),  // nothing used as an object
  kErrFail = static_cast<std::int32_t>(0x80004005),
  kErrClassNotAvailable = static_cast<std::int32_t>(0x80040111),
  // Calling through nothing (an object that is not set).
  kErrObjectNotSet = static_cast<std::int32_t>(0x800A005B),
  kErrNotFound = static_cast<std::int32_t>(0x80070490),
  kErrResourceNotFound = static_cast<std::int32_t>(0x80070716),
  kErrRegistration = static_cast<std::int32_t>(0x80040005),
};

}  // namespace kvx
