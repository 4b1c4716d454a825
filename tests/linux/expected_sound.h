#pragma once

// What reaches each channel of the sound server's sink while the program
// plays, worked out from the sound's own gain chain rather than from any
// recording: each noise buffer is brought to an RMS of 0.18; the master gain
// is 0.25 × (Volume ÷ 100)²; each binaural tone is a unit sine under the tone
// gain 0.2 × Binaural tones ÷ 100, the left at 220 Hz and the right at 220 Hz
// plus the Beat spacing; the stereo panner then applies the equal-power law
// at Balance ÷ 100.

#include <chrono>
#include <cstddef>

namespace tovmere::test {

constexpr double noiseRms = 0.18;
constexpr double tones[2] = {220, 230}; // left, right, at the default Beat spacing 10

// The controls that matter here; the others keep their defaults (brown
// noise, Tone "Open", Beat spacing 10). Ambience is the background's gain;
// brown noise has next to nothing above the cut-offs of the Tone presets
// set (at least 3,439 Hz), so that levels hold for those too.
struct Mix {
  int volume = 20;
  int binaural = 0;
  int balance = 0;
  int ambience = 100;
};

// Per channel (0 left, 1 right): the RMS level, and the amplitude of each of
// the two tones in it, tone[channel][0 for 220 Hz, 1 for 230 Hz].
struct Expected {
  double rms[2];
  double tone[2][2];
};

Expected expectedFor(const Mix &mix);

// How the sound is measured, once a change has been heard and the parameters
// have settled (they approach their targets with a 40 ms time constant,
// within 1 % after 0.2 s, and a background fades in over 0.15 s): over ten
// blocks of 200 ms clear of dropouts (audio_measure.h), two seconds of sound
// in all, taken from at most 30 s of the recording. A block of 200 ms holds
// 44 cycles of 220 Hz and 46 of 230 Hz: under its Hann window each tone reads
// at its full amplitude, and the other, 2 cycles away, as nothing.
constexpr std::chrono::milliseconds settling{500};
constexpr std::chrono::milliseconds measuredBlock{200};
constexpr size_t measuredBlocks = 10;
constexpr std::chrono::seconds measuringLimit{30};

// Tolerances. A level is measured over two seconds of noise, which is only
// an estimate of the buffer's level: brown noise is white noise through the
// leaky integrator y ← (y + 0.02w) ÷ 1.02, whose samples stay correlated
// (a = 1 ÷ 1.02), so N samples weigh as N(1 − a²) ÷ (1 + a²) independent
// ones. At the view's 44.1 kHz that is about 175 in each block, 1,750 in
// ten, and the RMS estimate spreads by √(1 ÷ (2 × 1,750)) ≈ 1.7 %. 10 % is
// six times that, and leaves room for the 20 kHz low-pass and resampling,
// which take well under 1 %.
constexpr double levelTolerance = 0.10;
// A tone is read in each block under its Hann window, whose bin takes in the
// brown noise near 220 Hz: at Volume 20 that noise reads in one block of
// 200 ms as a sine of about 0.00025 (the root of three times its one-sided
// density, 4.2e-9 per Hz, over 0.2 s), 12.5 % of a tone at Binaural tones
// 100 (0.002). The blocks' readings are combined by power, with the noise's
// power, read beside the tone, taken off (audio_measure.h). A tone's power
// then spreads by √((2 × 0.125² + 1.5 × 0.125⁴) ÷ 10) ≈ 5.6 %, its amplitude
// by 2.8 %, as under one Hann window of two seconds: ±15 % is over five
// times that. A tone that is absent reads from chance alone, and reads
// above 20 % of the channel's own tone (a power 2.6 times the noise's, over
// twenty degrees of freedom less the noise's estimate over forty) about
// once in two million.
constexpr double toneTolerance = 0.15;
constexpr double absentTone = 0.20;

} // namespace tovmere::test
