/*
 * Packs ready-made PNG images into one icon file in two passes over the list: the first writes
 * fixed-size directory entries with offsets computed from the PNG sizes, the second appends the
 * PNG data those offsets point to.
 */
#include "ico.h"

namespace tovmere::icon {
namespace {

void appendLittleEndian(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> encodeIco(const std::vector<IcoImage> &images) {
  constexpr std::uint32_t directorySize = 6, entrySize = 16;
  std::vector<std::uint8_t> ico;
  appendLittleEndian(ico, 0, 2); // reserved
  appendLittleEndian(ico, 1, 2); // type: icon
  appendLittleEndian(ico, static_cast<std::uint32_t>(images.size()), 2);

  // The first image starts right after the directory: with five images that is 6 + 16 * 5 = 86.
  // Each entry then moves the offset on by its own PNG size.
  std::uint32_t offset = directorySize + entrySize * static_cast<std::uint32_t>(images.size());
  for (const IcoImage &image : images) {
    const std::uint32_t side = image.size == 256 ? 0 : image.size; // 0 stands for 256
    appendLittleEndian(ico, side, 1);                              // width
    appendLittleEndian(ico, side, 1);                              // height
    appendLittleEndian(ico, 0, 1);  // colour count: not a palette image
    appendLittleEndian(ico, 0, 1);  // reserved
    appendLittleEndian(ico, 1, 2);  // planes
    appendLittleEndian(ico, 32, 2); // bits per pixel
    appendLittleEndian(ico, static_cast<std::uint32_t>(image.png.size()), 4);
    appendLittleEndian(ico, offset, 4);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  // Must keep the order of the entries, or their offsets would point at the wrong data.
  for (const IcoImage &image : images)
    ico.insert(ico.end(), image.png.begin(), image.png.end());
  return ico;
}

} // namespace tovmere::icon
