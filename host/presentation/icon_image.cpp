/*
 * Decodes one image of an .ico file into top-down RGBA pixels, re-encodes pixels as PNG through
 * libpng's simplified API or as a bottom-up 24-bit BMP, and writes icon files to a directory.
 * DecodeIco reads the icon directory, locates the selected image's bytes, checks its bitmap
 * header, then converts the bottom-up BGR rows and the AND mask into an RgbaImage. WriteIconFiles
 * chains these steps: it decodes and encodes every icon before it creates the directory, checks
 * every output path before the first write, then writes each .ico and .png whole, so a malformed
 * icon or a bad path stops it before any file is touched.
 */
#include "host/presentation/icon_image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "hart/bytes.h"
#include "host/core/atomic_file.h"
#include "host/core/values.h"

namespace kvx::host {
namespace {

// Sizes of the ICO directory header, of each directory entry and of the 40-byte bitmap info
// header.
constexpr std::size_t kIcoDirSize = 6;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
// A width or height byte of 0 in a directory entry means 256.
constexpr std::int32_t kMaxIconSide = 256;
// Caps the palette count so the pixel offset computed from it stays bounded.
constexpr std::uint32_t kMaxPaletteEntries = 256;

// The icon and bitmap formats are little-endian.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(hart::GetUnsigned(d.subspan(at, 2), hart::ByteOrder::LittleEndian));
}

std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(hart::GetUnsigned(d.subspan(at, 4), hart::ByteOrder::LittleEndian));
}

std::int32_t I32(std::span<const std::uint8_t> d, std::size_t at) {
  // Bitmap width and height are signed fields; the cast reinterprets the 32 bits.
  return static_cast<std::int32_t>(U32(d, at));
}

std::optional<RgbaImage> Fail(std::string* error, std::string why) {
  if (error) *error = "malformed icon: " + std::move(why);
  return std::nullopt;
}

void PutU16Le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  hart::PutUnsigned(v, 2, out, hart::ByteOrder::LittleEndian);
}

void PutU32Le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  hart::PutUnsigned(v, 4, out, hart::ByteOrder::LittleEndian);
}

// Accepts one path component only: not empty, not "." or "..", with no '/' and no embedded NUL.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<RgbaImage> DecodeIco(std::span<const std::uint8_t> ico, std::string* error, std::size_t index) {
  if (ico.size() < kIcoDirSize) return Fail(error, "shorter than the icon directory");
  // Directory header: a reserved zero word, type 1 for icons, then the image count.
  if (U16(ico, 0) != 0) return Fail(error, "reserved directory field is not zero");
  if (U16(ico, 2) != 1) return Fail(error, "not an icon (resource type " + std::to_string(U16(ico, 2)) + ")");
  const std::size_t count = U16(ico, 4);
  if (count == 0) return Fail(error, "the directory lists no image");
  if (index >= count) return Fail(error, "no image " + std::to_string(index) + " in the directory");
  // Every entry, not only the selected one, must lie within the data, e.g. 2 images need 6 + 2 ×
  // 16 = 38 bytes.
  const std::size_t dir_end = kIcoDirSize + kIcoEntrySize * count;
  if (ico.size() < dir_end) return Fail(error, "the directory runs past the end of the data");

  const std::size_t entry = kIcoDirSize + kIcoEntrySize * index;
  const std::int32_t width = ico[entry] == 0 ? kMaxIconSide : ico[entry];
  const std::int32_t height = ico[entry + 1] == 0 ? kMaxIconSide : ico[entry + 1];
  // Size at entry + 8 and offset at entry + 12, held in 64 bits so offset + bytes cannot overflow
  // before the comparison.
  const std::uint64_t bytes = U32(ico, entry + 8);
  const std::uint64_t offset = U32(ico, entry + 12);
  if (offset < dir_end) return Fail(error, "the image overlaps the directory");
  if (offset + bytes > ico.size()) return Fail(error, "the image runs past the end of the data");
  const auto image = ico.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(bytes));

  static constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (image.size() >= kPngSignature.size() &&
      std::equal(kPngSignature.begin(), kPngSignature.end(), image.begin())) {
    return Fail(error, "PNG-compressed images are not supported");
  }
  if (image.size() < kInfoHeaderSize) return Fail(error, "the image is shorter than its bitmap header");
  const std::uint32_t header_size = U32(image, 0);
  // The header must be at least 40 bytes and within the image; any extra header bytes are skipped,
  // since the pixels start after header_size.
  if (header_size < kInfoHeaderSize || header_size > image.size()) {
    return Fail(error, "bad bitmap header size " + std::to_string(header_size));
  }
  if (I32(image, 4) != width) return Fail(error, "bitmap width differs from the directory");
  // The bitmap height counts the colour rows and the AND mask rows together, so it is twice the
  // directory height.
  if (I32(image, 8) != 2 * height) return Fail(error, "bitmap height is not twice the directory height");
  if (U16(image, 12) != 1) return Fail(error, "bitmap planes is not 1");
  if (U16(image, 14) != 24) {
    return Fail(error, std::to_string(U16(image, 14)) + " bits per pixel (only 24 is supported)");
  }
  if (U32(image, 16) != 0) return Fail(error, "compressed bitmap");
  // Palette entries, 4 bytes each, sit between the header and the colour rows and are only
  // skipped.
  const std::uint32_t palette = U32(image, 32);
  if (palette > kMaxPaletteEntries) return Fail(error, "palette too large");

  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // Rows pad to 4 bytes: width 5 gives 15 colour bytes padded to 16, and a 5-bit mask row padded
  // to 32 bits, i.e. 4 bytes.
  const std::size_t row_stride = (w * 3 + 3) / 4 * 4;
  const std::size_t mask_stride = (w + 31) / 32 * 4;
  // The colour rows follow the header and palette, and the AND mask follows all h colour rows.
  const std::size_t xor_at = header_size + std::size_t{palette} * 4;
  const std::size_t and_at = xor_at + row_stride * h;
  // This single check covers every read in the loop below, since the mask is the last block.
  if (and_at + mask_stride * h > image.size())
    return Fail(error, "pixel data runs past the end of the image");

  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(w * h * 4);
  for (std::size_t y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    const std::size_t src_row = h - 1 - y;
    const auto* bgr = image.data() + xor_at + src_row * row_stride;
    const auto* mask = image.data() + and_at + src_row * mask_stride;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* px = out.rgba.data() + (y * w + x) * 4;
      // Stored order is blue, green, red; reversed into the RGBA layout.
      px[0] = bgr[x * 3 + 2];
      px[1] = bgr[x * 3 + 1];
      px[2] = bgr[x * 3];
      // Mask bits run from the most significant bit of each byte, e.g. x = 10 reads byte 1 with
      // bit 0x20.
      px[3] = (mask[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  // Checked before libpng reads width × height × 4 bytes from rgba.
  if (image.width <= 0 || image.height <= 0 || image.rgba.size() != w * h * 4) {
    throw std::invalid_argument("PNG: the pixels do not match a " + std::to_string(image.width) + "x" +
                                std::to_string(image.height) + " image");
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(png, size, 0, image.rgba.data(), 0, nullptr)) {
    std::vector<std::uint8_t> out(size);
    // size goes in as the buffer's capacity and comes back as the bytes actually written, which
    // the resize keeps.
    if (png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr)) {
      out.resize(size);
      return out;
    }
  }
  // The message is copied before png_image_free releases the image's resources.
  const std::string why = png.message;
  png_image_free(&png);
  throw std::runtime_error("PNG: " + why);
}

// Expects rgba to hold width × height × 4 bytes, as RgbaImage describes; nothing here checks it.
std::vector<std::uint8_t> EncodeBmp(const RgbaImage& image) {
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  const std::size_t stride = (w * 3 + 3) / 4 * 4;
  // A 14-byte file header and a 40-byte info header; the pixels start right after them.
  const std::uint32_t pixel_offset = 14 + 40;
  const std::uint32_t pixels_size = static_cast<std::uint32_t>(stride * h);

  std::vector<std::uint8_t> bmp{'B', 'M'};
  PutU32Le(bmp, pixel_offset + pixels_size);
  PutU32Le(bmp, 0);  // reserved
  PutU32Le(bmp, pixel_offset);
  PutU32Le(bmp, 40);
  PutU32Le(bmp, static_cast<std::uint32_t>(image.width));
  // A positive height marks the rows as bottom-up, which is why the loop below starts at the last
  // image row.
  PutU32Le(bmp, static_cast<std::uint32_t>(image.height));
  PutU16Le(bmp, 1);   // planes
  PutU16Le(bmp, 24);  // bits per pixel
  PutU32Le(bmp, 0);   // BI_RGB
  PutU32Le(bmp, pixels_size);
  PutU32Le(bmp, 2835);  // 72 dpi
  PutU32Le(bmp, 2835);
  PutU32Le(bmp, 0);
  PutU32Le(bmp, 0);
  // y-- > 0 walks h - 1 down to 0 without the unsigned counter passing below zero.
  for (std::size_t y = h; y-- > 0;) {
    const std::uint8_t* row = image.rgba.data() + y * w * 4;
    for (std::size_t x = 0; x < w; ++x) {
      bmp.push_back(row[x * 4 + 2]);
      bmp.push_back(row[x * 4 + 1]);
      bmp.push_back(row[x * 4]);
    }
    // Zero padding up to the stride, e.g. 3 bytes for width 3 (9 → 12).
    bmp.resize(bmp.size() + (stride - w * 3), 0);
  }
  return bmp;
}

std::optional<std::vector<std::filesystem::path>> WriteIconFiles(const std::filesystem::path& dir,
                                                                 std::span<const IconFile> icons,
                                                                 std::string* error) {
  auto fail = [error](std::string why) -> std::optional<std::vector<std::filesystem::path>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // Decode everything first so that a bad icon leaves nothing half-written.
  std::vector<std::vector<std::uint8_t>> pngs;
  for (const IconFile& icon : icons) {
    // Checked before decoding, so a stem is joined onto dir only as a plain name.
    if (!IsPlainFileName(icon.stem)) return fail("not a plain file name: \"" + std::string(icon.stem) + "\"");
    std::string why;
    auto decoded = DecodeIco(icon.ico, &why);
    if (!decoded) return fail(std::string(icon.stem) + ": " + why);
    try {
      pngs.push_back(EncodePng(*decoded));
    } catch (const std::exception& e) {
      return fail(std::string(icon.stem) + ": " + e.what());
    }
  }
  std::error_code ec;
  // An existing directory is not an error; ec is set only when creation fails.
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());

  // Each file is a regular file or a new path, checked before any is
  // written, and written whole through a temporary file: one that cannot
  // be written leaves the file at its path as it was.
  std::vector<std::pair<std::filesystem::path, std::span<const std::uint8_t>>> files;
  for (std::size_t i = 0; i < icons.size(); ++i) {
    const std::string stem(icons[i].stem);
    // Per icon the .ico comes before the .png, the order of the returned paths; pngs[i] belongs to
    // icons[i] because both loops walk icons in order.
    files.emplace_back(dir / (stem + ".ico"), icons[i].ico);
    files.emplace_back(dir / (stem + ".png"), std::span<const std::uint8_t>(pngs[i]));
  }
  std::vector<std::filesystem::path> written;
  try {
    // Every path is checked before the first write, so a bad path writes nothing; a write failing
    // later leaves the files written before it in place.
    for (const auto& [path, bytes] : files) CheckOutputPath(path.string(), "the icon");
    for (const auto& [path, bytes] : files) {
      WriteAtomically(path.string(),
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                      "the icon");
      written.push_back(path);
    }
  } catch (const InputError& e) {
    return fail(e.what());
  }
  return written;
}

std::optional<std::vector<std::filesystem::path>> WriteIconFiles(
    const std::filesystem::path& dir, std::span<const std::uint8_t> manufacturer_ico,
    std::span<const std::uint8_t> device_ico, std::string* error) {
  // The two fixed stems, manufacturer first, so the paths come back in that order.
  const std::array<IconFile, 2> icons{IconFile{kManufacturerIconStem, manufacturer_ico},
                                      IconFile{kDeviceIconStem, device_ico}};
  return WriteIconFiles(dir, icons, error);
}

}  // namespace kvx::host
