#!/usr/bin/env bash
# The fault-planting round (docs/reliability.md, "Planted faults"): plants
# each fault of the list below in the sources, one at a time, builds the
# preset default (ddhost and the tests), runs the tests that cover the
# module, and says which tests failed, that is which caught the fault. The
# file is put back after each fault, however the run ends.
#
#   scripts/plant-faults.sh            # every fault of the list
#   scripts/plant-faults.sh F03 F14    # only these
#   scripts/plant-faults.sh --list     # the list
#
# A fault that no longer applies (its line changed) is reported as such,
# not planted. A fault that no test catches makes the script fail; so does
# one caught only by a time-out. Needs a configured preset default
# (cmake --preset default) and runs in its build folder.
set -uo pipefail
cd "$(dirname "$0")/.."
# The faults: fault ID FILE SED-EXPRESSION CTEST-PATTERN WHAT. The expression
# plants the fault; the pattern selects the tests that cover the module.
ids=() files=() exprs=() patterns=() whats=()
fault() { ids+=("$1"); files+=("$2"); exprs+=("$3"); patterns+=("$4"); whats+=("$5"); }
fault F01 hart/frame.cpp 's#if (sum != bytes.back()) {#if (false \&\& sum != bytes.back()) {#' 'HartFrame|Hart' \
  "a frame whose checksum does not match is taken"
fault F02 hart/frame.cpp 's#FrameKind::Reply \&\& count < 2) {#FrameKind::Reply \&\& count < 1) {#' 'HartFrame|Hart' \
  "a reply without its two status bytes decodes"
fault F03 hart/frame.cpp 's#\*year > 2155#*year > 2156#' 'HartValues|HartFrame|Hart' \
  "a date in 2156 (beyond what a date item holds) is taken"
fault F04 hart/frame.cpp 's#u > 0x5F) return std::nullopt;#u > 0x60) return std::nullopt;#' 'HartValues|HartFrame|Hart' \
  "a backquote passes as a packed-ASCII character"
fault F05 hart/hartip.cpp 's#if (h.version != version)#if (false)#' 'HartIp' \
  "a HART-IP message of another version is read"
fault F06 hart/identity.cpp 's#universal_revision >= kRevisionWithManufacturer#universal_revision > kRevisionWithManufacturer#' \
  'Hart|Identity|DdhostScan' "universal revision 7: the 16-bit manufacturer code of command 0 ignored"
fault F07 hart/serial.cpp 's#CS8 | PARENB | PARODD | CREAD#CS8 | PARENB | CREAD#' 'Serial' \
  "the serial line set to even parity"
fault F08 hart/serial_frames.cpp 's#preambles_ >= kSyncPreambles#preambles_ >= 1#' 'Serial' \
  "a frame found after a single preamble"
fault F09 device/hartip_server.cpp 's#sessions_.size() >= options_.max_sessions#sessions_.size() > options_.max_sessions#' \
  'HartIp|ServeDevice' "one session more than the limit"
fault F10 device/hartip_server.cpp 's#if (m.header.type != ip::MessageType::Request) return {};#if (false) return {};#' \
  'HartIp|ServeDevice' "the server handles a response (or a NAK) as a request"
fault F11 device/hartip_server.cpp 's#now - it->second.last >= std::chrono#now - it->second.last > std::chrono#' \
  'HartIp|ServeDevice' "a session outlives its inactivity time by a tick"
fault F12 device/state_file.cpp 's#"state file", true)#"state file", false)#' 'ServeDevice|AtomicFile' \
  "the state file (it holds the access codes) readable by others"
fault F13 host/core/codec.cpp 's#v > max->second.as_double())#v > max->second.as_double() + 1.0)#' \
  'DdhostEdit|WebApi|Configuration|MethodRuntime' "an edit takes up to 1.0 above the maximum"
fault F14 host/core/codec.cpp 's#v < min->second.as_double())#v <= min->second.as_double())#' \
  'DdhostEdit|WebApi|Configuration|MethodRuntime' "an edit refuses the minimum itself"
fault F15 host/core/atomic_file.cpp \
  's#if (g_calls.rename(temp_.c_str(), path_.c_str()) != 0) Fail#g_calls.rename(temp_.c_str(), path_.c_str()); if (false) Fail#' \
  'AtomicFile|Configuration|ServeDevice' "the result of rename ignored"
fault F16 host/core/atomic_file.cpp 's#if (g_calls.fsync(fd_) != 0) Fail#g_calls.fsync(fd_); if (false) Fail#' \
  'AtomicFile|Configuration|ServeDevice' "the result of fsync ignored"
fault F17 host/operation/on_demand.cpp 's#sent != sent_.end()) {#false \&\& sent != sent_.end()) {#' 'OnDemand' \
  "a read on demand sends a transaction again after its reply did not carry the value"
fault F18 host/link/device_fit.cpp 's#(!has_high || \*rev <= high)#(!has_high || *rev <= high + 1)#' 'DeviceFit|DdhostFit' \
  "a device revision one above the described range fits"
fault F19 host/link/device_fit.cpp \
  's#if (command < 0 || command >= kFirstDeviceSpecificCommand) return false;#if (command < 0) return false;#' \
  'DeviceFit|DdhostFit' "a device-specific read goes to a device the description does not fit"
fault F20 host/link/hart_link.cpp 's# || !hart::SameDevice(reply.address, request.address)) {#) {#' 'Hart|OnDemand|Ddhost' \
  "a reply from another device is taken"
fault F21 host/configuration/configuration.cpp 's#version->get<std::int64_t>() < 1)#version->get<std::int64_t>() < 0)#' \
  'Configuration|WebApi' "a configuration of format version 0 is read"
fault F22 host/configuration/configuration.cpp \
  's#file.device_id == device.device_id \&\& file.tag == device.tag#file.device_id == device.device_id#' \
  'Configuration|WebApi' "a configuration of another tag is not reported as another device's"
fault F23 ddhost/web.cpp 's#if (name.size() > kMaxName) throw#if (false) throw#' 'WebApi' \
  "an item name of any length is looked up"
fault F24 ddhost/web.cpp 's#if (!origin.empty() \&\& origin != "http://" + host)#if (false)#' 'WebApi' \
  "a request that changes the device from a foreign Origin is taken"
fault F25 ddhost/web.cpp 's#if (!ours) return#if (false) return#' 'WebApi' \
  "a request with a foreign Host header is answered"
fault F26 ddhost/web.cpp 's#if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");##' 'WebApi' \
  "the API's answers may be kept in a cache"
fault F27 device/device.cpp 's#if (m.Indexed() \&\& Number(kAccessLevel) == kLocked \&\& name != kAccessCode)#if (false)#' \
  'SimulatedDevice|Device|DdhostEdit|ServeDevice' "a locked device takes a block parameter written by its index"
fault F28 device/device.cpp \
  's#max != type.max.end() \&\& v > max->second.as_double())#max != type.max.end() \&\& v > max->second.as_double() + 1.0)#' \
  'SimulatedDevice|Device|DdhostEdit|ServeDevice' "the device takes a value up to 1.0 above the maximum"
fault F29 device/device.cpp 's#status \& ~kConfigurationChanged \& 0xFF#status \& 0xFF#' \
  'SimulatedDevice|Device|Universal|ServeDevice' "command 38 leaves the configuration-changed flag set"
fault F30 device/device.cpp 's#status |= hart::kMoreStatusAvailable;#(void)status;#' \
  'SimulatedDevice|Device|Universal|ServeDevice|Ddhost' "more status available never set"
fault F31 device/device.cpp \
  's#if (is_short \&\& request.command != hart::kReadUniqueIdentifier) return std::nullopt;#(void)is_short;#' \
  'SimulatedDevice|Device|Serial|ServeDevice' "a short frame reaches the device with any command"
fault F32 device/device.cpp 's#const bool multidrop = Number("polling_address") != 0;#const bool multidrop = false;#' \
  'DeviceProcess|SimulatedDevice|ServeDevice|DdhostScan|DdhostSerial' \
  "a device at a polling address other than 0 keeps driving its loop current"
fault F33 device/device.cpp 's#if (p.cut ? std::abs(shown) > off : std::abs(shown) < on) p.cut = !p.cut;#p.cut = std::abs(shown) < on \&\& off >= 0;#' \
  'DeviceProcess' "the low-flow cut-off without its hysteresis"
fault F34 device/device.cpp 's#if (mode == 0) rate = 0;#if (mode == 0) rate = transmitted;#' 'DeviceProcess' \
  "the totalizer counts on through a fault in STOP"

if [ "${1:-}" = "--list" ]; then
  for i in "${!ids[@]}"; do printf '%s  %-26s %s\n' "${ids[$i]}" "${files[$i]}" "${whats[$i]}"; done
  exit 0
fi

build=build/default
log=$build/plant-faults
mkdir -p "$log"
planted=""
restore() { if [ -n "$planted" ]; then cp "$log/original" "$planted" && planted=""; fi; }
trap 'restore; exit 130' INT TERM
trap restore EXIT

status=0
for i in "${!ids[@]}"; do
  id=${ids[$i]} file=${files[$i]} expr=${exprs[$i]} pattern=${patterns[$i]} what=${whats[$i]}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$id"; then continue; fi
  cp "$file" "$log/original"
  planted=$file
  sed -i -e "$expr" "$file"
  if cmp -s "$file" "$log/original"; then
    echo "$id $file: does not apply (the line changed): $what"
    restore
    status=1
    continue
  fi
  if ! cmake --build --preset default -j2 --target kvx_tests ddhost >"$log/$id.build" 2>&1; then
    echo "$id $file: the build fails with it (see $log/$id.build): $what"
    restore
    continue
  fi
  ctest --preset default -R "$pattern" -j2 --timeout 300 >"$log/$id.test" 2>&1
  caught=$(grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|Subprocess aborted|SEGFAULT|Timeout|Exception)\)' "$log/$id.test" |
    sed -E 's/^[[:space:]]*[0-9]+ - //' | tr '\n' ';' | sed 's/;$//; s/;/, /g')
  if [ -z "$caught" ]; then
    echo "$id $file: MISSED by $pattern: $what"
    status=1
  elif ! grep -E '^[[:space:]]*[0-9]+ - ' "$log/$id.test" | grep -qv '(Timeout)'; then
    echo "$id $file: caught only by a time-out ($caught): $what"
    status=1
  else
    echo "$id $file: caught by $caught: $what"
  fi
  restore
done
# The sources as they were: build them again.
cmake --build --preset default -j2 --target kvx_tests ddhost >"$log/final.build" 2>&1 || status=1
exit "$status"
