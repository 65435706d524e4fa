// What `--device URI` names and the link to it:
//
//   sim                     the simulated device in this process (default)
//   sim:FILE                the same, its state kept in FILE
//   hartip://HOST[:PORT]    a HART-IP server over UDP (port 5094 by default)
//   hartip+tcp://HOST[:PORT] the same over TCP
//
// A new kind of link (a HART modem: serial:PATH) adds a case to DeviceUri,
// to ParseDeviceUri and to the Connection constructor.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/device.h"
#include "device/state_file.h"
#include "hart/hartip_client.h"
#include "hart/pcap.h"
#include "hart/transport.h"
#include "host/hart_link.h"
#include "host/session.h"

namespace kvx::ddhost {

struct DeviceUri {
  enum class Kind : std::uint8_t { Sim, SimFile, HartIp, HartIpTcp };
  Kind kind = Kind::Sim;
  std::string file;       // sim:FILE
  hart::Endpoint server;  // hartip, hartip+tcp
  std::string text;       // as given

  bool in_process() const { return kind == Kind::Sim || kind == Kind::SimFile; }
};

// Throws host::InputError with one line for a URI that names nothing known.
DeviceUri ParseDeviceUri(const std::string& text);

struct LinkOptions {
  std::optional<std::uint8_t> polling_address;  // --address
  std::chrono::milliseconds timeout{1000};      // --timeout
  int tries = 3;                                // --retries + 1
  bool capture = false;                         // --pcap given
};

// The device the host talks to, behind the transport interface.
class Connection {
 public:
  // In-process: the device over the session's device state (`settings`:
  // its device settings). HART-IP: the session with the server (throws
  // hart::ip::LinkError with one line when there is none).
  Connection(const DeviceUri& uri, host::Session& session, const host::Values& settings,
             const LinkOptions& options);
  ~Connection();

  hart::Transport& transport() { return *transport_; }
  const DeviceUri& uri() const { return uri_; }

  // Learns the device's address when the link needs it (a network device,
  // or a polling address asked for): command 0 as a short frame. False,
  // with the reason in `why`, when no device answered.
  bool Greet(host::HartLink& link, std::string* why);

  // Ends the session and writes the capture (empty path: none). Throws
  // host::InputError when the file cannot be written.
  void Finish(const host::HartLink& link, const std::string& pcap);

 private:
  DeviceUri uri_;
  LinkOptions options_;
  hart::pcap::Recorder recorder_;
  std::unique_ptr<device::Device> device_;
  std::unique_ptr<hart::Transport> transport_;
  hart::ip::Client* client_ = nullptr;
};

}  // namespace kvx::ddhost
