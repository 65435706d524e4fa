// Where ddhost reaches the device (`--device URI`) and the link to it: the
// simulated device in-process (`sim`, the default), whose state the host's
// values start from as if uploaded, or a device behind a serial HART modem
// (`serial:PATH`), from which the host uploads what it needs before the
// command runs. Either way the host learns whether the description fits
// the device; on a device it does not fit the link sends universal and
// common-practice reads only.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/device.h"
#include "hart/serial.h"
#include "hart/transport.h"
#include "host/hart_link.h"
#include "host/session.h"
#include "host/values.h"

namespace kvx::ddhost {

struct DeviceUri {
  enum class Kind { Sim, Serial };
  Kind kind = Kind::Sim;
  std::string path;  // serial: the port
};
// "sim" or "serial:PATH"; anything else throws host::InputError.
DeviceUri ParseDeviceUri(std::string_view uri);

// "primary" or "secondary"; anything else throws host::InputError.
hart::MasterKind ParseMaster(std::string_view text);

// The device did not answer, or the connection to it failed: one line.
class DeviceUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  // The simulated device in-process over the session's device state and
  // `settings`.
  static std::unique_ptr<Connection> InProcess(host::Session& session, const host::Values& settings,
                                               std::string_view lang);
  // A device behind `transport`: the upload runs at once. Throws
  // DeviceUnreachable when the device does not answer.
  static std::unique_ptr<Connection> Remote(host::Session& session, std::unique_ptr<hart::Transport> transport,
                                            std::string_view lang);
  // What the URI names: Remote over a serial port, or InProcess. Throws
  // DeviceUnreachable when the port cannot be opened.
  static std::unique_ptr<Connection> Open(host::Session& session, const DeviceUri& uri, hart::MasterKind master,
                                          const host::Values& settings, std::string_view lang);

  host::HartLink& link() { return *link_; }
  bool remote() const { return device_ == nullptr; }
  // The exchanges of the upload: the first ones of the link.
  std::size_t upload_frames() const { return upload_frames_; }
  // The line that says the description does not fit the device.
  const std::optional<std::string>& misfit() const { return misfit_; }

 private:
  Connection() = default;

  std::unique_ptr<device::Device> device_;
  std::unique_ptr<hart::Transport> transport_;
  std::unique_ptr<host::HartLink> link_;
  std::size_t upload_frames_ = 0;
  std::optional<std::string> misfit_;
};

}  // namespace kvx::ddhost
