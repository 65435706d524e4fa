#include "frame/kernel_information.h"

#include <array>
#include <span>

#include "frame/library_path.h"
#include "resources/resources.h"

namespace kvx::frame {

namespace {

// The menus that serve the host's standard menu entries, by MenuId. Entry 6
// names a menu that is not registered; it is answered all the same.
constexpr std::array<std::string_view, 13> kStdMenus{
    "",                        // 0
    "UPLOAD_MENU_DTM",         // 1
    "UPLOAD_MENU_DTM",         // 2
    "MainMenuCorvan51_Menu",   // 3
    "menuObserveTrend",        // 4
    "menuObserveTrend",        // 5
    "__KVX__status_display",   // 6
    "",                        // 7
    "",                        // 8
    "",                        // 9
    "",                        // 10
    "menu_Simulation",         // 11
    "__KVX__connection_menu",  // 12
};

// The picture of an icon group: geometry from the group's single directory
// entry (a width or height byte of 0 means 256).
Picture LoadIcon(std::int32_t group) {
  std::span<const std::uint8_t> ico = resources::Find("ICON_GROUP", group);
  Picture p;
  if (ico.size() < 22) return p;
  p.width = ico[6] == 0 ? 256 : ico[6];
  p.height = ico[7] == 0 ? 256 : ico[7];
  p.bitsPerPixel = ico[12] | (ico[13] << 8);
  p.data = ico.data();
  p.size = ico.size();
  return p;
}

}  // namespace

Picture KernelInformation::ManufacturerIcon() const { return LoadIcon(100); }
Picture KernelInformation::DeviceIcon() const { return LoadIcon(101); }

std::string KernelInformation::ServerPath() const { return LibraryDirectory(); }

std::string_view KernelInformation::StdMenuEntry(std::int32_t menu_id) const {
  if (menu_id < 0 || menu_id >= static_cast<std::int32_t>(kStdMenus.size())) return "";
  return kStdMenus[static_cast<std::size_t>(menu_id)];
}

}  // namespace kvx::frame
