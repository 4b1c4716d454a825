/*
 * Turns an RGBA image into PNG bytes: the rows are filtered, the result is compressed with zlib,
 * and each part is wrapped in a chunk with its length and check sum. Filtering has to come first,
 * since it replaces bytes by differences from their neighbours, which usually compress better. The
 * steps hand whole byte vectors to each other and share no other state.
 */
#include "png.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tovmere::icon {
namespace {

void appendBigEndian(std::vector<std::uint8_t> &out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void appendChunk(std::vector<std::uint8_t> &out, std::string_view type,
                 const std::vector<std::uint8_t> &data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // An index rather than a pointer, because the inserts below may reallocate the buffer.
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The check sum covers the chunk's type and data, not its length.
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32(crc, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
  appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Picks the neighbour closest to left + up - upLeft. With 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and up wins. Ties go to left, then up; a PNG decoder repeats this
// choice, so the order must not change.
int paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
            toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft)
    return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Each row gets the filter whose output has the smallest sum of absolute
// values (the usual heuristic), which keeps the files small.
std::vector<std::uint8_t> filterRows(const Image &image) {
  constexpr int bytesPerPixel = 4;
  const std::size_t stride = static_cast<std::size_t>(image.size) * bytesPerPixel;
  std::vector<std::uint8_t> filtered;
  // One extra byte a row holds the filter number.
  filtered.reserve((stride + 1) * image.size);
  // PNG filters treat the row above the first one as zeros.
  const std::vector<std::uint8_t> zeroRow(stride, 0);
  std::vector<std::uint8_t> candidate(stride), best(stride);

  for (int row = 0; row < image.size; ++row) {
    const std::uint8_t *line = &image.rgba[row * stride];
    const std::uint8_t *above = row > 0 ? &image.rgba[(row - 1) * stride] : zeroRow.data();
    long bestCost = -1;
    std::uint8_t bestFilter = 0;
    for (std::uint8_t filter = 0; filter <= 4; ++filter) {
      long cost = 0;
      for (std::size_t i = 0; i < stride; ++i) {
        // Compares with the same channel of the previous pixel, or 0 for the first pixel of a row.
        const int left = i >= bytesPerPixel ? line[i - bytesPerPixel] : 0;
        const int up = above[i];
        const int upLeft = i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
        int predicted = 0;
        switch (filter) {
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          predicted = (left + up) / 2;
          break;
        case 4:
          predicted = paeth(left, up, upLeft);
          break;
        }
        // Wraps modulo 256, which the decoder undoes by adding modulo 256: 5 - 10 is stored as 251
        // and costs 256 - 251 = 5.
        candidate[i] = static_cast<std::uint8_t>(line[i] - predicted);
        cost += candidate[i] < 128 ? candidate[i] : 256 - candidate[i];
      }
      // On a tie the lower filter number stays, so the choice is repeatable. After the swap,
      // candidate holds stale bytes that the next filter overwrites completely.
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        bestFilter = filter;
        best.swap(candidate);
      }
    }
    filtered.push_back(bestFilter);
    filtered.insert(filtered.end(), best.begin(), best.end());
  }
  return filtered;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t> &raw) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start zlib compression");
  // deflateBound gives the worst-case size for this stream's settings, so a single deflate call
  // with Z_FINISH has enough room.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())));
  stream.next_in = const_cast<Bytef *>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Released before the status check, so the throw below does not leak zlib's state.
  deflateEnd(&stream);
  if (status != Z_STREAM_END)
    throw std::runtime_error("zlib compression did not finish");
  return out;
}

} // namespace

std::vector<std::uint8_t> encodePng(const Image &image) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

  std::vector<std::uint8_t> header;
  appendBigEndian(header, static_cast<std::uint32_t>(image.size)); // width
  appendBigEndian(header, static_cast<std::uint32_t>(image.size)); // height
  header.push_back(8);                                             // bits per channel
  header.push_back(6); // colour type: red, green, blue, alpha
  header.push_back(0); // compression: deflate
  header.push_back(0); // filter method: adaptive
  header.push_back(0); // no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", compress(filterRows(image)));
  appendChunk(png, "IEND", {});
  return png;
}

} // namespace tovmere::icon
