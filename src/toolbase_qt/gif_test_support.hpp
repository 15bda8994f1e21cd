// Writes real GIF pictures for the Qt forms' tests (Qt reads GIF but does not
// write it): 8-bit codes with a clear code every 100 pixels, so the LZW code
// width never grows and every code is one byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace toolbase_qt::testing {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

// `pixel(x, y)` picks one of `palette`'s colours (at most 128) by index.
inline void WriteGif(const std::filesystem::path& path, int width, int height, const std::vector<Rgb>& palette,
                     const std::function<int(int, int)>& pixel) {
  constexpr int kMinCodeSize = 7;
  constexpr uint8_t kClear = 128;
  constexpr uint8_t kEnd = 129;
  std::string bytes = "GIF89a";
  const auto word = [&bytes](int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  word(width);
  word(height);
  bytes += static_cast<char>(0xF6);  // a global table of 128 colours
  bytes += '\0';
  bytes += '\0';
  for (int i = 0; i < 128; ++i) {
    const Rgb colour = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : Rgb{};
    bytes += static_cast<char>(colour.r);
    bytes += static_cast<char>(colour.g);
    bytes += static_cast<char>(colour.b);
  }
  bytes += ',';
  word(0);
  word(0);
  word(width);
  word(height);
  bytes += '\0';
  bytes += static_cast<char>(kMinCodeSize);

  std::string codes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int index = y * width + x;
      if (index % 100 == 0) codes += static_cast<char>(kClear);
      codes += static_cast<char>(pixel(x, y) & 0x7F);
    }
  }
  codes += static_cast<char>(kEnd);
  for (size_t at = 0; at < codes.size(); at += 255) {
    const std::string block = codes.substr(at, 255);
    bytes += static_cast<char>(block.size());
    bytes += block;
  }
  bytes += '\0';
  bytes += ';';

  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace toolbase_qt::testing
