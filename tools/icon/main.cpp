// Renders the tovmere icon set into a folder:
//
//   tovmere-icon <folder>
//
// writes icon-256.png, icon-64.png, icon-48.png, icon-32.png, icon-16.png and
// tovmere.ico (those five images in that order). The committed copies live in
// host/resources; a test regenerates them and compares byte for byte.
#include "artwork.h"
#include "ico.h"
#include "png.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

void writeFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file.flush())
    throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: tovmere-icon <output folder>\n";
    return 2;
  }
  try {
    using namespace tovmere::icon;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::vector<IcoImage> images;
    for (int size : iconSizes) {
      IcoImage image{size, encodePng(renderIcon(size))};
      writeFile(folder / ("icon-" + std::to_string(size) + ".png"), image.png);
      images.push_back(std::move(image));
    }
    writeFile(folder / "tovmere.ico", encodeIco(images));
  } catch (const std::exception &error) {
    std::cerr << "tovmere-icon: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
