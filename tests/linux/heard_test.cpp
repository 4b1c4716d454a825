// The real program heard: it plays to a private sound server while the test
// drives its window with real clicks and keys and measures, channel by
// channel, what reaches the sink, against what the sound's own gain chain
// gives (expected_sound.h).
#include "audio_measure.h"
#include "expected_sound.h"
#include "listening.h"

#include <gtest/gtest.h>

#include <iostream>

namespace tovmere::test {
namespace {

using namespace std::chrono_literals;

const char *const channelNames[2] = {"left", "right"};

struct HeardCase {
  const char *name;
  void (*act)(ProgramPage &);
  Mix mix;
};

void PrintTo(const HeardCase &heard, std::ostream *out) { *out << heard.name; }

class Heard : public testing::TestWithParam<HeardCase> {};

bool anySounds(const Expected &expected) {
  return expected.rms[0] >= silentRms || expected.rms[1] >= silentRms;
}

// Whether a block of sound shows the change a case makes: the channels it
// silences are silent, and the tones it brings are there, if only faintly.
// A block with a dropout in it shows nothing of a sound expected to be
// heard.
bool showsTheChange(const Stereo &block, const Expected &expected) {
  if (anySounds(expected) && !dropouts(block).empty())
    return false;
  const std::vector<float> *channels[2] = {&block.left, &block.right};
  for (int c = 0; c < 2; ++c) {
    if (expected.rms[c] < silentRms && rms(*channels[c]) >= silentRms)
      return false;
    for (int t = 0; t < 2; ++t)
      if (expected.tone[c][t] >= silentRms &&
          toneAmplitude(*channels[c], tones[t], Recording::sampleRate) < expected.tone[c][t] / 2)
        return false;
  }
  return true;
}

// Where the change a case makes is first heard, in blocks of `changeBlock`.
// Silence on every channel looks like a dropout, so it counts once it has
// held for two blocks in a row, longer than any dropout.
constexpr auto changeBlock = 250ms;
std::optional<size_t> heardChange(const Recording &recording, size_t acted,
                                  const Expected &expected) {
  int inARow = 0;
  const int needed = anySounds(expected) ? 1 : 2;
  const std::optional<size_t> last = firstBlock(
      recording, acted, changeBlock,
      [&](const Stereo &block) {
        inARow = showsTheChange(block, expected) ? inARow + 1 : 0;
        return inARow == needed;
      },
      30s);
  if (!last)
    return std::nullopt;
  return *last - (needed - 1) * Recording::framesIn(changeBlock);
}

TEST_P(Heard, EachChannelAtItsLevel) {
  const HeardCase &heard = GetParam();
  const Expected expected = expectedFor(heard.mix);
  ListenedProgram program(std::string("heard-") + heard.name);
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  Recording recording(soundServer(), artifact(std::string("heard-") + heard.name + ".raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";

  ASSERT_TRUE(playAndListen(recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  })) << "nothing was heard after \"Play session\"";
  const size_t acted = recording.frames();
  heard.act(program.page);
  const std::optional<size_t> changed = heardChange(recording, acted, expected);
  ASSERT_TRUE(changed) << "the sound did not change as the controls asked";
  const std::optional<SteadySound> steady = steadySound(recording, *changed, anySounds(expected));
  ASSERT_TRUE(steady) << "the recording stopped, or dropouts left too little whole sound";
  const Stereo &sound = steady->sound;
  const size_t block = Recording::framesIn(measuredBlock);

  const std::vector<float> *channels[2] = {&sound.left, &sound.right};
  for (int c = 0; c < 2; ++c) {
    const double level = rms(*channels[c]);
    std::cout << "[ heard    ] " << heard.name << ", " << channelNames[c] << ": RMS " << level
              << " (expected " << expected.rms[c] << ")";
    if (expected.rms[c] < silentRms)
      EXPECT_LT(level, silentRms) << "the " << channelNames[c] << " channel is not silent";
    else
      EXPECT_NEAR(level, expected.rms[c], levelTolerance * expected.rms[c])
          << "the " << channelNames[c] << " channel's level";
    if (heard.mix.binaural > 0) {
      const double strongest = std::max(expected.tone[c][0], expected.tone[c][1]);
      for (int t = 0; t < 2; ++t) {
        const double amplitude =
            toneAmplitude(*channels[c], block, tones[t], Recording::sampleRate);
        std::cout << "; " << tones[t] << " Hz at " << amplitude << " (expected "
                  << expected.tone[c][t] << ")";
        if (expected.tone[c][t] >= silentRms)
          EXPECT_NEAR(amplitude, expected.tone[c][t], toneTolerance * expected.tone[c][t])
              << tones[t] << " Hz on the " << channelNames[c] << " channel";
        else
          EXPECT_LT(amplitude, absentTone * strongest)
              << tones[t] << " Hz is heard on the " << channelNames[c] << " channel";
      }
    }
    std::cout << std::endl;
  }
  if (steady->droppedFrames > 0)
    std::cout << "[ heard    ] " << heard.name << ": "
              << 1000.0 * steady->droppedFrames / Recording::sampleRate
              << " ms of dropouts left out" << std::endl;
}

// After "Play session" the keyboard is on the transport button, and Tab
// walks the controls in the page's order: Stop, Volume, Tone, Balance,
// Program, Background, Ambience, Binaural tones. Home and End take a range
// input to its ends. (Keys, not clicks, once the sound plays: the engine
// queues pointer and key events apart, so a key pressed right after a click
// may be handled before it.)
INSTANTIATE_TEST_SUITE_P(Cases, Heard,
                         testing::Values(HeardCase{"DefaultMix", [](ProgramPage &) {}, {}},
                                         HeardCase{"VolumeZero",
                                                   [](ProgramPage &page) {
                                                     page.pressKey("Tab", 2);
                                                     page.pressKey("Home");
                                                   },
                                                   {.volume = 0}},
                                         HeardCase{"BinauralTonesUp",
                                                   [](ProgramPage &page) {
                                                     page.pressKey("Tab", 8);
                                                     page.pressKey("End");
                                                   },
                                                   {.binaural = 100}},
                                         HeardCase{"BalanceFullyRight",
                                                   [](ProgramPage &page) {
                                                     page.pressKey("Tab", 4);
                                                     page.pressKey("End");
                                                   },
                                                   {.balance = 100}},
                                         HeardCase{"BalanceFullyLeft",
                                                   [](ProgramPage &page) {
                                                     page.pressKey("Tab", 4);
                                                     page.pressKey("Home");
                                                   },
                                                   {.balance = -100}}),
                         [](const testing::TestParamInfo<HeardCase> &info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Pause and Stop end the sound at once: the page fades only at the end of a
// timed session, so what is left after a click is the way from the click to
// the audio thread and the sound server's buffers. Half a second is counted
// in the recording, from the frame recorded when the click was sent (the
// recorder lags the sink by some tens of milliseconds, which only adds to the
// time measured). A dropout only delays what the engine was still to play,
// so the dropouts before the silence are not counted; and the silence must
// last to the end of three seconds after the click, far longer than any
// dropout, so that a dropout is not taken for it.

struct SilenceCase {
  const char *name;
  bool (*click)(ProgramPage &);
};

void PrintTo(const SilenceCase &silence, std::ostream *out) { *out << silence.name; }

class Silenced : public testing::TestWithParam<SilenceCase> {};

constexpr auto silenceWithin = 500ms;

TEST_P(Silenced, WithinHalfASecondOfTheClick) {
  const SilenceCase &silence = GetParam();
  ListenedProgram program(std::string("silenced-") + silence.name);
  ASSERT_TRUE(soundServer().ready()) << "the sound server did not start";
  ASSERT_NE(program.window, 0u) << readFile(program.stderrPath);
  ASSERT_TRUE(program.page.waitUntilDrawn(windowWait)) << "the page was not drawn";
  Recording recording(soundServer(), artifact(std::string("silenced-") + silence.name + ".raw"));
  ASSERT_TRUE(recording.started()) << "the sink's monitor cannot be recorded";

  const std::optional<size_t> played = playAndListen(recording, [&] {
    program.page.clickTransport();
    program.page.movePointerAway();
  });
  ASSERT_TRUE(played) << "nothing was heard after \"Play session\"";
  ASSERT_TRUE(recording.waitForFrames(*played + Recording::framesIn(1s), 60s));

  const size_t click = recording.frames();
  ASSERT_TRUE(silence.click(program.page)) << "no button to click";
  program.page.movePointerAway();
  const size_t after = Recording::framesIn(3s);
  ASSERT_TRUE(recording.waitForFrames(click + after, 60s));
  EXPECT_TRUE(sounds(recording.read(*played, click - *played)))
      << "nothing was heard before the click";
  const Stereo sound = recording.read(click, after);
  const size_t block = Recording::framesIn(10ms);
  const size_t heardFor = heardBeforeSilence(sound, block);
  const double seconds = static_cast<double>(heardFor) / Recording::sampleRate;
  std::cout << "[ heard    ] " << silence.name << ": silent " << seconds << " s after the click";
  if (const size_t dropped = silentFrom(sound, block) - heardFor)
    std::cout << ", not counting " << 1000.0 * dropped / Recording::sampleRate << " ms of dropouts";
  std::cout << std::endl;
  EXPECT_LT(heardFor, Recording::framesIn(silenceWithin))
      << "still heard " << seconds << " s after the click";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Silenced,
    testing::Values(SilenceCase{"Pause",
                                [](ProgramPage &page) {
                                  page.clickTransport();
                                  return true;
                                }},
                    SilenceCase{"Stop", [](ProgramPage &page) { return page.clickStop(); }}),
    [](const testing::TestParamInfo<SilenceCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tovmere::test
