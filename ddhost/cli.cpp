#include "ddhost/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ddhost/device_commands.h"
#include "ddhost/menu.h"
#include "ddhost/serve.h"
#include "ddhost/text.h"
#include "device/device.h"
#include "device/state_file.h"
#include "host/icon_image.h"
#include "host/json.h"
#include "host/loader.h"
#include "host/multitext.h"
#include "host/session.h"
#include "host/values.h"

namespace kvx::ddhost {

namespace {

namespace fs = std::filesystem;

constexpr const char* kComponentFile = "KVXBRN_V11430301";

// One line for the error stream: line breaks become blanks.
std::string OneLine(std::string s) {
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

// The component KVXBRN_V11430301 (also found with the platform's module
// suffix): beside this program, as the build leaves it, else in the component
// folder of the installation, relative to this program.
std::string DefaultComponentPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path dir = ec ? fs::path(".") : self.parent_path();
  auto find_in = [&ec](const fs::path& folder) -> std::optional<fs::path> {
    for (const fs::path& file : {folder / kComponentFile, folder / (std::string(kComponentFile) + ".so")}) {
      if (fs::exists(file, ec)) return file;
    }
    return std::nullopt;
  };
  if (auto beside = find_in(dir)) return beside->string();
#ifdef KVX_INSTALLED_COMPONENT_DIR
  if (auto installed = find_in((dir / KVX_INSTALLED_COMPONENT_DIR).lexically_normal()))
    return installed->string();
#endif
  return (dir / kComponentFile).string();
}

std::string FailureLine(const std::string& operation, const HostError& e) {
  return "request " + operation + " failed: error " + host::HexCode(e.number()) + ", source " + e.source() +
         ": " + e.description();
}

struct Options {
  std::string component;
  std::string state_file;
  std::vector<std::string> sets;
  std::string lang = "en";
  std::string pcap;
  std::string device = "sim";
  int address = -1;  // --address: none given
  int timeout_ms = 1000;
  int retries = 2;
  std::string master = "primary";
  std::string psk_identity, psk_key_file, pcap_keys;
  std::size_t fail_call = 0;
  // identity
  bool json = false;
  std::string icons;
  // items
  std::string kind;
  // describe
  std::vector<std::string> names;
  bool trace = false;
  // menu
  MenuOptions menu;
  // read, edit, run
  DeviceOptions commands;
  ServeOptions serve;
};

// The --pcap file must be creatable: its folder exists and it is not a folder.
void CheckPcapPath(const std::string& path) {
  if (path.empty()) throw host::InputError("--pcap needs a file name");
  std::error_code ec;
  fs::path p(path);
  if (fs::is_directory(p, ec)) throw host::InputError("--pcap '" + path + "' is a directory");
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  if (!fs::is_directory(dir, ec)) throw host::InputError("--pcap '" + path + "': no such directory");
}

class Failed {
 public:
  Failed(int status, std::string message) : status_(status), message_(std::move(message)) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

std::vector<Ptr<host::ItemRecord>> Resolve(const host::Session& session,
                                           const std::vector<std::string>& names) {
  std::vector<Ptr<host::ItemRecord>> items;
  for (const auto& name : names) {
    auto item = session.Find(name);
    if (!item) throw Failed(kExitBadInput, "unknown item '" + name + "'");
    items.push_back(std::move(item));
  }
  return items;
}

int Identity(host::Session& session, const Options& opt, std::ostream& out) {
  host::Identity id = session.ReadIdentity();
  if (!opt.icons.empty()) {
    auto bytes = [](const Picture& p) { return std::span<const std::uint8_t>(p.data, p.size); };
    std::string error;
    if (!host::WriteIconFiles(opt.icons, bytes(id.manufacturer_icon), bytes(id.device_icon), &error)) {
      throw Failed(kExitBadInput, "cannot write the icons to '" + opt.icons + "': " + error);
    }
  }
  if (opt.json) {
    out << host::DumpJson(host::IdentityJson(id)) << '\n';
  } else {
    PrintIdentity(out, id);
  }
  return kExitOk;
}

int Items(host::Session& session, const Options& opt, std::ostream& out) {
  std::optional<std::int32_t> kind;
  if (!opt.kind.empty()) {
    kind = host::KindFromName(opt.kind);
    if (!kind) {
      throw Failed(kExitBadInput, "unknown kind '" + opt.kind +
                                      "' (variable menu method array collection command relation)");
    }
  }
  for (const auto& item : session.items()) {
    if (kind && item->ref()->kind() != *kind) continue;
    out << host::KindName(item->ref()->kind()) << ' ' << item->name() << '\n';
  }
  return kExitOk;
}

// describe and dump: compute each item in turn. Human-readable output goes
// out as each record is ready; JSON only once every request succeeded.
int Describe(host::Session& session, const std::vector<Ptr<host::ItemRecord>>& items, const Options& opt,
             bool with_identity, std::ostream& out) {
  session.journal().Enable(opt.trace);
  host::Json records = host::Json::array();
  bool first = true;
  if (with_identity && !opt.json) {
    PrintIdentity(out, session.ReadIdentity());
    first = false;
  }
  for (const auto& item : items) {
    host::Outcome o = session.Compute(item);
    if (!opt.json) {
      if (!first) out << '\n';
      first = false;
      for (const auto& line : o.trace) out << line << '\n';
    }
    if (o.error) throw Failed(kExitRequestFailed, FailureLine(o.operation, *o.error));
    if (opt.json) {
      records.push_back(host::OutcomeJson(o, opt.trace));
    } else {
      PrintRecord(out, o, opt.lang);
    }
    session.journal().Clear();
  }
  if (opt.json) {
    host::Json doc;
    if (with_identity) doc["identity"] = host::IdentityJson(session.ReadIdentity());
    doc["items"] = std::move(records);
    out << host::DumpJson(doc) << '\n';
  }
  return kExitOk;
}

int Execute(CLI::App& app, const Options& opt, CLI::App* identity, CLI::App* items, CLI::App* describe,
            CLI::App* dump, std::ostream& out, std::ostream& err) {
  if (!host::IsLanguage(opt.lang))
    throw Failed(kExitBadInput, "unknown language '" + opt.lang + "' (en de fr it kt)");
  std::vector<host::Assignment> sets;
  for (const auto& text : opt.sets) sets.push_back(host::ParseAssignment(text));
  if (!opt.pcap.empty() || app.count("--pcap") > 0) CheckPcapPath(opt.pcap);

  const DeviceUri uri = ParseDeviceUri(opt.device);
  const hart::MasterKind master = ParseMaster(opt.master);
  const bool serving = opt.serve.command->parsed();
  if (app.count("--state") > 0 && (serving || uri.kind != DeviceUri::Kind::Sim)) {
    throw Failed(kExitBadInput, serving ? "--state is not for serve-device: its state is in --state-file"
                                        : "--state sets the in-process device `sim`; --device " + opt.device +
                                              " keeps its own state");
  }
  // The device's state: the in-process device's (default state, --state or
  // sim:FILE), serve-device's; with a device elsewhere the host starts from
  // the built-in values until it reads the device's.
  host::Values device_state = device::DefaultState();
  host::Values from_file;
  if (serving && !opt.serve.state_file.empty()) {
    from_file = device::LoadState(opt.serve.state_file);
  } else if (!serving && uri.kind == DeviceUri::Kind::SimFile) {
    from_file = device::LoadState(uri.file);
  } else if (app.count("--state") > 0) {
    from_file = host::ReadStateFile(opt.state_file);
  }
  for (const auto& [name, value] : from_file) device_state[name] = value;
  // The simulated device's own settings (access codes) are not the host's.
  const host::Values settings = device::TakeDeviceSettings(device_state);

  const std::string component = app.count("--component") > 0 ? opt.component : DefaultComponentPath();
  std::unique_ptr<host::Session> session = host::Session::Open(component, std::move(device_state));

  auto check_variable = [&](const std::string& name, std::string_view where) {
    auto item = session->Find(name);
    if (!item || item->ref()->kind() != ItemKind::Variable) {
      throw Failed(kExitBadInput, "unknown variable '" + name + "' " + std::string(where));
    }
  };
  for (const auto& [name, value] : from_file) {
    if (!device::IsDeviceSetting(name)) check_variable(name, "in the state file");
  }
  for (const auto& a : sets) check_variable(a.name, "in --set");
  const bool menu = app.get_subcommand("menu")->parsed();
  const bool device_command = DeviceCommandParsed(opt.commands);
  if (device_command) CheckDeviceCommand(*session, opt.commands);

  // The commands that show or change the device's values reach it first:
  // the host learns its address, uploads from a device elsewhere, and
  // checks that the description fits; --set then overrides the host's
  // values.
  LinkOptions link_options;
  if (opt.address >= 0) link_options.polling_address = static_cast<std::uint8_t>(opt.address);
  link_options.timeout = std::chrono::milliseconds(opt.timeout_ms);
  link_options.tries = opt.retries + 1;
  link_options.capture = !opt.pcap.empty();
  link_options.master = master;
  link_options.psk_identity = opt.psk_identity;
  link_options.psk_key_file = opt.psk_key_file;
  link_options.pcap_keys = opt.pcap_keys;
  CheckSecureOptions(uri, link_options);
  std::optional<Connection> connection;
  std::optional<host::HartLink> link;
  if (menu || device_command) {
    connection.emplace(uri, *session, settings, link_options);
    link.emplace(*session, connection->transport());
    connection->Prepare(*link, opt.lang, opt.pcap);
  }
  for (const auto& a : sets) session->values()[a.name] = a.value;
  if (opt.fail_call > 0) session->journal().FailAt(opt.fail_call);

  if (identity->parsed()) return Identity(*session, opt, out);
  if (items->parsed()) return Items(*session, opt, out);
  if (describe->parsed()) return Describe(*session, Resolve(*session, opt.names), opt, false, out);
  if (dump->parsed()) return Describe(*session, session->items(), opt, true, out);
  if (serving) return Serve(*session, opt.serve, settings, out, std::cerr);
  if (menu) {
    if (connection->misfit()) err << "ddhost: " << *connection->misfit() << '\n';
    const int status = RunMenu(*session, opt.menu, opt.lang, out);
    connection->Finish(*link, opt.pcap);
    return status;
  }
  if (device_command)
    return RunDeviceCommand(*session, opt.commands, *connection, *link, opt.lang, opt.pcap, std::cin, out, err);
  throw Failed(kExitBadInput, "a command is required (see ddhost --help)");
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options opt;
  CLI::App app{"The reference host of the Corvan / 51 device description component.", "ddhost"};
  app.require_subcommand(1);
  app.add_option("--component", opt.component,
                 "the component library to load (default: the one beside ddhost, else the installed one)");
  app.add_option("--state", opt.state_file, "JSON object of device parameter values over the default state");
  app.add_option("--set", opt.sets, "NAME=VALUE: sets the host's current value of a variable (repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--lang", opt.lang, "language of human-readable output: en de fr it kt");
  app.add_option("--pcap", opt.pcap, "write the HART frames exchanged with the device to FILE (pcap)");
  app.add_option("--device", opt.device,
                 "the device: sim (default, in-process), sim:FILE (in-process, state kept in FILE), "
                 "hartip://HOST[:PORT], hartip+tcp://HOST[:PORT] (HART-IP, port 5094 by default), "
                 "hartips://HOST[:PORT] (DTLS), hartips+tcp://HOST[:PORT] (TLS), serial:PATH (a HART modem)");
  app.add_option("--psk-identity", opt.psk_identity, "secure HART-IP: the client's PSK identity");
  app.add_option("--psk-key-file", opt.psk_key_file,
                 "secure HART-IP: FILE holding the pre-shared key in hex (readable by its owner only)");
  app.add_option("--pcap-keys", opt.pcap_keys,
                 "secure HART-IP with --pcap: write the TLS secrets to FILE (NSS key-log format)");
  app.add_option("--address", opt.address,
                 "the device's polling address behind the connection (0 to 63, default 0)")
      ->check(CLI::Range(0, 63));
  app.add_option("--timeout", opt.timeout_ms,
                 "HART-IP: milliseconds to wait for each response (default 1000)")
      ->check(CLI::Range(1, 60000));
  app.add_option("--retries", opt.retries, "HART-IP over UDP: times a request is sent again (default 2)")
      ->check(CLI::Range(0, 10));
  app.add_option("--master", opt.master,
                 "serial: the host's master address, primary (default) or secondary");
  app.add_option("--fail-call", opt.fail_call,
                 "testing aid: fail the K-th host call that the component makes after registration")
      ->check(CLI::PositiveNumber);

  auto* identity = app.add_subcommand("identity", "what KernelInformation and the library's resources tell");
  identity->add_flag("--json", opt.json, "JSON output");
  identity->add_option("--icons", opt.icons, "write the two icons to DIR (.ico and .png)");

  auto* items = app.add_subcommand("items", "the registered items in registration order");
  items->add_option("--kind", opt.kind,
                    "only items of KIND (variable menu method array collection command relation)");

  auto* describe = app.add_subcommand("describe", "compute and print the records of the named items");
  describe->add_option("names", opt.names, "item names")->required();
  describe->add_flag("--json", opt.json, "JSON output");
  describe->add_flag("--trace", opt.trace, "also the journal of host calls of each request");

  auto* dump = app.add_subcommand("dump", "every registered item's record, in registration order");
  dump->add_flag("--json", opt.json, "JSON output");

  AddMenuCommand(app, opt.menu);
  AddServeCommand(app, opt.serve);
  AddDeviceCommands(app, opt.commands);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    if (app.get_subcommands().empty() && !app.remaining().empty() &&
        app.remaining().front().rfind("-", 0) != 0) {
      message = "unknown command '" + app.remaining().front() + "'";
    } else if (app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      message = "a command is required";
    }
    err << "ddhost: " << OneLine(message) << " (see ddhost --help)\n";
    return kExitBadInput;
  }

  try {
    return Execute(app, opt, identity, items, describe, dump, out, err);
  } catch (const LinkFailure& e) {
    err << "ddhost: " << OneLine(e.what()) << '\n';
    return kExitNoAnswer;
  } catch (const hart::ip::LinkError& e) {
    err << "ddhost: " << OneLine(e.what()) << '\n';
    return kExitNoAnswer;
  } catch (const Failed& f) {
    err << "ddhost: " << OneLine(f.message()) << '\n';
    return f.status();
  } catch (const host::InputError& e) {
    err << "ddhost: " << OneLine(e.what()) << '\n';
    return kExitBadInput;
  } catch (const host::LoadError& e) {
    err << "ddhost: " << OneLine(e.what()) << '\n';
    return kExitBadInput;
  } catch (const host::RequestFailed& e) {
    err << "ddhost: " << OneLine(FailureLine(e.operation(), e.error())) << '\n';
    return kExitRequestFailed;
  } catch (const HostError& e) {
    err << "ddhost: " << OneLine(FailureLine("(host)", e)) << '\n';
    return kExitRequestFailed;
  } catch (const std::exception& e) {
    err << "ddhost: " << OneLine(e.what()) << '\n';
    return kExitBadInput;
  } catch (...) {
    err << "ddhost: unexpected failure\n";
    return kExitBadInput;
  }
}

}  // namespace kvx::ddhost
