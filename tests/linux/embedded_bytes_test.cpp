// Files carried inside the program as byte arrays (tools/embed-bytes.cmake):
// the window icons, and fixtures for the cases a picture does not show.
#include "embedded_bytes.h"
#include "webview/gtk/window_icons.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tovmere {
namespace {

std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(EmbeddedBytes, EveryByteValueSurvivesInOrder) {
  const std::string_view bytes = embeddedAllBytes();
  ASSERT_EQ(bytes.size(), 256u);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<unsigned char>(bytes[i]), i) << "at offset " << i;
}

TEST(EmbeddedBytes, AnEmptyFileGivesAnEmptyText) { EXPECT_TRUE(embeddedEmptyFile().empty()); }

TEST(WindowIcons, AreTheCommittedArtworkInEverySize) {
  const int sizes[] = {16, 32, 48, 64, 256};
  const auto icons = windowIconPngs();
  for (size_t i = 0; i < icons.size(); ++i) {
    const std::string file =
        readFile(TOVMERE_RESOURCES "/icon-" + std::to_string(sizes[i]) + ".png");
    ASSERT_FALSE(file.empty()) << "icon-" << sizes[i] << ".png is missing";
    EXPECT_TRUE(icons[i] == file) << "the program carries another icon-" << sizes[i] << ".png";
  }
}

} // namespace
} // namespace tovmere
