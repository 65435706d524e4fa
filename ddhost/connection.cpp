/*
 * Turns the --device text and link options into a transport to a HART device and prepares that
 * device for a command. ParseDeviceUri picks the kind from the text's prefix and resolves any
 * server address, and CheckSecureOptions checks the PSK and key-log options against that kind. The
 * Connection constructor then builds an in-process simulated device, a persistent simulated one, a
 * HART-IP client, a serial transport, or a refusing NoDevice for an offline file. Prepare must run
 * before any command: it greets the device with command 0 and checks that the device fits its
 * description. Finish writes the frames exchanged, and any TLS secrets, to the capture files.
 */
#include "ddhost/connection.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "host/core/atomic_file.h"
#include "host/core/values.h"
#include "host/link/device_fit.h"
#include "host/link/pcap.h"
#include "host/operation/offline.h"

namespace kvx::ddhost {

namespace {

constexpr std::string_view kHartIp = "hartip://";
constexpr std::string_view kHartIpTcp = "hartip+tcp://";
constexpr std::string_view kHartIps = "hartips://";
constexpr std::string_view kHartIpsTcp = "hartips+tcp://";

constexpr std::string_view kSimFile = "sim:";
constexpr std::string_view kSerial = "serial:";
constexpr std::string_view kOffline = "offline:";

// No device behind an offline configuration: whatever would be sent (a
// method that needs the device) is refused with one line.
class NoDevice final : public hart::Transport {
 public:
  explicit NoDevice(std::string uri) : uri_(std::move(uri)) {}
  // The request is decoded only to name its command in the message; when it does not decode, the
  // message names no command.
  hart::Reply Exchange(std::span<const std::uint8_t> request) override {
    auto frame = hart::Decode(request);
    const std::string command =
        frame.frame ? " command " + std::to_string(frame.frame->command) : std::string();
    throw host::InputError("--device " + uri_ + " is a configuration file, not a device: nothing can send" +
                           command + " to it");
  }

 private:
  std::string uri_;
};

}  // namespace

DeviceUri ParseDeviceUri(const std::string& text) {
  DeviceUri uri;
  uri.text = text;
  auto endpoint = [&](std::string_view rest) {
    std::string error;
    auto e = hart::Resolve(rest, hart::ip::kDefaultPort, &error);
    if (!e) throw host::InputError("--device " + host::QuoteInput(text) + ": " + error);
    if (e->port == 0)
      throw host::InputError("--device " + host::QuoteInput(text) + ": port 0 names no server");
    return *e;
  };
  const std::string_view t = text;
  // A plain "sim" returns the DeviceUri with only its text set, leaving every other field at its
  // default.
  if (t == "sim") return uri;
  if (t.starts_with(kSimFile)) {
    uri.kind = DeviceUri::Kind::SimFile;
    uri.file = text.substr(kSimFile.size());
    if (uri.file.empty()) throw host::InputError("--device sim:FILE needs a file name");
    return uri;
  }
  if (t.starts_with(kHartIp)) {
    uri.kind = DeviceUri::Kind::HartIp;
    uri.server = endpoint(t.substr(kHartIp.size()));
    return uri;
  }
  if (t.starts_with(kHartIpTcp)) {
    uri.kind = DeviceUri::Kind::HartIpTcp;
    uri.server = endpoint(t.substr(kHartIpTcp.size()));
    return uri;
  }
  if (t.starts_with(kHartIps)) {
    uri.kind = DeviceUri::Kind::HartIps;
    uri.server = endpoint(t.substr(kHartIps.size()));
    return uri;
  }
  if (t.starts_with(kHartIpsTcp)) {
    uri.kind = DeviceUri::Kind::HartIpsTcp;
    uri.server = endpoint(t.substr(kHartIpsTcp.size()));
    return uri;
  }
  if (t.starts_with(kOffline)) {
    uri.kind = DeviceUri::Kind::Offline;
    uri.file = text.substr(kOffline.size());
    if (uri.file.empty()) throw host::InputError("--device offline:FILE needs the configuration file");
    return uri;
  }
  if (t.starts_with(kSerial)) {
    uri.kind = DeviceUri::Kind::Serial;
    uri.file = text.substr(kSerial.size());
    if (uri.file.empty()) throw host::InputError("--device serial:PATH needs the serial port's path");
    return uri;
  }
  throw host::InputError("--device " + host::QuoteInput(text) +
                         " is none of sim, sim:FILE, hartip://HOST[:PORT], hartip+tcp://HOST[:PORT], "
                         "hartips://HOST[:PORT], hartips+tcp://HOST[:PORT], serial:PATH, offline:FILE");
}

hart::MasterKind ParseMaster(std::string_view text) {
  if (text == "primary") return hart::MasterKind::Primary;
  if (text == "secondary") return hart::MasterKind::Secondary;
  throw host::InputError("unknown master " + host::QuoteInput(text) + " (primary, secondary)");
}

void CheckSecureOptions(const DeviceUri& uri, const LinkOptions& options) {
  // A device that is not secure rejects each of the three TLS options when it is given.
  if (!uri.secure()) {
    for (const auto& [given, name] :
         {std::pair{&options.psk_identity, "--psk-identity"},
          std::pair{&options.psk_key_file, "--psk-key-file"}, std::pair{&options.pcap_keys, "--pcap-keys"}}) {
      if (!given->empty())
        throw host::InputError(std::string(name) +
                               " is for a secure device (hartips:// or hartips+tcp://), not " + uri.text);
    }
    return;
  }
  if (options.psk_identity.empty() || options.psk_key_file.empty())
    throw host::InputError("--device " + uri.text + " needs --psk-identity and --psk-key-file");
  if (options.psk_identity.size() > hart::tls::kMaxIdentity)
    throw host::InputError("--psk-identity is longer than 128 characters");
  // A key log is useful only next to a capture it decrypts, so --pcap-keys without a capture is
  // refused.
  if (!options.pcap_keys.empty() && !options.capture)
    throw host::InputError("--pcap-keys goes with --pcap: the secrets decrypt that capture");
}

Connection::Connection(const DeviceUri& uri, host::Session& session, const host::Values& settings,
                       const LinkOptions& options)
    : uri_(uri), options_(options) {
  switch (uri.kind) {
    case DeviceUri::Kind::Sim:
      device_ = std::make_unique<device::Device>(session, session.device_state(), settings);
      if (options.process) device_->Run(*options.process, clock_);
      transport_ = std::make_unique<device::InProcess>(*device_);
      break;
    case DeviceUri::Kind::SimFile: {
      host::Values state = session.device_state();
      // The settings override the session's device state for any name they share.
      for (const auto& [name, value] : settings) state[name] = value;
      auto kept = std::make_unique<device::PersistentDevice>(session, std::move(state), uri.file);
      if (options.process) kept->device().Run(*options.process, clock_);
      transport_ = std::move(kept);
      break;
    }
    case DeviceUri::Kind::HartIp:
    case DeviceUri::Kind::HartIpTcp:
    case DeviceUri::Kind::HartIps:
    case DeviceUri::Kind::HartIpsTcp: {
      hart::ip::ClientOptions o;
      o.server = uri.server;
      // Only the +tcp kinds use TCP; a secure link over UDP uses datagram TLS.
      o.tcp = uri.kind == DeviceUri::Kind::HartIpTcp || uri.kind == DeviceUri::Kind::HartIpsTcp;
      if (uri.secure()) {
        hart::tls::Settings secure;
        secure.datagram = !o.tcp;
        secure.identity = options.psk_identity;
        secure.key = hart::tls::ReadKeyFile(options.psk_key_file);
        if (!options.pcap_keys.empty()) {
          keylog_ = std::make_shared<KeyLogFile>(options.pcap_keys);
          // The callback holds its own shared pointer, so the key log lives as long as the client
          // that may call it.
          secure.keylog = [keylog = keylog_](const std::string& line) { keylog->Add(line); };
        }
        o.secure = std::move(secure);
      }
      o.reply_timeout = options.timeout;
      o.tries = options.tries;
      // Frames are recorded only when a capture is requested.
      o.recorder = options.capture ? &recorder_ : nullptr;
      std::unique_ptr<hart::ip::Client> client;
      try {
        client = std::make_unique<hart::ip::Client>(o);
      } catch (const hart::ip::LinkError& e) {
        // A session that began and failed (refused, a failed handshake, no
        // answer) leaves its capture all the same.
        if (options.capture_file && !recorder_.records().empty()) {
          // When the capture is written but writing the key log fails, the capture stays written
          // and the error joins the link failure in one message.
          try {
            options.capture_file->Commit(hart::pcap::File(recorder_.link(), recorder_.records()));
            if (keylog_) keylog_->Commit();
          } catch (const host::InputError& write) {
            throw hart::ip::LinkError(std::string(e.what()) + "; " + write.what());
          }
        }
        // The original LinkError is rethrown, so a link failure is never hidden by a successful
        // write of the capture.
        throw;
      }
      // The raw pointer is taken before ownership moves into `transport_`, which keeps the client
      // alive for SetPatience and Finish.
      client_ = client.get();
      transport_ = std::move(client);
      break;
    }
    case DeviceUri::Kind::Given:
      throw std::logic_error("a given transport needs the constructor that takes it");
    case DeviceUri::Kind::Offline: {
      offline_ = host::LoadOffline(session, uri.file, options.offline_writes);
      transport_ = std::make_unique<NoDevice>(uri.text);
      break;
    }
    case DeviceUri::Kind::Serial:
      transport_ = hart::OpenSerial(uri.file, options.master);
      // `serial_` stays null if OpenSerial returns any other transport type, and SetPatience then
      // changes no serial retries.
      serial_ = dynamic_cast<hart::SerialTransport*>(transport_.get());
      break;
  }
}

Connection::Connection(std::unique_ptr<hart::Transport> transport, const LinkOptions& options)
    : options_(options), transport_(std::move(transport)) {
  uri_.kind = DeviceUri::Kind::Given;
  uri_.text = "(given transport)";
}

Connection::~Connection() = default;

bool Connection::Greet(host::HartLink& link, std::string* why, bool* replied) {
  // Without a polling address, command 0 is not sent and the greeting counts as successful.
  if (!polling_address()) return true;
  const std::uint8_t address = *polling_address();
  host::SendResult r = link.Connect(address);
  // Only an answer with response code 0 counts as success.
  if (r.answered() && r.response_code == 0) return true;
  // A refusal or a reply of the communication status came: the device is
  // there, it did not take the request.
  if (replied) *replied = link.lost().empty() && (r.answered() || r.communication_status);
  if (!why) return false;
  const std::string at = "polling address " + std::to_string(address);
  // The first reason that applies is kept, in this order: a lost link, a refusal of command 0, an
  // error in the communication status, and no answer at all.
  if (!link.lost().empty()) {
    *why = link.lost();
  } else if (r.answered()) {
    *why = "the device at " + at + " refused command 0 (" +
           (r.gave_up.empty() ? "response code " + std::to_string(r.response_code) : r.gave_up) + ")";
  } else if (r.communication_status) {
    *why = "the device at " + at + " answered command 0 with an error: " + r.failure;
  } else {
    *why = "no device answers at " + at + " of " + uri_.text + ": " + r.failure;
  }
  return false;
}

void Connection::SetPatience(const std::optional<Patience>& patience) {
  // With no patience given, the link options' timeout and tries are restored.
  if (client_)
    client_->SetTiming(patience ? patience->wait : options_.timeout,
                       patience ? patience->tries : options_.tries);
  // The serial port counts repeats after the first send, so 3 tries become 2 retries.
  if (serial_) serial_->SetRetries(patience ? patience->tries - 1 : hart::kMasterRetries);
}

void Connection::Prepare(host::HartLink& link, std::string_view lang, OutputFile* capture) {
  std::string why;
  bool replied = false;
  if (!Greet(link, &why, &replied)) {
    // The capture is written before the throw, so a failed greeting still leaves its frames in the
    // file.
    Finish(link, capture);
    throw LinkFailure(why, replied);
  }
  // The identity is the device's reply to command 0, or the in-process
  // device's state.
  misfit_ = host::CheckFit(link.descriptions(), link.session().values(), lang);
  // A configuration file that does not fit the description is bad input, while a real device that
  // does not fit can still be read but not written.
  if (misfit_ && offline_) throw host::InputError("--device " + uri_.text + ": " + *misfit_);
  if (misfit_) link.RestrictToReads(*misfit_);
}

void Connection::Finish(const host::HartLink& link, OutputFile* capture) {
  // The client is closed first, so the capture holds every frame of the session, including its
  // closing.
  if (client_) client_->Close();
  if (!capture) return;
  std::vector<std::uint8_t> file;
  if (client_) {
    const auto records = recorder_.records();
    file = hart::pcap::File(client_->capture_link(), records);
  } else {
    std::vector<host::FrameExchange> all;
    // The command 0 exchange from the greeting goes first, followed by the command's own exchanges
    // in order.
    if (link.connect_exchange()) all.push_back(*link.connect_exchange());
    all.insert(all.end(), link.exchanges().begin(), link.exchanges().end());
    file = host::PcapFile(all);
  }
  capture->Commit(file);
  // The secrets that decrypt it, when the sessions gave any.
  if (keylog_) keylog_->Commit();
}

}  // namespace kvx::ddhost
