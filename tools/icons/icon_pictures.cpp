#include "icon_pictures.h"

#include "platform.h"

namespace {

// How much of each source pixel along an axis falls inside one output
// pixel. Measured in units of 1/(source * output) of the axis, a source
// pixel is output units long and an output pixel source units, so every
// overlap is a whole number and the weights of an output pixel add up to
// source exactly.
struct AxisWeight {
  int Pixel;
  uint64_t Weight;
};

std::vector<std::vector<AxisWeight>> AxisWeights(int source, int output) {
  std::vector<std::vector<AxisWeight>> axis(static_cast<size_t>(output));
  for (int o = 0; o < output; ++o) {
    const int64_t begin = int64_t{o} * source, end = begin + source;
    for (int s = static_cast<int>(begin / output); s < source && int64_t{s} * output < end; ++s) {
      const int64_t from = std::max(begin, int64_t{s} * output);
      const int64_t to = std::min(end, int64_t{s + 1} * output);
      if (to > from) axis[static_cast<size_t>(o)].push_back({s, static_cast<uint64_t>(to - from)});
    }
  }
  return axis;
}

}  // namespace

bool OnScreen(ScreenArea area) {
  return area.X >= 0 && area.Y >= 0 && area.Width > 0 && area.Height > 0 &&
         area.X + area.Width <= ScreenWidth && area.Y + area.Height <= ScreenHeight;
}

RgbImage ScreenColours(const uint8_t* screen, const DacPalette& palette, ScreenArea area) {
  RgbImage image{area.Width, area.Height, {}};
  image.Pixels.reserve(static_cast<size_t>(area.Width) * static_cast<size_t>(area.Height));
  for (int y = area.Y; y < area.Y + area.Height; ++y)
    for (int x = area.X; x < area.X + area.Width; ++x) {
      const DacLevels& c = palette[screen[y * ScreenWidth + x]];
      image.Pixels.push_back(
          {DacLevelTo8Bit(c.Red), DacLevelTo8Bit(c.Green), DacLevelTo8Bit(c.Blue)});
    }
  return image;
}

RgbImage ResampleByArea(const RgbImage& source, int width, int height) {
  const auto across = AxisWeights(source.Width, width);
  const auto down = AxisWeights(source.Height, height);
  // The weights of an output pixel add up to source.Width * source.Height;
  // adding half of that before dividing rounds to the nearest level.
  const uint64_t total = uint64_t(source.Width) * uint64_t(source.Height);
  RgbImage out{width, height, {}};
  out.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (const auto& rows : down)
    for (const auto& columns : across) {
      uint64_t red = 0, green = 0, blue = 0;
      for (const AxisWeight& row : rows)
        for (const AxisWeight& column : columns) {
          const Rgb8& c = source.Pixels[static_cast<size_t>(row.Pixel) * size_t(source.Width) +
                                        static_cast<size_t>(column.Pixel)];
          const uint64_t w = row.Weight * column.Weight;
          red += c.Red * w;
          green += c.Green * w;
          blue += c.Blue * w;
        }
      out.Pixels.push_back({static_cast<uint8_t>((red + total / 2) / total),
                            static_cast<uint8_t>((green + total / 2) / total),
                            static_cast<uint8_t>((blue + total / 2) / total)});
    }
  return out;
}
