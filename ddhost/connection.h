// What `--device URI` names and the link to it:
//
//   sim                     the simulated device in this process (default)
//   sim:FILE                the same, its state kept in FILE
//   hartip://HOST[:PORT]    a HART-IP server over UDP (port 5094 by default)
//   hartip+tcp://HOST[:PORT] the same over TCP
//   hartips://HOST[:PORT]   secure HART-IP (version 2): DTLS over UDP
//   hartips+tcp://HOST[:PORT] secure HART-IP over TLS on TCP
//   serial:PATH             a HART modem on the serial port PATH
//   offline:FILE            a configuration file (docs/configurations.md),
//                           no HART traffic at all
//
// A new kind of link adds a case to DeviceUri and to Connection::Open.
//
// Before a command runs, the host prepares the link: it learns the device's
// address (command 0) and checks that the description fits the device. On
// a device it does not fit, the link sends universal and common-practice
// reads only. The upload that follows is the same for every link
// (host/operation/upload.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ddhost/output_file.h"
#include "device/device.h"
#include "device/state_file.h"
#include "hart/hartip_client.h"
#include "hart/pcap.h"
#include "hart/serial.h"
#include "hart/transport.h"
#include "host/configuration/configuration.h"
#include "host/core/error.h"
#include "host/core/session.h"
#include "host/link/hart_link.h"
#include "host/operation/device_connection.h"

namespace kvx::ddhost {

struct DeviceUri {
  // Given: a transport the program made itself (benchmarks); no URI names it.
  enum class Kind : std::uint8_t {
    Sim,
    SimFile,
    HartIp,
    HartIpTcp,
    HartIps,
    HartIpsTcp,
    Serial,
    Given,
    Offline
  };
  Kind kind = Kind::Sim;
  std::string file;       // sim:FILE, serial:PATH, offline:FILE
  hart::Endpoint server;  // hartip, hartip+tcp
  std::string text;       // as given

  bool in_process() const { return kind == Kind::Sim || kind == Kind::SimFile || kind == Kind::Offline; }
  bool offline() const { return kind == Kind::Offline; }
  bool secure() const { return kind == Kind::HartIps || kind == Kind::HartIpsTcp; }
};

// Throws host::InputError with one line for a URI that names nothing known.
DeviceUri ParseDeviceUri(const std::string& text);

struct LinkOptions {
  std::optional<std::uint8_t> polling_address;  // --address
  std::chrono::milliseconds timeout{1000};      // --timeout
  int tries = 3;                                // --retries + 1
  bool capture = false;                         // --pcap given
  // The capture file: a HART-IP session that fails as it opens writes what
  // crossed the link into it before the failure is thrown.
  OutputFile* capture_file = nullptr;
  // Secure HART-IP: --psk-identity, --psk-key-file, --pcap-keys.
  std::string psk_identity, psk_key_file, pcap_keys;
  // offline:FILE: the command may write the file back (edit, download,
  // web), so it is checked at start that it can be.
  bool offline_writes = false;
  hart::MasterKind master = hart::MasterKind::Primary;  // --master (serial)
  std::optional<device::Profile> process;               // --process (sim, sim:FILE)
};

// How long one exchange waits for the reply and how often it is sent in
// all, where the link has a say.
struct Patience {
  std::chrono::milliseconds wait{1000};
  int tries = 1;
};

// "primary" or "secondary"; anything else throws host::InputError.
hart::MasterKind ParseMaster(std::string_view text);

// The link to the device failed or no device answers: exit status 4; or
// the device answered command 0 of the greeting with a refusal or the
// communication status (`replied`): exit status 3.
using host::LinkFailure;

// The secure options go with a secure device and only with one. Throws
// host::InputError with one line.
void CheckSecureOptions(const DeviceUri& uri, const LinkOptions& options);

// The device the host talks to, behind the transport interface.
class Connection final : public host::DeviceConnection {
 public:
  // In-process: the device over the session's device state (`settings`:
  // its device settings). HART-IP: the session with the server (throws
  // hart::ip::LinkError with one line when there is none). Offline: the
  // configuration read (host::InputError with one line), its identity and
  // values laid into the host's values.
  Connection(const DeviceUri& uri, host::Session& session, const host::Values& settings,
             const LinkOptions& options);
  // A device elsewhere behind a transport the program made.
  Connection(std::unique_ptr<hart::Transport> transport, const LinkOptions& options);
  ~Connection() override;

  hart::Transport& transport() { return *transport_; }
  const DeviceUri& uri() const { return uri_; }

  // The polling address the link greets the device at: the one asked for,
  // else 0 for a device elsewhere; nothing for the in-process device when
  // none was asked for (its long address is known).
  std::optional<std::uint8_t> polling_address() const override {
    if (uri_.in_process() && !options_.polling_address) return std::nullopt;
    return options_.polling_address.value_or(0);
  }

  // Learns the device's address when the link needs it (a network device,
  // or a polling address asked for): command 0 as a short frame. False,
  // with the reason in `why`, when no device answered or the device did not
  // take command 0 (`replied`: a refusal or the communication status came).
  bool Greet(host::HartLink& link, std::string* why, bool* replied = nullptr);

  // Greets the device and checks that the description fits it
  // (restricting the link when it does not). On failure writes the capture
  // and throws LinkFailure (replied() when a reply came).
  void Prepare(host::HartLink& link, std::string_view lang, OutputFile* capture);
  // From now on the link waits and tries as `patience` says, or, with
  // nothing, as its options say. HART-IP: the wait for each response and
  // the sends (over TCP one wait of both together); a serial link: the
  // attempts (the wait is the protocol's); the in-process device answers
  // at once.
  void SetPatience(const std::optional<Patience>& patience);

  // The line that says the description does not fit the device.
  const std::optional<std::string>& misfit() const override { return misfit_; }

  // Offline: the configuration that is the device (host/operation/offline.h).
  host::Configuration* offline() override { return offline_ ? &*offline_ : nullptr; }
  const std::string& offline_file() const override { return uri_.file; }

  const std::string& name() const override { return uri_.text; }
  bool in_process() const override { return uri_.in_process(); }

  // Ends the session and writes the capture (null: none), every frame
  // exchanged, then the secrets of a secure session (--pcap-keys) when it
  // gave any. Throws host::InputError when a file cannot be written.
  void Finish(const host::HartLink& link, OutputFile* capture);
  // The same into the capture file of the options, when `capture`.
  void Finish(const host::HartLink& link, bool capture) override {
    Finish(link, capture ? options_.capture_file : nullptr);
  }

 private:
  DeviceUri uri_;
  LinkOptions options_;
  hart::pcap::Recorder recorder_;
  std::shared_ptr<KeyLogFile> keylog_;  // --pcap-keys
  device::SteadyClock clock_;           // the in-process device's process time
  std::unique_ptr<device::Device> device_;
  std::unique_ptr<hart::Transport> transport_;
  hart::ip::Client* client_ = nullptr;
  hart::SerialTransport* serial_ = nullptr;
  std::optional<std::string> misfit_;
  std::optional<host::Configuration> offline_;
};

}  // namespace kvx::ddhost
