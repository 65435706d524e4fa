/*
 * Shows the device-at-a-glance for the `info` command, either as JSON or as aligned rows, and
 * derives the exit status from the info's trouble. PrintInfo writes one row per item with the key
 * padded to a fixed column. An item that could not be read gets a "not read: " row with the reason
 * that info.Why gives for it. The identity rows appear only when an identity is present.
 */
#include "ddhost/info.h"

#include <CLI/CLI.hpp>
#include <iomanip>

#include "ddhost/device_commands.h"
#include "hart/bytes.h"
#include "host/operation/info.h"

namespace kvx::ddhost {

namespace {

// setw pads but does not cut, so a key this long or longer is followed straight by its value;
// "expanded device type", at 20 characters, gets two spaces.
constexpr int kKeyWidth = 22;

std::string ShownText(const host::DeviceInfo::Value& s) {
  // The unit follows after one space only when there is one, e.g. "4.02" with "mA" gives "4.02
  // mA".
  return s.text + (s.unit.empty() ? "" : " " + s.unit);
}

}  // namespace

void AddInfoCommand(CLI::App& app, InfoOptions& opt) {
  opt.command = app.add_subcommand(
      "info", "the device at a glance: identity, tag, primary value, loop current, set status bits");
  opt.command->add_flag("--json", opt.json, "JSON output");
  opt.command->footer("Example: ddhost --device hartip+tcp://127.0.0.1:5094 --lang de info");
}

void PrintInfo(std::ostream& out, const host::DeviceInfo& info) {
  auto row = [&out](std::string_view key, const std::string& value) {
    out << std::left << std::setw(kKeyWidth) << key << value << '\n';
  };
  // What could not be read shows why in its place.
  auto unread = [&](std::string_view key, std::string_view what) {
    // A row appears only when Why gives a reason for that item; otherwise nothing is printed.
    if (auto why = info.Why(what)) row(key, "not read: " + *why);
  };
  const auto& id = info.id;
  if (id) {
    row("manufacturer", info.manufacturer);
    if (info.model) row("model", *info.model);
    row("expanded device type", hart::HexNumber(id->expanded_device_type, 4));
    row("device revision", std::to_string(id->device_revision));
    row("device id", hart::HexNumber(id->device_id, 6));
    row("universal revision", std::to_string(id->universal_revision));
    row("software revision", std::to_string(id->software_revision));
    row("hardware revision", std::to_string(id->hardware_revision));
  } else {
    unread("identity", "identity");
  }
  if (info.polling_address) row("polling address", std::to_string(*info.polling_address));
  for (const auto& s : info.texts) row(s.name, ShownText(s));
  unread("tag", "tag");
  unread("message", "message");
  if (info.pv) row("primary value", ShownText(*info.pv) + " (" + info.pv->label + ")");
  unread("primary value", "primary value");
  if (info.current) row("loop current", ShownText(*info.current));
  if (info.percent) row("percent of range", ShownText(*info.percent));
  unread("loop current", "loop current");
  unread("additional status", "status");
  // With no bits a single "status none" row is printed; otherwise only the first bit carries the
  // "status" key, and later rows get an empty key so their text lines up under it.
  if (info.bits.empty()) row("status", "none");
  for (std::size_t i = 0; i < info.bits.size(); ++i)
    row(i == 0 ? "status" : "", info.bits[i].label + ": " + info.bits[i].text);
}

int ShowInfo(const host::DeviceInfo& info, bool json, std::ostream& out) {
  if (json) {
    out << host::DumpJson(host::InfoJson(info)) << '\n';
  } else {
    PrintInfo(out, info);
  }
  // The exit status comes from the info's trouble and is the same for text and JSON output.
  return ExitStatusOf(info.trouble);
}

}  // namespace kvx::ddhost
