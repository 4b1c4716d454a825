// The taskbar thumbnail's transport buttons: what they show for the page's
// reports, and the glyphs drawn for them.
#include "desktop_win32/thumbnail_buttons.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace tovmere {
namespace {

TEST(ThumbnailButtons, FollowThePagesTransport) {
  struct Case {
    const char *what;
    TransportReport report;
    PlaybackStatus status;
    ThumbnailButtons expected;
  };
  const Case cases[] = {
      {"no page yet", {}, PlaybackStatus::Stopped, {"", Glyph::Play, false, false}},
      {"ready",
       {"READY", "Focus", false, false, false, "Play session"},
       PlaybackStatus::Stopped,
       {"Play session", Glyph::Play, true, true}},
      {"playing",
       {"PLAYING", "Focus", false, false, false, "Pause session"},
       PlaybackStatus::Playing,
       {"Pause session", Glyph::Pause, true, true}},
      {"paused",
       {"READY", "Focus", false, false, false, "Resume session"},
       PlaybackStatus::Paused,
       {"Resume session", Glyph::Play, true, true}},
      // The page disables its buttons while an action is pending; the
      // toggle's own guard ignores a press then.
      {"busy",
       {"PLAYING", "Focus", true, false, false, "Pause session"},
       PlaybackStatus::Playing,
       {"Pause session", Glyph::Pause, true, false}},
      {"a report without the toggle's text",
       {"READY", "Focus", false, false, false, ""},
       PlaybackStatus::Stopped,
       {"", Glyph::Play, true, true}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(thumbnailButtons(c.report, c.status), c.expected) << c.what;
}

TEST(ThumbnailButtons, PreviousAndNextNameTheMixTheyGive) {
  const TransportReport focus{"PLAYING", "Focus", true, false, false, "Pause session"};
  const ThumbnailButtons playing =
      thumbnailButtons(focus, PlaybackStatus::Playing, "Power nap", "Unwind");
  EXPECT_EQ(playing.previousTip, "Previous: Power nap");
  EXPECT_EQ(playing.nextTip, "Next: Unwind");
  EXPECT_TRUE(playing.toggleEnabled) << "a preset applies while the transport is busy too";
  const ThumbnailButtons noPage =
      thumbnailButtons({}, PlaybackStatus::Stopped, "Power nap", "Unwind");
  EXPECT_EQ(noPage.previousTip, "Previous") << "a mix named while no page is there";
  EXPECT_EQ(noPage.nextTip, "Next");
  EXPECT_FALSE(noPage.toggleEnabled);
}

// The glyph as rows of '#' (fully covered), '+' (partly) and '.'.
std::string picture(Glyph glyph, int size) {
  const std::vector<std::uint8_t> coverage = glyphCoverage(glyph, size);
  std::string rows;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t value = coverage[static_cast<std::size_t>(y) * size + x];
      rows += value == 255 ? '#' : value == 0 ? '.' : '+';
    }
    rows += '\n';
  }
  return rows;
}

TEST(ThumbnailGlyph, DrawsSharpShapesAtTheSmallIconSizeOf100Percent) {
  EXPECT_EQ(picture(Glyph::Pause, 16), "................\n"
                                       "................\n"
                                       "................\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "...###....###...\n"
                                       "................\n"
                                       "................\n"
                                       "................\n");
  EXPECT_EQ(picture(Glyph::Stop, 16), "................\n"
                                      "................\n"
                                      "................\n"
                                      "................\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "....########....\n"
                                      "................\n"
                                      "................\n"
                                      "................\n"
                                      "................\n");
}

// From 100 % to 200 %: every glyph inside its margins, mirrored top to
// bottom, its straight edges on whole pixels; the play triangle points right
// and only its slanted edges are smoothed.
TEST(ThumbnailGlyph, KeepsItsShapeAtEveryScale) {
  for (const int size : {16, 20, 24, 28, 32}) {
    const int margin = (6 * size + 16) / 32;
    for (const Glyph glyph :
         {Glyph::Play, Glyph::Pause, Glyph::Stop, Glyph::Previous, Glyph::Next}) {
      const std::vector<std::uint8_t> coverage = glyphCoverage(glyph, size);
      ASSERT_EQ(coverage.size(), static_cast<std::size_t>(size * size));
      const auto at = [&](int x, int y) {
        return coverage[static_cast<std::size_t>(y) * size + x];
      };
      int partial = 0;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const bool outside = x < margin || y < margin || x >= size - margin || y >= size - margin;
          if (outside)
            EXPECT_EQ(at(x, y), 0) << "ink in the margin at " << x << "," << y << ", size " << size;
          EXPECT_EQ(at(x, y), at(x, size - 1 - y)) << "not mirrored, size " << size;
          partial += at(x, y) != 0 && at(x, y) != 255;
        }
      if (glyph == Glyph::Previous || glyph == Glyph::Next)
        continue; // pictured above
      if (glyph != Glyph::Play) {
        EXPECT_EQ(partial, 0) << "a blurred edge on a rectangle, size " << size;
        continue;
      }
      const int middle = size / 2;
      int base = margin;
      while (base < size && at(base, middle) == 0)
        ++base;
      for (int y = margin + 1; y < size - margin - 1; ++y)
        EXPECT_EQ(at(base, y), 255) << "the triangle's base is no straight edge, size " << size;
      EXPECT_EQ(at(size - margin - 1, margin), 0) << "the triangle's tip is not at the top right";
      EXPECT_GT(at(size - margin - 2, middle), 0) << "the triangle's tip is not at the right";
      EXPECT_GT(partial, 0) << "the slanted edges are not smoothed, size " << size;
    }
  }
}

TEST(ThumbnailGlyph, NextIsATriangleAndABarAndPreviousItsMirror) {
  const std::string next = picture(Glyph::Next, 16);
  EXPECT_EQ(next, "................\n"
                  "................\n"
                  "................\n"
                  "...++......##...\n"
                  "...#++.....##...\n"
                  "...###+....##...\n"
                  "...####++..##...\n"
                  "...#####++.##...\n"
                  "...#####++.##...\n"
                  "...####++..##...\n"
                  "...###+....##...\n"
                  "...#++.....##...\n"
                  "...++......##...\n"
                  "................\n"
                  "................\n"
                  "................\n");
  for (const int size : {16, 20, 24, 28, 32}) {
    const std::vector<std::uint8_t> forward = glyphCoverage(Glyph::Next, size);
    const std::vector<std::uint8_t> back = glyphCoverage(Glyph::Previous, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        ASSERT_EQ(back[static_cast<std::size_t>(y) * size + x],
                  forward[static_cast<std::size_t>(y) * size + size - 1 - x])
            << "Previous is not Next turned round at " << x << "," << y << ", size " << size;
  }
}

TEST(ThumbnailGlyph, DrawsNothingWhereNoIconFits) {
  EXPECT_TRUE(glyphCoverage(Glyph::Play, 0).empty());
  EXPECT_EQ(glyphCoverage(Glyph::Stop, 4), std::vector<std::uint8_t>(16, 0));
}

} // namespace
} // namespace tovmere
