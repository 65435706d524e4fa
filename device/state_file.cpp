/*
 * Prepares, reads and writes the device's JSON state file. PrepareStateFile runs before serving
 * and removes temporary files that earlier runs left behind. LoadState gives the values that
 * PersistentDevice is built from. PersistentDevice passes each request to its Device and calls
 * SaveState whenever the device's change count has moved.
 */
#include "device/state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/core/atomic_file.h"
#include "host/presentation/json.h"

namespace kvx::device {

namespace fs = std::filesystem;

namespace {

// A temporary file of the state file's own naming: "." NAME "." and the six
// characters mkstemp fills in.
bool OurTemporary(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  // For example, with the name "state.json" the prefix is ".state.json.", and ".state.json.Ab12Cd"
  // matches: it has exactly six more characters, all letters or digits.
  if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void PrepareStateFile(const std::string& path) {
  // Refuses a path that cannot be written before anything is served.
  { host::AtomicFile probe(path, "state file", true); }
  const fs::path target(path);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string name = target.filename().string();
  std::error_code ec;
  // The error_code overloads do not throw; a directory that cannot be read simply ends the scan.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!OurTemporary(entry, name)) continue;
    struct stat st {};
    // lstat does not follow links, so only regular files owned by the effective user are removed.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlink(it->path().c_str());
  }
}

Values LoadState(const std::string& path) {
  std::error_code ec;
  // With symlink_status a dangling link still counts as existing, so it goes on to ReadStateFile
  // instead of being taken as a missing file.
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  return host::ReadStateFile(path);
}

void SaveState(const std::string& path, const Device& device) {
  host::Json doc = host::Json::object();
  for (const auto& [name, value] : device.values()) doc[name] = host::TaggedJson(value);
  // Settings are written after values, so a setting with the same name as a value replaces it in
  // the object.
  for (const auto& [name, value] : device.settings()) doc[name] = host::TaggedJson(value);
  // The device's settings hold its access codes: for its owner only.
  host::WriteAtomically(path, host::DumpJson(doc) + "\n", "state file", true);
}

PersistentDevice::PersistentDevice(Session& session, Values state, std::string path)
    : path_(std::move(path)) {
  // The settings are taken from `state` before `state` is moved into the Device.
  const Values settings = TakeDeviceSettings(state);
  device_ = std::make_unique<Device>(session, std::move(state), settings);
}

std::optional<std::vector<std::uint8_t>> PersistentDevice::Handle(std::span<const std::uint8_t> request) {
  auto reply = device_->Handle(request);
  // Only a request that moved the change count writes the file; `saved_` starts at 0.
  if (device_->changes() != saved_) {
    SaveState(path_, *device_);
    saved_ = device_->changes();
  }
  return reply;
}

hart::Reply PersistentDevice::Exchange(std::span<const std::uint8_t> request) {
  auto reply = Handle(request);
  // A device that stays silent looks like a timeout to the master.
  if (!reply) return hart::Reply::Timeout({});
  return hart::Reply::Answer(std::move(*reply));
}

}  // namespace kvx::device
