// The library's resources (icons, strings, interface ids, version block), the
// host's icon and version-block readers, and self-registration.
#include "resources/resources.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/library_path.h"
#include "frame/registration.h"
#include "host/core/version_block.h"
#include "host/presentation/icon_image.h"
#include "model/interfaces.h"
#include "resources/icons.h"
#include "tests/ddhost_process.h"

// Declared with C linkage so the call reaches the exported entry point by its plain name. It
// returns kOk and fills data and size on success; the absent-resource checks below require it to
// set them to nullptr and 0 otherwise.
extern "C" std::int32_t KvxFindResource(const char* type, std::int32_t id, const std::uint8_t** data,
                                        std::size_t* size);

namespace kvx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Little-endian read: the byte at `at` is the low half and the next byte is the high half, so
// bytes 0x18, 0x00 give 24. U32 joins two such halves, low word first.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return U16(d, at) | (static_cast<std::uint32_t>(U16(d, at + 2)) << 16);
}
// PutU32 writes v little-endian over four existing bytes and never grows d, so at + 4 must not
// exceed d.size(); the malformed-icon cases use it to overwrite header fields.
void PutU32(Bytes& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Turns the status-plus-out-parameters call into a span over the library's bytes, and gives an
// empty span for any status other than kOk.
std::span<const std::uint8_t> FindViaEntry(const char* type, std::int32_t id) {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (KvxFindResource(type, id, &data, &size) != kOk) return {};
  return {data, size};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------------------
// Icons

struct IconCase {
  // The ICON_GROUP resource id. The single ICON id is derived from it as group - 99.
  std::int32_t group;
  // Width and height in pixels; the icons are square.
  std::int32_t side;
  // Accessor whose Picture must point at the very bytes of the group resource.
  std::function<Picture()> picture;
};

const IconCase kIcons[] = {
    {100, 32, resources::ManufacturerPicture},
    {101, 48, resources::DevicePicture},
};

TEST(Icons, IcoFileLayout) {
  for (const auto& c : kIcons) {
    SCOPED_TRACE(c.group);
    auto ico = FindViaEntry("ICON_GROUP", c.group);
    const std::size_t w = static_cast<std::size_t>(c.side);
    // A 24-bit row takes 3 bytes per pixel, and the 1-bit mask row is rounded up to whole 32-bit
    // words: (32+31)/32*4 = 4 and (48+31)/32*4 = 8.
    const std::size_t stride = w * 3;                   // 96 and 144: already multiples of 4
    const std::size_t mask_stride = (w + 31) / 32 * 4;  // 4 and 8
    // For the 32-pixel icon: 40 + (96 + 4) * 32 = 3240 bytes of image, and 22 + 3240 = 3262 bytes
    // in the resource. The size is asserted before any indexing so the reads below stay inside the
    // data.
    const std::size_t image = 40 + (stride + mask_stride) * w;
    // The 22 bytes are a 6-byte ICONDIR followed by one 16-byte ICONDIRENTRY.
    ASSERT_EQ(ico.size(), 22 + image);
    // ICONDIR
    EXPECT_EQ(U16(ico, 0), 0);
    EXPECT_EQ(U16(ico, 2), 1);
    EXPECT_EQ(U16(ico, 4), 1);
    // ICONDIRENTRY
    EXPECT_EQ(ico[6], c.side);
    EXPECT_EQ(ico[7], c.side);
    // Colour count 0 (no palette) and the reserved byte 0.
    EXPECT_EQ(ico[8], 0);
    EXPECT_EQ(ico[9], 0);
    EXPECT_EQ(U16(ico, 10), 1);
    EXPECT_EQ(U16(ico, 12), 24);
    // Bytes in the image, and its offset 22, which places the image immediately after the
    // directory.
    EXPECT_EQ(U32(ico, 14), image);
    EXPECT_EQ(U32(ico, 18), 22u);
    // BITMAPINFOHEADER
    EXPECT_EQ(U32(ico, 22), 40u);
    EXPECT_EQ(U32(ico, 26), w);
    // The header's height counts the colour rows and the mask rows together, so it is twice the
    // side.
    EXPECT_EQ(U32(ico, 30), 2 * w);
    EXPECT_EQ(U16(ico, 34), 1);
    EXPECT_EQ(U16(ico, 36), 24);
    EXPECT_EQ(U32(ico, 38), 0u);
    EXPECT_EQ(U32(ico, 58), 0u);  // no palette
    // The AND mask is all zero.
    auto mask = ico.subspan(22 + 40 + stride * w);
    EXPECT_EQ(mask.size(), mask_stride * w);
    EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](std::uint8_t b) { return b == 0; }));

    const Picture p = c.picture();
    EXPECT_EQ(p.width, c.side);
    EXPECT_EQ(p.height, c.side);
    EXPECT_EQ(p.bitsPerPixel, 24);
    // Comparing pointers, not contents, requires the Picture to refer to the resource itself
    // rather than to a copy.
    EXPECT_EQ(p.data, ico.data());
    EXPECT_EQ(p.size, ico.size());

    // The single image of the group is the part after the directory.
    auto single = FindViaEntry("ICON", c.group - 99);
    EXPECT_EQ(single.data(), ico.data() + 22);
    EXPECT_EQ(single.size(), image);
  }
}

struct Rgb {
  int r, g, b;
};

// Rows are top-down with 4 bytes per pixel, so (x=10, y=16) in a 32-wide image starts at (16*32 +
// 10) * 4 = 2088; the alpha byte is ignored.
Rgb PixelAt(const host::RgbaImage& img, int x, int y) {
  const std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {p[0], p[1], p[2]};
}

// A few pixels whose colour follows from the drawing; they pin the row order
// of encoder and decoder (both pictures are top-heavy).
TEST(Icons, DecodedPixelsMatchTheDrawing) {
  auto mark = host::DecodeIco(resources::ManufacturerIconFile());
  ASSERT_TRUE(mark);
  ASSERT_EQ(mark->width, 32);
  ASSERT_EQ(mark->height, 32);
  // Every fourth byte is alpha. All of them must be opaque, because the icon has 24-bit colour and
  // an all-zero mask.
  for (std::size_t i = 3; i < mark->rgba.size(); i += 4) ASSERT_EQ(mark->rgba[i], 255);
  // The colour tests use loose thresholds so that small differences in shading still pass; blue
  // must exceed 80 and clearly exceed both red and green.
  auto is_white = [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; };
  auto is_blue = [](Rgb c) { return c.b > 80 && c.b > c.r + 40 && c.b > c.g + 20; };
  EXPECT_TRUE(is_white(PixelAt(*mark, 0, 0)));    // outside the rounded tile
  EXPECT_TRUE(is_white(PixelAt(*mark, 10, 16)));  // stem of the B
  EXPECT_TRUE(is_blue(PixelAt(*mark, 3, 16)));    // tile
  EXPECT_TRUE(is_blue(PixelAt(*mark, 17, 20)));   // lower counter
  EXPECT_TRUE(is_white(PixelAt(*mark, 17, 11)));  // upper bowl, beside the smaller counter

  auto device = host::DecodeIco(resources::DeviceIconFile());
  ASSERT_TRUE(device);
  ASSERT_EQ(device->width, 48);
  const Rgb lcd = PixelAt(*device, 24, 11);  // the display sits in the head at the top
  EXPECT_TRUE(lcd.g > lcd.r && lcd.g > lcd.b) << lcd.r << "," << lcd.g << "," << lcd.b;
  EXPECT_TRUE(is_blue(PixelAt(*device, 10, 10)));  // head
  EXPECT_TRUE(is_white(PixelAt(*device, 1, 5)));   // background
}

// Each case damages a valid icon; the decoder must refuse it without reading
// outside the data.
TEST(Icons, MalformedIcoRejected) {
  const auto valid = resources::ManufacturerIconFile();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // The offsets follow the layout checked in IcoFileLayout: 14 and 18 are the entry's size and
  // offset, and from 22 on the bitmap header has width at 26, height at 30, planes at 34, bit
  // count at 36, compression at 38 and the colour count at 54. Values near 2^32 push offset plus
  // size beyond any buffer.
  const Case cases[] = {
      {"empty", [](Bytes& d) { d.clear(); }},
      {"short directory", [](Bytes& d) { d.resize(5); }},
      {"entry cut off", [](Bytes& d) { d.resize(21); }},
      {"pixels cut off", [](Bytes& d) { d.pop_back(); }},
      {"reserved set", [](Bytes& d) { d[0] = 1; }},
      {"cursor type", [](Bytes& d) { d[2] = 2; }},
      {"no images", [](Bytes& d) { d[4] = 0; }},
      {"more images than entries", [](Bytes& d) { d[4] = 2; }},
      {"offset past end", [](Bytes& d) { PutU32(d, 18, 0xFFFFFFF0u); }},
      {"size past end", [](Bytes& d) { PutU32(d, 14, 0xFFFFFFFFu); }},
      {"offset into directory", [](Bytes& d) { PutU32(d, 18, 10); }},
      {"size too small for pixels", [](Bytes& d) { PutU32(d, 14, 100); }},
      {"size too small for header", [](Bytes& d) { PutU32(d, 14, 39); }},
      {"header size too small", [](Bytes& d) { PutU32(d, 22, 12); }},
      {"header size past image", [](Bytes& d) { PutU32(d, 22, 0x7FFFFFFF); }},
      {"width differs", [](Bytes& d) { PutU32(d, 26, 33); }},
      {"height not doubled", [](Bytes& d) { PutU32(d, 30, 32); }},
      {"negative height", [](Bytes& d) { PutU32(d, 30, static_cast<std::uint32_t>(-64)); }},
      {"planes", [](Bytes& d) { d[34] = 2; }},
      {"32 bits per pixel", [](Bytes& d) { d[36] = 32; }},
      {"compressed", [](Bytes& d) { d[38] = 1; }},
      {"palette too large", [](Bytes& d) { PutU32(d, 54, 0x40000000); }},
      {"palette past end", [](Bytes& d) { PutU32(d, 54, 200); }},
      {"PNG image", [](Bytes& d) { std::memcpy(d.data() + 22, "\x89PNG\r\n\x1a\n", 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the valid icon, so the damages never add up.
    Bytes d(valid.begin(), valid.end());
    c.damage(d);
    std::string error;
    // Every refusal must also fill in a non-empty error, so each rejecting path has to describe
    // itself.
    EXPECT_FALSE(host::DecodeIco(d, &error));
    EXPECT_NE(error, "");
  }
  // The third argument chooses a directory entry; the valid icon has only entry 0. A null error
  // pointer is also passed here.
  EXPECT_FALSE(host::DecodeIco(valid, nullptr, 1));  // index beyond the directory
  // The undamaged bytes still decode, so each failure above comes from its damage alone.
  EXPECT_TRUE(host::DecodeIco(valid));
}

// ---------------------------------------------------------------------------
// PNG and BMP output

// Decodes a PNG file with libpng into 8-bit RGBA rows, top-down.
Bytes DecodePng(std::span<const std::uint8_t> png, std::int32_t& width, std::int32_t& height) {
  // The simplified libpng API fills in width, height and stored format at begin; setting format to
  // RGBA then asks finish_read for packed 8-bit RGBA. A row stride of 0 means packed top-down rows
  // of PNG_IMAGE_SIZE bytes. Any failure is recorded and an empty vector returned, so the pixel
  // comparison fails as well.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "libpng: " << image.message;
    return {};
  }
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGBA)) << "stored as 8-bit RGBA";
  image.format = PNG_FORMAT_RGBA;
  width = static_cast<std::int32_t>(image.width);
  height = static_cast<std::int32_t>(image.height);
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << image.message;
    return {};
  }
  return rgba;
}

TEST(Png, LibpngReadsBackTheSamePixels) {
  // Both icons, and a larger picture with every alpha value.
  host::RgbaImage big{200, 120, {}};
  // Each row is 200 * 4 = 800 bytes, so i / 800 is the row number: every byte is i * 7 plus the
  // row number, wrapped to 8 bits.
  for (std::size_t i = 0; i < 200u * 120 * 4; ++i)
    big.rgba.push_back(static_cast<std::uint8_t>(i * 7 + i / 800));
  // The decoded icons are dereferenced without a check, so this relies on DecodeIco succeeding for
  // both built-in icons.
  for (const auto& img : {*host::DecodeIco(resources::ManufacturerIconFile()),
                          *host::DecodeIco(resources::DeviceIconFile()), big}) {
    SCOPED_TRACE(img.width);
    std::int32_t w = 0, h = 0;
    const Bytes rgba = DecodePng(host::EncodePng(img), w, h);
    EXPECT_EQ(w, img.width);
    EXPECT_EQ(h, img.height);
    // Comparing with == inside EXPECT_TRUE keeps a mismatch report short instead of printing the
    // large vectors.
    EXPECT_TRUE(rgba == img.rgba);
  }
}

TEST(Png, RefusesPixelsThatDoNotMatchTheSize) {
  // A 2x2 image needs 2*2*4 = 16 bytes and is given 15. The 0x0 image has matching empty data and
  // is refused as well.
  EXPECT_THROW(host::EncodePng(host::RgbaImage{2, 2, Bytes(15)}), std::invalid_argument);
  EXPECT_THROW(host::EncodePng(host::RgbaImage{0, 0, {}}), std::invalid_argument);
}

TEST(Bmp, HeaderAndBottomUpRows) {
  host::RgbaImage img{
      3, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}};
  const Bytes bmp = host::EncodeBmp(img);
  // Three pixels take 9 bytes per row, padded to 12, and 54 = a 14-byte file header plus a 40-byte
  // info header, so the file is 78 bytes.
  ASSERT_EQ(bmp.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // File size at 2, pixel offset at 10, width and height at 18 and 22, and bit count at 28.
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 18), 3u);
  EXPECT_EQ(U32(bmp, 22), 2u);
  EXPECT_EQ(U16(bmp, 28), 24);
  // First stored row is the bottom one, in B, G, R order.
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 66), (Bytes{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0}));
  EXPECT_EQ(Bytes(bmp.begin() + 66, bmp.end()), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Fixed data

TEST(Resources, InterfaceIdBlocks) {
  const Bytes data_model{0x10, 0x00, 0x00, 0x00, 0xD4, 0x20, 0x39, 0x69, 0xBD, 0x0B,
                         0xE7, 0x41, 0x87, 0xF2, 0x3D, 0xFD, 0x04, 0x0A, 0x6F, 0x91};
  const Bytes kernel_info{0x10, 0x00, 0x00, 0x00, 0x03, 0xE1, 0xDB, 0x4E, 0x15, 0x5F,
                          0x63, 0x48, 0x90, 0xFB, 0x6F, 0x74, 0xC2, 0x80, 0xD5, 0x08};
  auto a = FindViaEntry("_IID_DDDATAMODEL", 1);
  auto b = FindViaEntry("_IID_KERNELINFORMATION", 1);
  EXPECT_EQ(Bytes(a.begin(), a.end()), data_model);
  EXPECT_EQ(Bytes(b.begin(), b.end()), kernel_info);
}

TEST(Resources, ManufacturerString) {
  // The stored bytes are exactly the text, with no terminating zero counted in the size.
  auto s = FindViaEntry("STRING", 1000);
  EXPECT_EQ(std::string(s.begin(), s.end()), "BRANTELL");
}

TEST(Resources, AbsentResourcesAndNullArguments) {
  // Neighbouring ids (ICON_GROUP 102, ICON 3, STRING 1001) are absent. Type names must match
  // exactly, so "ICON_GROUP100" with id 100 misses, and so does an empty type.
  const std::pair<const char*, std::int32_t> absent[] = {
      {"ICON_GROUP", 102},     {"ICON_GROUP", 1}, {"ICON", 3}, {"STRING", 1001},       {"VERSION", 2},
      {"_IID_DDDATAMODEL", 2}, {"RCDATA", 1},     {"", 100},   {"ICON_GROUP100", 100},
  };
  for (const auto& [type, id] : absent) {
    SCOPED_TRACE(std::string(type) + " " + std::to_string(id));
    // data and size start as non-null and non-zero so the check sees the call reset them. The
    // pointer value 1 is never dereferenced.
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(1);
    std::size_t size = 1;
    EXPECT_EQ(KvxFindResource(type, id, &data, &size), kErrResourceNotFound);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // resources::Find must agree with the entry point and return an empty span for the same keys.
    EXPECT_TRUE(resources::Find(type, id).empty());
  }
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // A null type, null data pointer or null size pointer each gives the not-found status rather
  // than kOk.
  EXPECT_EQ(KvxFindResource(nullptr, 100, &data, &size), kErrResourceNotFound);
  EXPECT_EQ(KvxFindResource("ICON_GROUP", 100, nullptr, &size), kErrResourceNotFound);
  EXPECT_EQ(KvxFindResource("ICON_GROUP", 100, &data, nullptr), kErrResourceNotFound);
}

TEST(Resources, VersionBlockRoundTrip) {
  auto block = FindViaEntry("VERSION", 1);
  std::string error;
  auto info = host::ParseVersionBlock(block, &error);
  ASSERT_TRUE(info) << error;
  // Both the dotted text and the parsed four-part number are checked for each version. entries
  // counts every key/value pair in the block, 7 here.
  EXPECT_EQ(info->fileVersion, "1.4.188.39");
  EXPECT_EQ(info->fileVersionNumber, (host::FourPartVersion{1, 4, 188, 39}));
  EXPECT_EQ(info->fileVersionText, "1.04.0188");
  EXPECT_EQ(info->productVersion, "1.4.188.39");
  EXPECT_EQ(info->productVersionNumber, (host::FourPartVersion{1, 4, 188, 39}));
  EXPECT_EQ(info->productName, "Corvan / 51 / V1.04.0x");
  EXPECT_EQ(info->internalName, "KVXBRN_V11430301");
  EXPECT_EQ(info->fileName, "KVXBRN_V11430301.dll");
  EXPECT_TRUE(info->selfRegistering);
  EXPECT_EQ(info->entries.size(), 7u);
}

TEST(VersionBlock, Parsing) {
  using namespace std::string_literals;
  // In these literals "\000" is a complete three-digit octal escape, so
  // "FileVersion\0000.0.0.65535" is the key, a zero separator, and the value "0.0.0.65535".
  struct Case {
    std::string block;
    bool ok;
  };
  // A version needs exactly four dot-separated decimal parts, each within 0..65535: 65535 is
  // accepted but 65536, an empty part, a sign or a trailing space is refused.
  const Case cases[] = {
      {"ProductName\0X\0Extra\0kept\0"s, true},
      {"FileVersion\0000.0.0.65535\0"s, true},
      {""s, false},
      {"ProductName\0X"s, false},              // no final terminator
      {"ProductName\0X\0Orphan\0"s, false},    // key without value
      {"\0X\0"s, false},                       // empty key
      {"FileName\0a\0FileName\0b\0"s, false},  // repeated key
      {"FileVersion\0001.4.188\0"s, false},
      {"FileVersion\0001.4.188.39.1\0"s, false},
      {"ProductVersion\0001.4.188.65536\0"s, false},
      {"ProductVersion\0001..188.39\0"s, false},
      {"ProductVersion\0001.4.188.-1\0"s, false},
      {"ProductVersion\0001.4.188.39 \0"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    std::string error;
    auto info = host::ParseVersionBlock(
        {reinterpret_cast<const std::uint8_t*>(c.block.data()), c.block.size()}, &error);
    EXPECT_EQ(info.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error, "");
    }
  }
  auto info =
      host::ParseVersionBlock({reinterpret_cast<const std::uint8_t*>("ProductName\0X\0Extra\0kept\0"), 25});
  ASSERT_TRUE(info);
  // With no further keys selfRegistering stays false, and the unknown key "Extra" is still kept as
  // the last entry.
  EXPECT_FALSE(info->selfRegistering);
  EXPECT_EQ(info->entries.back(), (std::pair<std::string, std::string>{"Extra", "kept"}));
}

// ---------------------------------------------------------------------------
// Writing icon files

using test::TempDir;

TEST(IconFiles, WritesIcoAndPngPairs) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "icons";
  std::string error;
  // Each of the two icons gives an .ico and a .png, which makes four files.
  auto written =
      host::WriteIconFiles(dir, resources::ManufacturerIconFile(), resources::DeviceIconFile(), &error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->size(), 4u);
  const auto mark = resources::ManufacturerIconFile();
  // The manufacturer .ico is compared byte for byte; the device .ico is only checked to exist, at
  // the end.
  EXPECT_EQ(ReadFile(dir / "manufacturer-100.ico"), std::string(mark.begin(), mark.end()));
  for (const auto& [png, ico] : {std::pair{"manufacturer-100.png", resources::ManufacturerIconFile()},
                                 std::pair{"device-101.png", resources::DeviceIconFile()}}) {
    SCOPED_TRACE(png);
    const std::string bytes = ReadFile(dir / png);
    std::int32_t w = 0, h = 0;
    const Bytes rgba = DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, w, h);
    // The PNG must hold the same pixels that DecodeIco gets from the matching icon.
    EXPECT_TRUE(rgba == host::DecodeIco(ico)->rgba);
  }
  EXPECT_TRUE(fs::exists(dir / "device-101.ico"));
}

TEST(IconFiles, RefusesBadStemsAndBadIconsWritingNothing) {
  TempDir tmp;
  const Bytes broken(10, 0);
  // Each case pairs a good icon with a bad stem or bad data. Since "out" must not exist
  // afterwards, everything is checked before the first file is written.
  const host::IconFile cases[][2] = {
      {{"good", resources::ManufacturerIconFile()}, {"../escape", resources::DeviceIconFile()}},
      {{"good", resources::ManufacturerIconFile()}, {"..", resources::DeviceIconFile()}},
      {{"good", resources::ManufacturerIconFile()}, {"", resources::DeviceIconFile()}},
      {{"good", resources::ManufacturerIconFile()}, {"broken", broken}},
  };
  for (const auto& icons : cases) {
    SCOPED_TRACE(icons[1].stem);
    std::string error;
    EXPECT_FALSE(host::WriteIconFiles(tmp.path() / "out", icons, &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
  }
  // "../escape" would resolve to the temporary directory's own escape.ico.
  EXPECT_FALSE(fs::exists(tmp.path() / "escape.ico"));
}

// ---------------------------------------------------------------------------
// Library path and registration

TEST(LibraryPath, NamesTheFileHoldingTheCode) {
  // Linked statically here, the code lives in the test program itself.
  const std::string file = LibraryFilePath();
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(fs::path(file).is_absolute());
  // fs::equivalent compares the underlying file, so a different spelling of the program's path
  // still matches.
  EXPECT_TRUE(fs::equivalent(file, "/proc/self/exe"));
  EXPECT_EQ(LibraryDirectory(), fs::path(file).parent_path().string());
  // The directory is given without a trailing slash.
  EXPECT_NE(LibraryDirectory().back(), '/');
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // The current value of each name in kNames is saved, and an unset variable is saved as nullopt.
  // The destructor then sets or unsets each one to match what was saved.
  ScopedEnv() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // nullopt unsets the variable, whereas an empty string sets it to an empty value; the
  // registration cases treat the two separately.
  void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  // Only these variables are restored, so Set on any other name outlives the ScopedEnv.
  static constexpr const char* kNames[] = {"KVX_REGISTRY_DIR", "XDG_DATA_HOME", "HOME"};

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Blank lines and lines starting with ';' are skipped. Every key must be unique and contain '=',
// and the last section header is stored under "[section]", so a one-section file maps that header
// as well.
std::map<std::string, std::string> ReadIni(const fs::path& p) {
  std::map<std::string, std::string> out;
  std::istringstream in(ReadFile(p));
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const auto eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    EXPECT_EQ(out.count(line.substr(0, eq)), 0u) << line;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  out["[section]"] = section;
  return out;
}

constexpr const char* kKernelInfoClassFile = "classes/{2F4073D3-AE11-4A54-82E0-F108FF259116}.ini";
constexpr const char* kDataModelClassFile = "classes/{97B02A5B-649B-4CF1-B89E-A83477DFAEC2}.ini";
constexpr const char* kTypeLibFile = "typelib/{387AAC53-32FE-4E41-A841-B46BBC1B1450}.ini";

// Whole maps are compared, so a missing key, an extra key or a second section fails the check.
void ExpectRegistered(const fs::path& root, const std::string& library) {
  using Ini = std::map<std::string, std::string>;
  EXPECT_EQ(ReadIni(root / kKernelInfoClassFile),
            (Ini{{"[section]", "[Class]"},
                 {"CLSID", "{2F4073D3-AE11-4A54-82E0-F108FF259116}"},
                 {"Name", "KernelInformation"},
                 {"ProgID", "KVXBRN_V11430301.KernelInformation"},
                 {"Library", library},
                 {"DefaultInterface", "{4EDBE103-5F15-4863-90FB-6F74C280D508}"},
                 {"Implements", "{4D50156D-83C6-443F-9E64-EA9E2CF0CB36}"},
                 {"TypeLibrary", "{387AAC53-32FE-4E41-A841-B46BBC1B1450}"},
                 {"ThreadingModel", "Apartment"}}));
  EXPECT_EQ(ReadIni(root / kDataModelClassFile),
            (Ini{{"[section]", "[Class]"},
                 {"CLSID", "{97B02A5B-649B-4CF1-B89E-A83477DFAEC2}"},
                 {"Name", "DDDataModel"},
                 {"ProgID", "KVXBRN_V11430301.DDDataModel"},
                 {"Library", library},
                 {"DefaultInterface", "{693920D4-0BBD-41E7-87F2-3DFD040A6F91}"},
                 {"Implements", "{A2BFC9E3-753C-4753-9783-141CAB744611}"},
                 {"TypeLibrary", "{387AAC53-32FE-4E41-A841-B46BBC1B1450}"},
                 {"ThreadingModel", "Apartment"}}));
  EXPECT_EQ(
      ReadIni(root / kTypeLibFile),
      (Ini{{"[section]", "[TypeLibrary]"},
           {"LIBID", "{387AAC53-32FE-4E41-A841-B46BBC1B1450}"},
           {"Name", "KVXBRN_V11430301"},
           {"Library", library},
           {"Classes", "{2F4073D3-AE11-4A54-82E0-F108FF259116},{97B02A5B-649B-4CF1-B89E-A83477DFAEC2}"}}));
}

// Listing gives paths relative to root, directories included, sorted, so "classes" comes before
// its files.
std::vector<std::string> Listing(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Registration, RoundTripKeepsForeignFiles) {
  ScopedEnv env;
  TempDir tmp;
  env.Set("KVX_REGISTRY_DIR", tmp.path().string());
  ASSERT_EQ(DllRegisterServer(), kOk);
  ExpectRegistered(tmp.path(), LibraryFilePath());
  EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{"classes", kKernelInfoClassFile,
                                                           kDataModelClassFile, "typelib", kTypeLibFile}));
  // Registering again replaces the files in place.
  ASSERT_EQ(DllRegisterServer(), kOk);
  EXPECT_EQ(Listing(tmp.path()).size(), 5u);

  // A file that registration did not create, placed in the classes directory. Unregistering must
  // leave it there, and with it the directory.
  std::ofstream(tmp.path() / "classes" / "{00000000-0000-0000-0000-000000000000}.ini") << "[Class]\n";
  ASSERT_EQ(DllUnregisterServer(), kOk);
  EXPECT_EQ(Listing(tmp.path()),
            (std::vector<std::string>{"classes", "classes/{00000000-0000-0000-0000-000000000000}.ini"}));
  // Unregistering twice is harmless; the named directory itself stays.
  fs::remove(tmp.path() / "classes" / "{00000000-0000-0000-0000-000000000000}.ini");
  // Once the foreign file is gone, unregistering again succeeds and removes the now-empty
  // subdirectories but keeps root itself.
  ASSERT_EQ(DllUnregisterServer(), kOk);
  EXPECT_TRUE(fs::is_directory(tmp.path()));
  EXPECT_TRUE(Listing(tmp.path()).empty());
}

TEST(Registration, DefaultLocationUnderDataHome) {
  ScopedEnv env;
  TempDir tmp;
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path registry;
  };
  // With XDG_DATA_HOME set, the registry is $XDG_DATA_HOME/kvx/registry and HOME is not used; when
  // it is unset or empty, the registry is $HOME/.local/share/kvx/registry.
  const Case cases[] = {
      {tmp.path().string(), "/nonexistent", tmp.path() / "kvx" / "registry"},
      {std::nullopt, tmp.path().string(), tmp.path() / ".local" / "share" / "kvx" / "registry"},
      {"", tmp.path().string(), tmp.path() / ".local" / "share" / "kvx" / "registry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registry.string());
    env.Set("KVX_REGISTRY_DIR", std::nullopt);
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    ASSERT_EQ(DllRegisterServer(), kOk);
    ExpectRegistered(c.registry, LibraryFilePath());
    ASSERT_EQ(DllUnregisterServer(), kOk);
    // The kvx/registry directories were ours: they go when empty.
    EXPECT_FALSE(fs::exists(c.registry.parent_path()));
    EXPECT_TRUE(fs::exists(c.registry.parent_path().parent_path()));
  }
}

TEST(Registration, RelativeOrMissingLocationFails) {
  ScopedEnv env;
  TempDir tmp;
  const fs::path cwd = fs::current_path();
  // The working directory moves into tmp, so a relative location that was wrongly accepted would
  // create files there, and the final Listing would catch them.
  fs::current_path(tmp.path());
  struct Case {
    std::optional<std::string> registry, xdg, home;
  };
  // A relative KVX_REGISTRY_DIR fails even though XDG_DATA_HOME and HOME are absolute. Relative,
  // unset or empty values at every level also fail, for unregistering as much as for registering.
  const Case cases[] = {
      {"relative/registry", tmp.path().string(), tmp.path().string()},
      {std::nullopt, "relative", tmp.path().string()},
      {std::nullopt, std::nullopt, "relative"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    env.Set("KVX_REGISTRY_DIR", c.registry);
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(DllRegisterServer(), kErrRegistration);
    EXPECT_EQ(DllUnregisterServer(), kErrRegistration);
  }
  fs::current_path(cwd);
  EXPECT_TRUE(Listing(tmp.path()).empty());
}

TEST(Registration, RefusesUnusableLibraryPath) {
  TempDir tmp;
  const registration::RegistryDirectory registry{tmp.path(), false};
  // Empty and relative library paths are refused, and so is a path with a newline, which would add
  // a line of its own to the written file. In no case is anything written.
  for (const char* path : {"", "relative/lib.so", "/a/b\nLibrary=/evil.so"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(registration::Register(registry, path), kErrRegistration);
  }
  EXPECT_TRUE(Listing(tmp.path()).empty());
}

// The built module registers itself under its own file path.
TEST(Registration, ModuleRegistersItsOwnPath) {
  ScopedEnv env;
  TempDir tmp;
  env.Set("KVX_REGISTRY_DIR", tmp.path().string());
  // RTLD_LOCAL keeps the module's symbols apart from the copy linked into this program, so the
  // entry points are found by name with dlsym.
  void* module = dlopen(KVX_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<KvxRegisterServerFn>(dlsym(module, KVX_ENTRY_REGISTER));
  auto unreg = reinterpret_cast<KvxRegisterServerFn>(dlsym(module, KVX_ENTRY_UNREGISTER));
  auto find = reinterpret_cast<KvxFindResourceFn>(dlsym(module, KVX_ENTRY_FIND_RESOURCE));
  ASSERT_TRUE(reg && unreg && find);

  ASSERT_EQ(reg(), kOk);
  // The registered Library value is the normalized path of the loaded module, not the path of the
  // running program.
  ExpectRegistered(tmp.path(), fs::path(KVX_COMPONENT_PATH).lexically_normal().string());
  ASSERT_EQ(unreg(), kOk);
  EXPECT_TRUE(Listing(tmp.path()).empty());

  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(find("ICON_GROUP", 101, &data, &size), kOk);
  const auto own = resources::DeviceIconFile();
  // The module has its own copy of the resources, so contents are compared rather than pointers.
  EXPECT_TRUE(std::equal(own.begin(), own.end(), data, data + size));
  dlclose(module);
}

}  // namespace
}  // namespace kvx
