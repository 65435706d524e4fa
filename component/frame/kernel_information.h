// The identity class: fixed names, version, icons and the menus behind the
// host's standard menu entries. It touches nothing of the host.
#pragma once

#include "model/interfaces.h"

namespace kvx::frame {

class KernelInformation final : public IKernelInformation {
 public:
  std::string_view DeviceName() const override { return "Corvan / 51 / V1.04.0x"; }
  std::string_view ManufacturerName() const override { return "Brantell"; }
  std::string_view ServerName() const override { return "KVXBRN_V11430301.dll"; }
  std::string_view DeviceDescription() const override { return "Flow (Electromagnetic)"; }
  std::string_view GetLocalVersion() const override { return " 1.4.188.39"; }
  Picture ManufacturerIcon() const override;
  Picture DeviceIcon() const override;
  std::string ServerPath() const override;
  std::string_view ExternalHelpFile() const override { return ""; }
  std::string_view StdMenuEntry(std::int32_t menu_id) const override;
  std::int32_t ExtMenuEntry(std::int32_t) const override { return 0; }
  void GetExtMenuDescription(std::int32_t, std::int32_t&, std::string&, std::string&) const override {}
};

}  // namespace kvx::frame
