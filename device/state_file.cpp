#include "device/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
  const std::string text = host::DumpJson(doc) + "\n";

  auto fail = [&](const std::string& what) {
    throw host::InputError("cannot write state file '" + path + "': " + what + ": " + std::strerror(errno));
  };
  const fs::path target(path);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) fail("cannot create a temporary file");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      fail("write failed");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    fail("write failed");
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    fail("cannot replace it");
  }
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
