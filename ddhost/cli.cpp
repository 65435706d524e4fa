/*
 * The ddhost command line: Run declares the global options and the subcommands on a CLI11 parser,
 * parses argv, turns parse errors and help requests into output and an exit status, and then hands
 * the parsed Options to Execute. Execute checks the language, the --set assignments, the start
 * state and the names they use against the opened session, builds the link options, and then runs
 * one command. Serving, identity, items and a two-file diff run without connecting; every other
 * command connects, prepares the session, and runs the web view, a configuration command or a
 * device command. Anything thrown out of Execute reaches ReportFailure, which writes one line to
 * the error stream and returns the status for its category.
 */
#include "ddhost/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "ddhost/configurations.h"
#include "ddhost/device_commands.h"
#include "ddhost/info.h"
#include "ddhost/menu.h"
#include "ddhost/output_file.h"
#include "ddhost/scan.h"
#include "ddhost/serve.h"
#include "ddhost/text.h"
#include "ddhost/web.h"
#include "device/device.h"
#include "device/state_file.h"
#include "hart/bytes.h"
#include "host/core/atomic_file.h"
#include "host/core/error.h"
#include "host/core/loader.h"
#include "host/core/multitext.h"
#include "host/core/session.h"
#include "host/core/values.h"
#include "host/link/pcap.h"
#include "host/presentation/icon_image.h"
#include "host/presentation/json.h"

namespace kvx::ddhost {

namespace {

namespace fs = std::filesystem;

// The component's file name, looked for both as is and with ".so" appended.
constexpr const char* kComponentFile = "KVXBRN_V11430301";

// One line for the error stream: line breaks become blanks, and any other
// byte that could act on a terminal that is still in it (outside input the
// line did not quote) is escaped.
std::string OneLine(const std::string& s) {
  // Example: "bad\nname" becomes "bad name", and a lone escape byte is replaced by whatever
  // hart::EscapedByte gives for it.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // Taken as unsigned so that bytes from 0x80 up are not negative and do not fall under the `<
    // 0x20` test; multi-byte UTF-8 text passes unchanged.
    const auto b = static_cast<unsigned char>(c);
    // Line breaks are tested first, so they become a blank rather than an escape.
    if (c == '\n' || c == '\r') {
      out += ' ';
    } else if (b < 0x20 || b == 0x7F) {
      out += hart::EscapedByte(b);
    } else {
      out += c;
    }
  }
  return out;
}

// The component KVXBRN_V11430301 (also found with the platform's module
// suffix): beside this program, as the build leaves it, else in the component
// folder of the installation, relative to this program.
std::string DefaultComponentPath() {
  std::error_code ec;
  // /proc/self/exe names this program's file; if it cannot be read, ec is set and the search
  // starts in the current directory instead.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path dir = ec ? fs::path(".") : self.parent_path();
  // Shares ec with the outer scope: a failing exists() counts as not found rather than throwing.
  auto find_in = [&ec](const fs::path& folder) -> std::optional<fs::path> {
    // The plain name is tried before the ".so" name, so when both exist the plain one is returned.
    for (const fs::path& file : {folder / kComponentFile, folder / (std::string(kComponentFile) + ".so")}) {
      if (fs::exists(file, ec)) return file;
    }
    return std::nullopt;
  };
  if (auto beside = find_in(dir)) return beside->string();
#ifdef KVX_INSTALLED_COMPONENT_DIR
  // Only built in when the macro is defined; the installed folder is taken relative to the
  // program's folder and normalised.
  if (auto installed = find_in((dir / KVX_INSTALLED_COMPONENT_DIR).lexically_normal()))
    return installed->string();
#endif
  // Nothing found: the plain name beside the program is returned anyway, so the session's failure
  // to open names the path that was expected.
  return (dir / kComponentFile).string();
}

// The component as given, or with the module suffix added or taken off
// when only that file exists.
std::string ComponentPath(const std::string& given) {
  std::error_code ec;
  // Examples: "lib.so" missing but "lib" present gives "lib"; "lib" missing but "lib.so" present
  // gives "lib.so".
  if (fs::exists(given, ec)) return given;
  const std::string suffix = ".so";
  // The size test keeps a bare ".so" from being stripped to an empty name.
  if (given.size() > suffix.size() && given.ends_with(suffix)) {
    std::string plain = given.substr(0, given.size() - suffix.size());
    if (fs::exists(plain, ec)) return plain;
  } else if (fs::exists(given + suffix, ec)) {
    return given + suffix;
  }
  // When no variant exists, the name is returned unchanged and the session's open reports it.
  return given;
}

// The values the parser binds; one instance lives through Run and is passed on to Execute.
struct Options {
  std::string component;
  std::string state_file;
  std::vector<std::string> sets;
  std::string lang = "en";
  std::string pcap;
  std::string device = "sim";
  // MakeLinkOptions sets a polling address only when this is 0 or more, and scan refuses any given
  // value.
  int address = -1;  // --address: none given
  int timeout_ms = 1000;
  int retries = 2;
  std::string master = "primary";
  std::string psk_identity, psk_key_file, pcap_keys;
  // 0 leaves fault injection off; the validator only accepts 1 or more when the option is given.
  std::size_t fail_call = 0;
  std::string process;  // --process SPEC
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
  ScanOptions scan;
  InfoOptions info;
  // upload, diff, download
  ConfigOptions config;
  ServeOptions serve;
  WebOptions web;
};

// A refusal of the command line itself (bad usage, an unknown name).
host::Error Refusal(const std::string& message) {
  // Thrown out of Execute and reported by ReportFailure with the exit status host::ExitStatus
  // gives to the BadInput category.
  return host::Error(host::ErrorCategory::BadInput, message);
}

// Keeps the order and any repeats of the names; the first unknown name throws before any item is
// computed.
std::vector<Ptr<host::ItemRecord>> Resolve(const host::Session& session,
                                           const std::vector<std::string>& names) {
  std::vector<Ptr<host::ItemRecord>> items;
  for (const auto& name : names) {
    auto item = session.Find(name);
    if (!item) throw Refusal("unknown item " + host::QuoteInput(name));
    items.push_back(std::move(item));
  }
  return items;
}

int Identity(host::Session& session, const Options& opt, std::ostream& out) {
  host::Identity id = session.ReadIdentity();
  // The icons are written before anything is printed, so a failing write refuses the command with
  // no identity on the output.
  if (!opt.icons.empty()) {
    auto bytes = [](const Picture& p) { return std::span<const std::uint8_t>(p.data, p.size); };
    std::string error;
    if (!host::WriteIconFiles(opt.icons, bytes(id.manufacturer_icon), bytes(id.device_icon), &error)) {
      throw Refusal("cannot write the icons to " + host::QuoteInput(opt.icons) + ": " + error);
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
    // An empty --kind leaves `kind` unset, and every item is listed.
    kind = host::KindFromName(opt.kind);
    if (!kind) {
      throw Refusal("unknown kind " + host::QuoteInput(opt.kind) +
                    " (variable menu method array collection command relation)");
    }
  }
  for (const auto& item : session.items()) {
    // Items are listed in the session's order, filtered on the referenced item's kind.
    if (kind && item->ref()->kind() != *kind) continue;
    out << host::KindName(item->ref()->kind()) << ' ' << item->name() << '\n';
  }
  return kExitOk;
}

// describe and dump: compute each item in turn. Human-readable output goes
// out as each record is ready; JSON only once every request succeeded.
int Describe(host::Session& session, const std::vector<Ptr<host::ItemRecord>>& items, const Options& opt,
             bool with_identity, std::ostream& out) {
  // The journal records host calls only with --trace; it is cleared after each item, so each trace
  // covers a single request.
  session.journal().Enable(opt.trace);
  host::Json records = host::Json::array();
  bool first = true;
  // In text mode the identity comes first, and `first` puts a blank line before each record that
  // follows it.
  if (with_identity && !opt.json) {
    PrintIdentity(out, session.ReadIdentity());
    first = false;
  }
  for (const auto& item : items) {
    host::Outcome o = session.Compute(item);
    if (!opt.json) {
      if (!first) out << '\n';
      first = false;
      // The trace is printed before the error test, so the host calls of a failing request are
      // still shown.
      for (const auto& line : o.trace) out << line << '\n';
    }
    // The first failing request stops the loop; in JSON mode nothing has been written yet, so the
    // output stays empty.
    if (o.error) throw host::RequestFailed(o.operation, *o.error);
    if (opt.json) {
      records.push_back(host::OutcomeJson(o, opt.trace));
    } else {
      PrintRecord(out, o, opt.lang);
    }
    session.journal().Clear();
  }
  if (opt.json) {
    host::Json doc;
    // In JSON the identity is read only after every item succeeded and goes in beside the records.
    if (with_identity) doc["identity"] = host::IdentityJson(session.ReadIdentity());
    doc["items"] = std::move(records);
    out << host::DumpJson(doc) << '\n';
  }
  return kExitOk;
}

// The device's state as a command starts it: the in-process device's
// (default state, --state or sim:FILE), serve-device's; with a device
// elsewhere the host starts from the built-in values until it reads the
// device's. `from_file` is what a file set; `settings` the simulated
// device's own settings (access codes), which are not the host's.
struct StartState {
  host::Values state;
  host::Values from_file;
  host::Values settings;
};

StartState LoadStartState(CLI::App& app, const Options& opt, const DeviceUri& uri, bool serving) {
  // --state only seeds the in-process device `sim`; with serve-device or any other device it is
  // refused before any file is read.
  if (app.count("--state") > 0 && (serving || uri.kind != DeviceUri::Kind::Sim)) {
    throw Refusal(serving ? "--state is not for serve-device: its state is in --state-file"
                          : "--state sets the in-process device `sim`; --device " + opt.device +
                                " keeps its own state");
  }
  // The file values overlay the default state name by name: a default of X=1 and a file holding
  // X=2 give X=2, and defaults the file leaves out stay.
  host::Values device_state = device::DefaultState();
  host::Values from_file;
  // A file that the command writes back is checked at start (a regular
  // file or a new path).
  if (serving && !opt.serve.state_file.empty()) {
    // The path is checked before loading, so a path that cannot be written back is refused at
    // start rather than at the end.
    host::CheckOutputPath(opt.serve.state_file, "state file");
    from_file = device::LoadState(opt.serve.state_file);
  } else if (!serving && uri.kind == DeviceUri::Kind::SimFile) {
    host::CheckOutputPath(uri.file, "state file");
    from_file = device::LoadState(uri.file);
  } else if (app.count("--state") > 0) {
    from_file = host::ReadStateFile(opt.state_file);
  }
  for (const auto& [name, value] : from_file) device_state[name] = value;
  // The device's settings are taken from the merged state, so the state file can set them as well.
  host::Values settings = device::TakeDeviceSettings(device_state);
  return {std::move(device_state), std::move(from_file), std::move(settings)};
}

// The link's options, the secure ones checked for every command.
LinkOptions MakeLinkOptions(CLI::App& app, const Options& opt, const DeviceUri& uri, bool serving,
                            hart::MasterKind master, OutputFile* capture) {
  LinkOptions link_options;
  // The parser limits --address to 0..63, so the narrowing cast keeps the value.
  if (opt.address >= 0) link_options.polling_address = static_cast<std::uint8_t>(opt.address);
  link_options.timeout = std::chrono::milliseconds(opt.timeout_ms);
  // Retries count resends: the default of 2 gives 3 tries.
  link_options.tries = opt.retries + 1;
  link_options.capture = capture != nullptr;
  link_options.capture_file = capture;
  link_options.master = master;
  link_options.psk_identity = opt.psk_identity;
  link_options.psk_key_file = opt.psk_key_file;
  link_options.pcap_keys = opt.pcap_keys;
  // Writes are allowed offline for the web view, a parsed edit command, or a download that is not
  // a dry run.
  link_options.offline_writes = opt.web.command->parsed() ||
                                (opt.commands.edit && opt.commands.edit->parsed()) ||
                                (opt.config.download && opt.config.download->parsed() && !opt.config.dry_run);
  if (app.count("--process") > 0) {
    // --process is refused for serve-device and for any device that is not in-process.
    if (serving || (uri.kind != DeviceUri::Kind::Sim && uri.kind != DeviceUri::Kind::SimFile))
      throw Refusal(serving ? "--process for serve-device goes after the command"
                            : "--process drives the in-process device (sim, sim:FILE); --device " +
                                  opt.device + " measures its own process");
    link_options.process = device::ParseProcess(opt.process);
  } else if (opt.web.command->parsed() &&
             (uri.kind == DeviceUri::Kind::Sim || uri.kind == DeviceUri::Kind::SimFile)) {
    // The browser view lives on: its in-process device measures the default
    // profile, as a served device does; a one-shot command's device stands
    // still, so that what it prints is the state's own values.
    link_options.process = device::Profile::Parse(device::Profile::kDefault);
  }
  // Checked after every field is set, because the secure checks read the finished options.
  CheckSecureOptions(uri, link_options);
  return link_options;
}

int Execute(CLI::App& app, Options& opt, CLI::App* identity, CLI::App* items, CLI::App* describe,
            CLI::App* dump, std::ostream& out, std::ostream& err) {
  // The language is checked first, so a bad --lang is refused before any file is opened or loaded.
  if (!host::IsLanguage(opt.lang))
    throw Refusal("unknown language " + host::QuoteInput(opt.lang) + " (en de fr it kt)");
  std::vector<host::Assignment> sets;
  // Every --set is parsed before the capture file or the component is opened.
  for (const auto& text : opt.sets) sets.push_back(host::ParseAssignment(text));
  // Output files are opened before anything is sent.
  std::optional<OutputFile> capture;
  if (app.count("--pcap") > 0) capture.emplace(opt.pcap, "--pcap");

  const DeviceUri uri = ParseDeviceUri(opt.device);
  const hart::MasterKind master = ParseMaster(opt.master);
  const bool serving = opt.serve.command->parsed();
  StartState start = LoadStartState(app, opt, uri, serving);
  const host::Values& from_file = start.from_file;
  const host::Values& settings = start.settings;

  // An explicit --component may leave out or add the ".so" suffix; without it the search starts
  // beside the program.
  const std::string component =
      app.count("--component") > 0 ? ComponentPath(opt.component) : DefaultComponentPath();
  // The session takes the merged state; from_file and settings stay behind in `start`, which
  // outlives the references to them.
  std::unique_ptr<host::Session> session = host::Session::Open(component, std::move(start.state));

  auto check_variable = [&](const std::string& name, std::string_view where) {
    auto item = session->Find(name);
    // A name that is registered but not a variable is refused the same way as an unknown one.
    if (!item || item->ref()->kind() != ItemKind::Variable) {
      throw Refusal("unknown variable " + host::QuoteInput(name) + " " + std::string(where));
    }
  };
  for (const auto& [name, value] : from_file) {
    // Device settings are not host variables, so they are skipped here.
    if (!device::IsDeviceSetting(name)) check_variable(name, "in the state file");
  }
  for (const auto& a : sets) check_variable(a.name, "in --set");
  const LinkOptions link_options =
      MakeLinkOptions(app, opt, uri, serving, master, capture ? &*capture : nullptr);
  // Arms fault injection for the commands that return before the upload below; the upload path
  // disarms it and re-arms it later.
  if (opt.fail_call > 0) session->journal().FailAt(opt.fail_call);
  // serve-device returns here, before any of the one-shot commands.
  if (serving) return Serve(*session, opt.serve, settings, out, std::cerr);

  if (identity->parsed()) {
    // The component's identity needs no device.
    const int status = Identity(*session, opt, out);
    // The capture file is still written, with no frames, since no device is reached.
    if (capture) capture->Commit(host::PcapFile({}));
    return status;
  }
  if (items->parsed()) {
    const int status = Items(*session, opt, out);
    if (capture) capture->Commit(host::PcapFile({}));
    return status;
  }
  if (opt.scan.command->parsed()) {
    // Every address, with short waits: the description need not fit.
    if (opt.address >= 0) throw Refusal("scan polls every polling address: --address is not for it");
    Connection connection(uri, *session, settings, link_options);
    host::HartLink link(*session, connection.transport());
    // An explicit --timeout or --retries applies per address; otherwise each address waits
    // kScanWait and is polled once (--retries 2 would give 3 polls).
    const Patience poll{app.count("--timeout") > 0 ? link_options.timeout : kScanWait,
                        app.count("--retries") > 0 ? link_options.tries : 1};
    return Scan(connection, link, poll, opt.scan.json, capture ? &*capture : nullptr, out, err);
  }
  // What can be refused is refused before the device is reached.
  const bool menu = app.get_subcommand("menu")->parsed();
  std::vector<Ptr<host::ItemRecord>> described;
  // Names are resolved before connecting, so an unknown name is refused without any traffic.
  if (describe->parsed()) described = Resolve(*session, opt.names);
  // Offline the menu tree starts from the offline root menu.
  if (menu && uri.offline() && app.get_subcommand("menu")->count("name") == 0)
    opt.menu.name = "offline_root_menu";
  if (menu) CheckMenuName(*session, opt.menu.name);
  if (DeviceCommandParsed(opt.commands)) CheckDeviceCommand(*session, opt.commands);
  const bool config = ConfigCommandParsed(opt.config);
  if (config) PrepareConfigCommand(*session, opt.config);
  // A diff of two files returns before any connection is opened.
  if (config && !ConfigNeedsDevice(opt.config)) {
    // Two files: no device.
    const int status = DiffFiles(*session, opt.config, opt.lang, out);
    if (capture) capture->Commit(host::PcapFile({}));
    return status;
  }

  // The commands that show or change the device's values reach it first:
  // the host learns its address and checks that the description fits; the
  // upload follows (a device behind a link: the reads on demand of menu,
  // read, edit and run), then --set overrides the host's values.
  Connection connection(uri, *session, settings, link_options);
  host::HartLink link(*session, connection.transport());
  // Called by RunDeviceCommand once the device is ready; it picks the first parsed command that
  // only shows values and refuses when there is none.
  auto shows_values = [&](host::Operation& op) -> int {
    if (describe->parsed()) return Describe(*session, described, opt, false, out);
    if (dump->parsed()) return Describe(*session, session->items(), opt, true, out);
    if (menu) return RunMenu(op, opt.menu, out);
    if (opt.info.command->parsed()) return ShowInfo(op.Info(), opt.info.json, out);
    throw Refusal("a command is required (see ddhost --help)");
  };
  // The fault injection counts the component's calls from the command's own
  // requests on, after the upload.
  session->journal().FailAt(0);
  // Prepare learns the address, checks the description against the device and uploads, writing
  // frames to the capture when one is open.
  connection.Prepare(link, opt.lang, capture ? &*capture : nullptr);
  if (opt.web.command->parsed()) {
    // The page reads what it shows as it shows it.
    // A long-running view keeps the frames only for a capture asked for.
    link.set_recording(capture.has_value());
    int status = kExitOk;
    try {
      status = RunWeb(*session, connection, link, opt.web, opt.lang, out);
    } catch (...) {
      // Whatever was exchanged goes into the capture, however the view ends.
      try {
        // Finish writes the capture; an input error it raises is only logged, so the view's own
        // exception is the one rethrown.
        connection.Finish(link, capture ? &*capture : nullptr);
      } catch (const host::InputError& e) {
        err << "ddhost: " << OneLine(e.what()) << '\n';
      }
      throw;
    }
    // The normal end also finishes the connection, which commits the capture.
    connection.Finish(link, capture ? &*capture : nullptr);
    return status;
  }
  const CommandContext context{.session = *session,
                               .connection = connection,
                               .link = link,
                               .sets = sets,
                               .lang = opt.lang,
                               .in = std::cin,
                               .out = out,
                               .shown = err,
                               .ready = [&] {
                                 // Re-arms fault injection at the point the command's own requests
                                 // begin, so --fail-call counts from there.
                                 if (opt.fail_call > 0) session->journal().FailAt(opt.fail_call);
                               }};
  if (config) return RunConfigCommand(opt.config, context);
  // The last argument tells RunDeviceCommand whether the command shows values (menu or info) and
  // so needs shows_values.
  return RunDeviceCommand(opt.commands, context, shows_values, menu || opt.info.command->parsed());
}

}  // namespace

// Printed both in the main help's footer and as the help topic exit-status.
const char* const kExitStatusHelp =
    "Exit status:\n"
    "  0  success: everything asked was done\n"
    "  1  bad usage or bad input (unknown command, item or option, malformed or refused value, a file that\n"
    "     cannot be read or written, a request that cannot be built): refused before anything was sent,\n"
    "     or an output that could not be written\n"
    "  2  a request of the component failed\n"
    "  3  the device refused a request (an error response code, or its communication status) or a method\n"
    "     aborted (the transcript is still printed, the capture still written)\n"
    "  4  the device did not answer (scan: no device at any polling address), or the connection failed\n"
    "  70 internal error: a fault of ddhost itself, not of the input or the device\n"
    "ddhost diff: 0 when the two configurations are equal, 1 when they differ (the differences on standard\n"
    "  output) or when a file is refused (one line on standard error, nothing on standard output)\n";

namespace {

// The global options, which come before the command.
constexpr std::string_view kGlobalOptions[] = {
    "--component",    "--state",     "--set",     "--lang",    "--pcap",    "--device", "--psk-identity",
    "--psk-key-file", "--pcap-keys", "--address", "--timeout", "--retries", "--master", "--fail-call"};

// The command of that name, or null.
CLI::App* FindCommand(const CLI::App& app, std::string_view name) {
  // The filter accepts every command, so each subcommand is compared by name.
  for (CLI::App* command : const_cast<CLI::App&>(app).get_subcommands([](CLI::App*) { return true; })) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

// A global option given after the command: its name, or nothing.
std::optional<std::string> GlobalOptionAfterCommand(int argc, const char* const* argv, const CLI::App& app) {
  // Example: "ddhost --lang de menu --timeout 5" skips --lang and its value, finds the command
  // menu, then returns "--timeout".
  bool after = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!after) {
      // Skip the global options and their values up to the command.
      bool global = false;
      for (auto g : kGlobalOptions) {
        if (arg == g) {
          global = true;
          // The separate "--option VALUE" form: the value is skipped as well, so it cannot be
          // taken for the command.
          ++i;
        } else if (arg.starts_with(std::string(g) + "=")) {
          global = true;
        }
      }
      // Only a word that names a command marks where the command starts; any other word or option
      // is passed over.
      if (!global && !arg.starts_with("-") && FindCommand(app, arg) != nullptr) after = true;
      continue;
    }
    for (auto g : kGlobalOptions) {
      if (arg == g || arg.starts_with(std::string(g) + "=")) return std::string(g);
    }
  }
  return std::nullopt;
}

// A whole number from `min` up, in plain words when it is not.
CLI::Validator WholeNumberFrom(std::uint64_t min, std::string what) {
  return CLI::Validator(
      [min, what](const std::string& text) {
        // Only decimal digits are accepted, so signs, blanks and an empty text fail.
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        // At most 19 digits stay below 10^19, under the 64-bit maximum of about 1.8×10^19, so
        // stoull cannot overflow.
        bool fits = digits && text.size() < 20;
        if (fits && std::stoull(text) < min) fits = false;
        // For a CLI11 validator an empty string means the text is accepted; any other string is
        // the error message.
        return fits ? std::string()
                    : host::QuoteInput(text) + " is not " + what + ": a whole number from " +
                          std::to_string(min) + " to 18446744073709551615";
      },
      "N");
}

}  // namespace

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options opt;
  CLI::App app{"The reference host of the Corvan / 51 device description component.", "ddhost"};
  // Exactly one command must be given; none or more than one is a parse error.
  app.require_subcommand(1);
  app.footer(
      std::string("Global options come before the command: ddhost [GLOBAL OPTIONS] COMMAND [ARGS].\n"
                  "--set is a testing aid: it sets the host's raw value for the command's run, unchecked\n"
                  "(any kind, any value, even out of range), so that the component's behaviour for it can\n"
                  "be shown; a request that cannot be built from such values is refused with status 1.\n"
                  "ddhost COMMAND --help shows an example of each command.\n\n") +
      kExitStatusHelp);
  app.add_option("--component", opt.component,
                 "the component library to load, with or without its file-name extension (default: the one "
                 "beside ddhost, else the installed one)");
  app.add_option("--state", opt.state_file, "JSON object of device parameter values over the default state");
  app.add_option("--set", opt.sets,
                 "NAME=VALUE: sets the host's raw current value of a variable, unchecked (a testing aid; "
                 "repeatable)")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--lang", opt.lang, "language of human-readable output: en de fr it kt");
  app.add_option("--pcap", opt.pcap, "write the HART frames exchanged with the device to FILE (pcap)");
  app.add_option("--device", opt.device,
                 "the device: sim (default, in-process), sim:FILE (in-process, state kept in FILE), "
                 "hartip://HOST[:PORT], hartip+tcp://HOST[:PORT] (HART-IP, port 5094 by default), "
                 "hartips://HOST[:PORT] (DTLS), hartips+tcp://HOST[:PORT] (TLS), serial:PATH (a HART modem), "
                 "offline:FILE (a configuration file, no HART traffic)");
  app.add_option("--psk-identity", opt.psk_identity, "secure HART-IP: the client's PSK identity");
  app.add_option("--psk-key-file", opt.psk_key_file,
                 "secure HART-IP: FILE holding the pre-shared key in hex (readable by its owner only)");
  app.add_option("--pcap-keys", opt.pcap_keys,
                 "secure HART-IP with --pcap: write the TLS secrets to FILE (NSS key-log format)");
  app.add_option("--address", opt.address,
                 "the device's polling address behind the connection (0 to 63, default 0)")
      ->check(CLI::Range(0, 63));
  app.add_option(
         "--timeout", opt.timeout_ms,
         "HART-IP: milliseconds to wait for each response (default 1000; scan: at each address, default "
         "500)")
      ->check(CLI::Range(1, 60000));
  app.add_option(
         "--retries", opt.retries,
         "HART-IP over UDP: times a request is sent again (default 2; scan: times each address is polled "
         "again, also over a serial link, default 0)")
      ->check(CLI::Range(0, 10));
  app.add_option("--master", opt.master, "serial: the host's master address, primary (default) or secondary");
  app.add_option("--process", opt.process,
                 "the in-process device measures a moving flow (m³/h) from now on: constant:V, "
                 "ramp:FROM:TO:SECONDS, sine:MEAN:AMPLITUDE:PERIOD, steps:V1,V2,...:SECONDS, "
                 "noise:MEAN:AMPLITUDE[:SEED], parts joined by '+', or default (sine:12.5:2.5:60, what web "
                 "measures without it); off or without it the flow stays as the state has it");
  app.add_option("--fail-call", opt.fail_call,
                 "testing aid: fail the K-th host call that the component makes after registration")
      ->check(WholeNumberFrom(1, "a call number"));

  auto* identity = app.add_subcommand("identity", "what KernelInformation and the library's resources tell");
  identity->add_flag("--json", opt.json, "JSON output");
  identity->add_option("--icons", opt.icons, "write the two icons to DIR (.ico and .png)");
  identity->footer("Example: ddhost identity --json");

  auto* items = app.add_subcommand("items", "the registered items in registration order");
  items->add_option("--kind", opt.kind,
                    "only items of KIND (variable menu method array collection command relation)");
  items->footer("Example: ddhost items --kind method");

  auto* describe = app.add_subcommand("describe", "compute and print the records of the named items");
  describe->add_option("names", opt.names, "item names")->required();
  describe->add_flag("--json", opt.json, "JSON output");
  describe->add_flag("--trace", opt.trace, "also the journal of host calls of each request");
  describe->footer("Example: ddhost describe CURROUTPSPAN --trace");

  auto* dump = app.add_subcommand("dump", "every registered item's record, in registration order");
  dump->add_flag("--json", opt.json, "JSON output");
  dump->footer("Example: ddhost dump --json > records.json");

  std::string help_topic;
  auto* help = app.add_subcommand("help", "this help, or a topic: exit-status");
  help->add_option("topic", help_topic, "exit-status");
  help->footer("Example: ddhost help exit-status");

  AddMenuCommand(app, opt.menu)->footer("Example: ddhost --lang de menu --depth 1");
  AddServeCommand(app, opt.serve);
  AddWebCommand(app, opt.web);
  AddDeviceCommands(app, opt.commands);
  AddScanCommand(app, opt.scan);
  AddInfoCommand(app, opt.info);
  AddConfigCommands(app, opt.config);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    // The more specific diagnoses replace the parser's message: first a global option after the
    // command, then an unknown command word, then a missing command.
    if (auto global = GlobalOptionAfterCommand(argc, argv, app)) {
      message = "the global option " + *global + " comes before the command (ddhost " + *global +
                " ... COMMAND ...)";
    } else if (app.get_subcommands().empty() && !app.remaining().empty() &&
               app.remaining().front().rfind("-", 0) != 0) {
      message = "unknown command " + host::QuoteInput(app.remaining().front());
    } else if (app.get_subcommands().empty() && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      message = "a command is required";
    }
    err << "ddhost: " << OneLine(message) << " (see ddhost --help)\n";
    // Every parse error ends with the bad-usage status, before Execute runs.
    return kExitBadInput;
  }
  if (help->parsed()) {
    if (help_topic.empty()) {
      out << app.help();
      return kExitOk;
    }
    if (help_topic == "exit-status") {
      out << kExitStatusHelp;
      return kExitOk;
    }
    // A topic naming a command prints that command's help; the help command itself is excluded.
    if (auto* command = FindCommand(app, help_topic); command != nullptr && command != help) {
      out << command->help();
      return kExitOk;
    }
    err << "ddhost: no help on " << host::QuoteInput(help_topic) << " (topics: exit-status, or a command)\n";
    return kExitBadInput;
  }

  try {
    return Execute(app, opt, identity, items, describe, dump, out, err);
  } catch (...) {
    return ReportFailure(err);
  }
}

int ReportFailure(std::ostream& err) {
  // Called from inside a catch block, so there is an exception in flight for host::CurrentFailure
  // to classify; its line passes through OneLine and its category gives the exit status.
  const host::Failure failure = host::CurrentFailure();
  err << "ddhost: " << OneLine(failure.line) << '\n';
  return host::ExitStatus(failure.category);
}

}  // namespace kvx::ddhost
