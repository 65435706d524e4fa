// The two icons are drawn here by a small compile-time rasteriser: each shape
// is a signed distance function in pixel units (negative inside), and a fill
// blends a paint into every pixel by the shape's coverage of the pixel centre
// (a one-pixel ramp across the edge, which anti-aliases every outline).
#include "resources/icons.h"

#include <array>
#include <bit>
#include <cstddef>

namespace kvx::resources {
namespace {

// ---------------------------------------------------------------------------
// Arithmetic usable in constant expressions.

constexpr double Abs(double v) { return v < 0 ? -v : v; }
constexpr double Min(double a, double b) { return a < b ? a : b; }
constexpr double Max(double a, double b) { return a > b ? a : b; }
constexpr double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Square root: an estimate from halving the exponent, refined by three
// Newton steps (ample for pixel geometry).
constexpr double Sqrt(double v) {
  if (v <= 0) return 0;
  double x = std::bit_cast<double>((std::bit_cast<std::uint64_t>(v) + (std::uint64_t{1023} << 52)) >> 1);
  for (int i = 0; i < 3; ++i) x = 0.5 * (x + v / x);
  return x;
}

// Smooth 0..1 step between two edges.
constexpr double SmoothStep(double e0, double e1, double v) {
  double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

struct Vec {
  double x;
  double y;
};

constexpr double Length(double x, double y) { return Sqrt(x * x + y * y); }

// ---------------------------------------------------------------------------
// Colours (0..1 per channel).

struct Color {
  double r;
  double g;
  double b;
};

constexpr Color Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

constexpr Color Mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// ---------------------------------------------------------------------------
// Shapes: signed distances in pixels.

constexpr double Circle(Vec p, Vec c, double r) { return Length(p.x - c.x, p.y - c.y) - r; }

// An axis-aligned box from (x0, y0) to (x1, y1) with corner radius r.
constexpr double RoundBox(Vec p, double x0, double y0, double x1, double y1, double r) {
  double qx = Abs(p.x - (x0 + x1) / 2) - (x1 - x0) / 2 + r;
  double qy = Abs(p.y - (y0 + y1) / 2) - (y1 - y0) / 2 + r;
  return Length(Max(qx, 0), Max(qy, 0)) + Min(Max(qx, qy), 0) - r;
}

constexpr double Box(Vec p, double x0, double y0, double x1, double y1) {
  return RoundBox(p, x0, y0, x1, y1, 0);
}

// A stroke of radius r around the segment a-b.
constexpr double Capsule(Vec p, Vec a, Vec b, double r) {
  double px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
  double h = Clamp01((px * bx + py * by) / (bx * bx + by * by));
  return Length(px - bx * h, py - by * h) - r;
}

// An ellipse (approximate distance, good enough for soft shadows).
constexpr double Ellipse(Vec p, Vec c, double rx, double ry) {
  return (Length((p.x - c.x) / rx, (p.y - c.y) / ry) - 1) * Min(rx, ry);
}

// A box squared on the left and rounded with radius r on the right: the
// bowls of a letter B and their counters.
constexpr double Bowl(Vec p, double x0, double y0, double x1, double y1, double r) {
  return Min(RoundBox(p, x0, y0, x1, y1, r), Box(p, x0, y0, (x0 + x1) / 2, y1));
}

constexpr double Union(double a, double b) { return Min(a, b); }
constexpr double Subtract(double a, double b) { return Max(a, -b); }

// ---------------------------------------------------------------------------
// Paints.

constexpr auto Solid(Color c) {
  return [c](Vec) { return c; };
}

constexpr auto VerticalGradient(Color top, double y0, Color bottom, double y1) {
  return [=](Vec p) { return Mix(top, bottom, Clamp01((p.y - y0) / (y1 - y0))); };
}

// Shading of a cylinder lying along the given axis: brightest a third of the
// way across, darkening towards both edges.
constexpr Color CylinderShade(Color edge, Color light, double t) {
  double s = t < 0.35 ? SmoothStep(0, 0.35, t) : 1 - SmoothStep(0.35, 1, t);
  return Mix(edge, light, 0.25 + 0.75 * s);
}

constexpr auto HorizontalCylinder(Color edge, Color light, double y0, double y1) {
  return [=](Vec p) { return CylinderShade(edge, light, Clamp01((p.y - y0) / (y1 - y0))); };
}

constexpr auto VerticalCylinder(Color edge, Color light, double x0, double x1) {
  return [=](Vec p) { return CylinderShade(edge, light, Clamp01((p.x - x0) / (x1 - x0))); };
}

// ---------------------------------------------------------------------------
// The canvas: top-down rows of colours.

template <int W, int H>
struct Canvas {
  std::array<Color, static_cast<std::size_t>(W) * H> px{};

  constexpr void Clear(Color c) {
    for (auto& p : px) p = c;
  }

  // Blends `paint` into every pixel that `shape` covers. `soft` widens the
  // edge ramp (for shadows); `opacity` scales the whole fill. Shapes give
  // distances that never exceed the true distance, so a block of pixels whose
  // centre lies farther from the shape than the block's half-diagonal plus
  // the ramp is left out whole.
  template <class Shape, class Paint>
  constexpr void Fill(const Shape& shape, const Paint& paint, double opacity = 1.0, double soft = 1.0) {
    constexpr int kBlock = 4;
    constexpr double kHalfDiagonal = kBlock * 0.7072;
    for (int by = 0; by < H; by += kBlock) {
      for (int bx = 0; bx < W; bx += kBlock) {
        if (shape(Vec{bx + kBlock / 2.0, by + kBlock / 2.0}) > kHalfDiagonal + 0.5 * soft) continue;
        for (int y = by; y < by + kBlock && y < H; ++y) {
          for (int x = bx; x < bx + kBlock && x < W; ++x) {
            Vec p{x + 0.5, y + 0.5};
            double a = Clamp01(0.5 - shape(p) / soft) * opacity;
            if (a <= 0) continue;
            Color& dst = px[static_cast<std::size_t>(y) * W + x];
            dst = Mix(dst, paint(p), a);
          }
        }
      }
    }
  }
};

constexpr Color kWhite = Hex(0xFFFFFF);

// ---------------------------------------------------------------------------
// Icon group 100: the Brantell mark, a bold white B on a deep blue tile.

constexpr double LetterB(Vec p) {
  double stem = Box(p, 9, 6, 13.5, 26);
  double top = Bowl(p, 9, 6, 20.5, 16, 5);
  double bottom = Bowl(p, 9, 15, 22.5, 26, 5.5);
  double top_counter = Bowl(p, 13, 9.5, 16.75, 13, 1.75);
  double bottom_counter = Bowl(p, 13, 17, 18.5, 22.5, 2.5);
  return Subtract(Union(stem, Union(top, bottom)), Union(top_counter, bottom_counter));
}

constexpr Canvas<kManufacturerIconSize, kManufacturerIconSize> DrawManufacturer() {
  Canvas<kManufacturerIconSize, kManufacturerIconSize> c;
  c.Clear(kWhite);
  auto tile = [](Vec p) { return RoundBox(p, 0.5, 0.5, 31.5, 31.5, 6); };
  c.Fill(tile, VerticalGradient(Hex(0x2F66C4), 0, Hex(0x0A2560), 32));
  // A soft glow in the upper left and a light inner rim.
  c.Fill(
      [](Vec p) {
        return Max(Ellipse(p, Vec{11, 7}, 14, 9), RoundBox(p, 1.5, 1.5, 30.5, 30.5, 5));
      },
      Solid(Hex(0x7FA8F0)), 0.22, 10);
  c.Fill([](Vec p) { return Abs(RoundBox(p, 1.5, 1.5, 30.5, 30.5, 5)) - 0.5; }, Solid(Hex(0x6E9BE6)), 0.45);
  // The letter with a soft drop shadow.
  c.Fill([](Vec p) { return LetterB(Vec{p.x - 0.8, p.y - 1.0}); }, Solid(Hex(0x041233)), 0.55, 1.6);
  c.Fill(LetterB, Solid(kWhite));
  return c;
}

// ---------------------------------------------------------------------------
// Icon group 101: an electromagnetic flowmeter: a flanged pipe section with
// the transmitter head and its display on a neck above the meter body.

constexpr Canvas<kDeviceIconSize, kDeviceIconSize> DrawDevice() {
  Canvas<kDeviceIconSize, kDeviceIconSize> c;
  c.Clear(kWhite);

  const Color steel_edge = Hex(0x5D6873);
  const Color steel_light = Hex(0xEEF2F6);
  const Color blue_edge = Hex(0x153F7E);
  const Color blue_light = Hex(0x5B9BE6);
  const Color outline = Hex(0x2A3440);

  // Ground shadow.
  c.Fill([](Vec p) { return Ellipse(p, Vec{24, 45.5}, 21, 2); }, Solid(Hex(0x000000)), 0.22, 2.5);

  // The pipe, running through the whole picture.
  c.Fill([](Vec p) { return Box(p, 0, 29, 48, 39.5); }, Solid(outline));
  c.Fill([](Vec p) { return Box(p, 0, 30, 48, 38.5); },
         HorizontalCylinder(steel_edge, steel_light, 30, 38.5));

  // Flanges with bolt heads.
  for (double x0 : {4.0, 38.0}) {
    c.Fill([x0](Vec p) { return RoundBox(p, x0, 24, x0 + 6, 44.5, 1.2); }, Solid(outline));
    c.Fill([x0](Vec p) { return RoundBox(p, x0 + 1, 25, x0 + 5, 43.5, 0.6); },
           VerticalCylinder(steel_edge, steel_light, x0 + 1, x0 + 5));
    for (double y : {27.0, 41.5}) {
      c.Fill([x0, y](Vec p) { return Circle(p, Vec{x0 + 3, y}, 1.1); }, Solid(Hex(0x3C4652)));
    }
  }

  // The meter body between the flanges.
  c.Fill([](Vec p) { return RoundBox(p, 10, 26.5, 38, 42, 1.5); }, Solid(outline));
  c.Fill([](Vec p) { return RoundBox(p, 10, 27.5, 38, 41, 1); },
         HorizontalCylinder(blue_edge, blue_light, 27.5, 41));

  // Flow arrow on the body.
  c.Fill(
      [](Vec p) {
        double shaft = Capsule(p, Vec{15, 35}, Vec{32.5, 35}, 1.1);
        double upper = Capsule(p, Vec{29.5, 31.8}, Vec{33, 35}, 1.1);
        double lower = Capsule(p, Vec{29.5, 38.2}, Vec{33, 35}, 1.1);
        return Union(shaft, Union(upper, lower));
      },
      Solid(kWhite), 0.92);

  // The neck carrying the head.
  c.Fill([](Vec p) { return Box(p, 19.5, 18, 28.5, 27); }, Solid(outline));
  c.Fill([](Vec p) { return Box(p, 20.5, 18, 27.5, 26.5); },
         VerticalCylinder(steel_edge, steel_light, 20.5, 27.5));

  // The transmitter head.
  c.Fill([](Vec p) { return RoundBox(p, 7, 2, 41, 21, 4.5); }, Solid(outline));
  c.Fill([](Vec p) { return RoundBox(p, 8, 3, 40, 20, 3.5); },
         VerticalGradient(blue_light, 3, blue_edge, 20));
  c.Fill([](Vec p) { return Max(RoundBox(p, 8.5, 3.5, 39.5, 19.5, 3), p.y - 8); }, Solid(kWhite), 0.12);

  // The display: a dark bezel around a lit LCD with a reading on it.
  c.Fill([](Vec p) { return RoundBox(p, 12.5, 6, 35.5, 16.5, 1.8); }, Solid(Hex(0x1B2230)));
  c.Fill([](Vec p) { return RoundBox(p, 14, 7.5, 34, 15, 0.8); },
         VerticalGradient(Hex(0xC9EFA8), 7.5, Hex(0x8CCB6A), 15));
  const Color ink = Hex(0x1E3B16);
  // Three digits of seven-segment-like strokes: "8", "2", "5" shapes.
  c.Fill(
      [](Vec p) {
        auto h = [p](double x, double y) { return Capsule(p, Vec{x, y}, Vec{x + 2.2, y}, 0.55); };
        auto v = [p](double x, double y) { return Capsule(p, Vec{x, y}, Vec{x, y + 2.1}, 0.55); };
        // 8
        double d = Union(Union(h(16.5, 9), h(16.5, 11.2)), h(16.5, 13.4));
        d = Union(d, Union(Union(v(16.5, 9), v(18.7, 9)), Union(v(16.5, 11.2), v(18.7, 11.2))));
        // 2
        d = Union(d, Union(Union(h(21, 9), h(21, 11.2)), h(21, 13.4)));
        d = Union(d, Union(v(23.2, 9), v(21, 11.2)));
        // 5
        d = Union(d, Union(Union(h(25.5, 9), h(25.5, 11.2)), h(25.5, 13.4)));
        d = Union(d, Union(v(25.5, 9), v(27.7, 11.2)));
        return d;
      },
      Solid(ink));
  // Unit marker and a small status lamp.
  c.Fill([](Vec p) { return Box(p, 30, 12.5, 32.5, 13.8); }, Solid(ink));
  c.Fill([](Vec p) { return Circle(p, Vec{37.2, 17.2}, 1.1); }, Solid(Hex(0x43D25C)));
  return c;
}

// ---------------------------------------------------------------------------
// .ico encoding.

constexpr std::size_t kIcoDirSize = 6;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kImageOffset = kIcoDirSize + kIcoEntrySize;

constexpr std::size_t RowStride(int w) { return (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4; }
constexpr std::size_t MaskStride(int w) { return (static_cast<std::size_t>(w) + 31) / 32 * 4; }
constexpr std::size_t ImageSize(int w, int h) {
  return kInfoHeaderSize + (RowStride(w) + MaskStride(w)) * static_cast<std::size_t>(h);
}

constexpr std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(Clamp01(v) * 255.0 + 0.5); }

template <std::size_t N>
struct Writer {
  std::array<std::uint8_t, N>& out;
  std::size_t at = 0;
  constexpr void U8(std::uint32_t v) { out[at++] = static_cast<std::uint8_t>(v); }
  constexpr void U16(std::uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  constexpr void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
};

template <int W, int H>
constexpr auto EncodeIco(const Canvas<W, H>& canvas) {
  static_assert(W > 0 && W <= 256 && H > 0 && H <= 256);
  constexpr std::size_t kImage = ImageSize(W, H);
  std::array<std::uint8_t, kImageOffset + kImage> out{};
  Writer<kImageOffset + kImage> w{out};
  // ICONDIR
  w.U16(0);  // reserved
  w.U16(1);  // type: icon
  w.U16(1);  // image count
  // ICONDIRENTRY
  w.U8(W == 256 ? 0 : W);
  w.U8(H == 256 ? 0 : H);
  w.U8(0);    // no palette
  w.U8(0);    // reserved
  w.U16(1);   // planes
  w.U16(24);  // bits per pixel
  w.U32(static_cast<std::uint32_t>(kImage));
  w.U32(static_cast<std::uint32_t>(kImageOffset));
  // BITMAPINFOHEADER: the height counts the XOR bitmap and the AND mask.
  w.U32(kInfoHeaderSize);
  w.U32(W);
  w.U32(2 * H);
  w.U16(1);   // planes
  w.U16(24);  // bits per pixel
  w.U32(0);   // BI_RGB
  w.U32(static_cast<std::uint32_t>(kImage - kInfoHeaderSize));
  w.U32(0);  // horizontal resolution
  w.U32(0);  // vertical resolution
  w.U32(0);  // colours used
  w.U32(0);  // important colours
  // XOR bitmap: bottom-up rows of B, G, R, each row padded to 4 bytes.
  for (int y = H - 1; y >= 0; --y) {
    for (int x = 0; x < W; ++x) {
      const Color& p = canvas.px[static_cast<std::size_t>(y) * W + x];
      w.U8(ToByte(p.b));
      w.U8(ToByte(p.g));
      w.U8(ToByte(p.r));
    }
    for (std::size_t pad = static_cast<std::size_t>(W) * 3; pad < RowStride(W); ++pad) w.U8(0);
  }
  // AND mask: all zero (every pixel opaque); already zero-initialised.
  return out;
}

constexpr auto kManufacturerIco = EncodeIco(DrawManufacturer());
constexpr auto kDeviceIco = EncodeIco(DrawDevice());

static_assert(kManufacturerIco.size() == 22 + 40 + 32 * 96 + 32 * 4);
static_assert(kDeviceIco.size() == 22 + 40 + 48 * 144 + 48 * 8);

}  // namespace

std::span<const std::uint8_t> ManufacturerIconFile() { return kManufacturerIco; }
std::span<const std::uint8_t> DeviceIconFile() { return kDeviceIco; }

std::span<const std::uint8_t> IconImagePart(std::span<const std::uint8_t> ico_file) {
  if (ico_file.size() < kImageOffset) return {};
  auto u32 = [ico_file](std::size_t at) {
    return static_cast<std::size_t>(ico_file[at]) | (static_cast<std::size_t>(ico_file[at + 1]) << 8) |
           (static_cast<std::size_t>(ico_file[at + 2]) << 16) |
           (static_cast<std::size_t>(ico_file[at + 3]) << 24);
  };
  const std::size_t size = u32(kIcoDirSize + 8);
  const std::size_t offset = u32(kIcoDirSize + 12);
  if (offset > ico_file.size() || size > ico_file.size() - offset) return {};
  return ico_file.subspan(offset, size);
}

Picture ManufacturerPicture() {
  return Picture{kManufacturerIconSize, kManufacturerIconSize, kIconBitsPerPixel, kManufacturerIco.data(),
                 kManufacturerIco.size()};
}

Picture DevicePicture() {
  return Picture{kDeviceIconSize, kDeviceIconSize, kIconBitsPerPixel, kDeviceIco.data(), kDeviceIco.size()};
}

}  // namespace kvx::resources
