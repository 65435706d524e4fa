#include "device/state_file.h"

#include <filesystem>

#include "host/atomic_file.h"
#include "host/json.h"

namespace kvx::device {

namespace fs = std::filesystem;

Values LoadState(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  return host::ReadStateFile(path);
}

void SaveState(const std::string& path, const Device& device) {
  host::Json doc = host::Json::object();
  for (const auto& [name, value] : device.values()) doc[name] = host::TaggedJson(value);
  for (const auto& [name, value] : device.settings()) doc[name] = host::TaggedJson(value);
  // The device's settings hold its access codes: for its owner only.
  host::WriteAtomically(path, host::DumpJson(doc) + "\n", "state file", true);
}

PersistentDevice::PersistentDevice(Session& session, Values state, std::string path)
    : path_(std::move(path)) {
  const Values settings = TakeDeviceSettings(state);
  device_ = std::make_unique<Device>(session, std::move(state), settings);
}

std::optional<std::vector<std::uint8_t>> PersistentDevice::Handle(std::span<const std::uint8_t> request) {
  auto reply = device_->Handle(request);
  if (device_->changes() != saved_) {
    SaveState(path_, *device_);
    saved_ = device_->changes();
  }
  return reply;
}

hart::Reply PersistentDevice::Exchange(std::span<const std::uint8_t> request) {
  auto reply = Handle(request);
  if (!reply) return hart::Reply::Timeout({});
  return hart::Reply::Answer(std::move(*reply));
}

}  // namespace kvx::device
