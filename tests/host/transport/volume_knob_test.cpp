#include "transport/volume_knob.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovmere {
namespace {

TEST(VolumeReport, IsTheKnobsWholeValue) {
  EXPECT_EQ(parseVolumeReport("volume=20"), 20);
  EXPECT_EQ(parseVolumeReport("volume=0"), 0);
  EXPECT_EQ(parseVolumeReport("volume=100"), 100);
  for (const char *notOne : {"", "volume=", "volume=101", "volume=-1", "volume=5.5", "volume=20\n",
                             "badge=READY\nmix=Focus", "Volume=20", " volume=20"})
    EXPECT_EQ(parseVolumeReport(notOne), std::nullopt) << notOne;
}

TEST(KnobValueFor, TheDesktopsVolumeIsTheNearestKnobPosition) {
  struct Case {
    double volume;
    int knob;
  };
  const Case cases[] = {{0.5, 50},
                        {0.2, 20},
                        {0.0, 0},
                        {1.0, 100},
                        {0.514, 51},
                        {0.515, 52},
                        {0.004, 0},
                        {0.005, 1},
                        {-0.3, 0},
                        {1.7, 100},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case &c : cases)
    EXPECT_EQ(knobValueFor(c.volume), c.knob) << c.volume;
  for (int knob = 0; knob <= 100; ++knob)
    EXPECT_EQ(knobValueFor(volumeFor(knob)), knob) << "the desktop's own volume moved the knob";
  EXPECT_DOUBLE_EQ(volumeFor(50), 0.5);
}

} // namespace
} // namespace tovmere
