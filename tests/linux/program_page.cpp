#include "program_page.h"

#include <iostream>
#include <thread>

namespace tovmere::test {
namespace {

constexpr std::uint32_t accent = 0xcbff92;
constexpr std::uint32_t buttonFill = 0x243a30;

} // namespace

bool ProgramPage::waitUntilDrawn(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const Image shot = x11_.capture(window_);
    if (const std::optional<Rect> play = solidBlock(shot, accent, 24, 80, 25)) {
      // The knobs stand right of the transport, level with the Play button;
      // their pointers are short accent strokes.
      const Rect knobRow{play->x + play->width + 100, play->y - 40, shot.width, play->height + 50};
      if (strokes(shot, knobRow, accent, 90, 12, 200).size() == 3) {
        play_ = *play;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

void ProgramPage::clickTransport() {
  // "Pause session" is wider than "Play session" and starts where it does.
  clickAt(play_.x + play_.width / 2, play_.y + play_.height / 2);
}

bool ProgramPage::transportEnabled() {
  // The button's fill left of its label.
  const Image shot = x11_.capture(window_);
  return closeTo(shot.at(play_.x + 4, play_.y + play_.height / 2), accent, 24);
}

bool ProgramPage::clickStop() {
  // The Stop button follows the transport button on its row: the first run
  // of a button's fill right of it, read along a line above the labels.
  const Image shot = x11_.capture(window_);
  const int y = play_.y + play_.height / 5;
  int run = 0;
  for (int x = play_.x + play_.width / 2; x < shot.width; ++x) {
    if (closeTo(shot.at(x, y), buttonFill, 12)) {
      ++run;
    } else if (run >= 8) {
      clickAt(x - run / 2, play_.y + play_.height / 2);
      return true;
    } else {
      run = 0;
    }
  }
  return false;
}

void ProgramPage::pressKey(const char *keysym, int times) {
  for (int i = 0; i < times; ++i)
    x11_.pressKey(keysym);
}

void ProgramPage::movePointerAway() {
  const Rect window = x11_.geometry(window_);
  x11_.movePointer(window.x + 2, window.y + window.height - 2);
}

void ProgramPage::clickAt(int x, int y) {
  const Rect window = x11_.geometry(window_);
  x11_.click(window.x + x, window.y + y, 1);
}

std::optional<size_t> playAndListen(const Recording &recording,
                                    const std::function<void()> &press) {
  const size_t from = recording.frames();
  press();
  return firstSound(recording, from);
}

std::optional<size_t> playAndListenAfterBreaking(const Recording &recording,
                                                 const std::function<void()> &press,
                                                 const std::function<bool()> &idle,
                                                 std::chrono::seconds patience) {
  using namespace std::chrono_literals;
  const size_t from = recording.frames();
  press();
  bool pressedAgain = false;
  std::optional<std::chrono::steady_clock::time_point> idleSince;
  const size_t second = Recording::framesIn(1s);
  for (size_t at = from; at < from + 60 * second; at += second) {
    if (const std::optional<size_t> heard = firstBlock(recording, at, 100ms, sounds, 1s))
      return heard;
    if (pressedAgain)
      continue;
    if (!idle()) {
      idleSince.reset();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!idleSince) {
      idleSince = now;
    } else if (now - *idleSince >= patience) {
      std::cout << "[ play     ] silent, and the page idle: the audio output did not start; "
                   "pressed play again"
                << std::endl;
      press();
      pressedAgain = true;
    }
  }
  return std::nullopt;
}

std::optional<size_t> playAndListenAfterBreaking(ProgramPage &page, const Recording &recording,
                                                 const std::function<void()> &press) {
  return playAndListenAfterBreaking(
      recording, press, [&] { return page.transportEnabled(); }, std::chrono::seconds(5));
}

} // namespace tovmere::test
