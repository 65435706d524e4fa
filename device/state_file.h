// The simulated device's non-volatile memory: a JSON state file (the form
// `--state` reads: {"NAME": value, ...}, values tagged as ddhost prints
// them) that holds the device's parameters and settings.
//
// It is read once at start: a missing file means the built-in default
// state; a file that cannot be read or parsed is refused with one line and
// left as it is. It is written after every accepted write, atomically: the
// whole state goes to a temporary file beside it, which then replaces it,
// so that a reader or a crash never sees half a file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "device/device.h"

namespace kvx::device {

// Before a server starts: makes sure the file can be written (a temporary
// file beside it is created and removed again), and removes the temporary
// files that earlier runs left beside it when they were killed in the
// middle of a write (".NAME.XXXXXX", regular files of this user). Throws
// host::InputError with the reason: a folder that does not exist, a file
// that cannot be written.
void PrepareStateFile(const std::string& path);

// The values the file holds (to be laid over the default state); none when
// the file does not exist. Throws host::InputError.
Values LoadState(const std::string& path);

// Writes the device's values and settings. Throws host::InputError with the
// reason when the file cannot be written; the old file then stays.
void SaveState(const std::string& path, const Device& device);

// A device whose every accepted write is kept in a state file.
class PersistentDevice final : public hart::Transport {
 public:
  // `state`: what LoadState gave (device settings included).
  PersistentDevice(Session& session, Values state, std::string path);
  hart::Reply Exchange(std::span<const std::uint8_t> request) override;
  // One request frame in, the reply out; the file follows the device.
  std::optional<std::vector<std::uint8_t>> Handle(std::span<const std::uint8_t> request);
  Device& device() { return *device_; }

 private:
  std::string path_;
  std::unique_ptr<Device> device_;
  std::uint64_t saved_ = 0;
};

}  // namespace kvx::device
