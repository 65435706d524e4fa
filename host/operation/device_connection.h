// The device one operation works with, as the front end reached it: what
// the operations need to know of the connection (the device's name, whether
// it is in this process or a configuration file, whether the description
// fits it) and the end of the session, which writes the capture.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/configuration/configuration.h"
#include "host/core/error.h"
#include "host/link/hart_link.h"

namespace kvx::host {

// The link to the device failed or no device answers: one line; or the
// device answered command 0 of the greeting with a refusal or the
// communication status (`replied`).
class LinkFailure : public Error {
 public:
  explicit LinkFailure(const std::string& what, bool replied = false)
      : Error(replied ? ErrorCategory::Refused : ErrorCategory::NoAnswer, what) {}
  bool replied() const { return category() == ErrorCategory::Refused; }
};

class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;

  // The device as it was named (the URI as given).
  virtual const std::string& name() const = 0;
  // The in-process device, or a configuration file: the host has every
  // value without reading it over a link.
  virtual bool in_process() const = 0;
  // The polling address the link greets the device at, when it has one.
  virtual std::optional<std::uint8_t> polling_address() const = 0;
  // The line that says the description does not fit the device.
  virtual const std::optional<std::string>& misfit() const = 0;
  // Offline: the configuration that is the device, and its file; null for
  // a device.
  virtual Configuration* offline() = 0;
  virtual const std::string& offline_file() const = 0;
  // Ends the session with the device; with `capture`, writes every frame
  // exchanged into the capture file, when one was asked for. Throws
  // InputError when a file cannot be written.
  virtual void Finish(const HartLink& link, bool capture) = 0;
};

}  // namespace kvx::host
