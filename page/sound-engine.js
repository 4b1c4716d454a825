// Synthesized ambience and stereo tones; no recordings or remote assets.
(function (root) {
  'use strict';

  const targetRms = 0.18;
  const peak = 0.9;
  const edgeSeconds = 0.01;
  // The swell's cosine is advanced by rotation and re-anchored to Math.cos this
  // often, which keeps surf as cheap as the other kinds and its error near 1e-15.
  const swellAnchor = 1024;

  // One channel of a looping background: white, brown, pink (any other type) or
  // surf (pink with one slow swell per buffer). Both ends fade to exactly 0, the
  // level is brought to RMS 0.18, and the peaks are clipped at ±0.9. `random` is
  // called once per sample, in order, so a seeded source reproduces the output.
  function noise(type, length, sampleRate, random = Math.random) {
    const data = new Float32Array(length);
    const white = type === 'white';
    const brownKind = type === 'brown';
    const surf = type === 'surf';
    const fadeSamples = sampleRate * edgeSeconds;
    // Beyond `edge` samples from either end the fade is 1; inside it the fade is
    // computed in full. A fade length outside [0, length) is computed everywhere.
    const edge = fadeSamples >= 0 && fadeSamples < length ? Math.ceil(fadeSamples) + 1 : length;
    const step = (2 * Math.PI) / length;
    const stepCos = Math.cos(step);
    const stepSin = Math.sin(step);
    let b0 = 0;
    let b1 = 0;
    let b2 = 0;
    let brown = 0;
    let sum = 0;
    let cos = 1;
    let sin = 0;

    for (let i = 0; i < length; i++) {
      const w = random() * 2 - 1;
      b0 = 0.99765 * b0 + w * 0.099046;
      b1 = 0.963 * b1 + w * 0.2965164;
      b2 = 0.57 * b2 + w * 1.0526913;
      brown = (brown + 0.02 * w) / 1.02;

      let v;
      if (brownKind) v = brown * 3.5;
      else if (white) v = w;
      else v = (b0 + b1 + b2 + w * 0.1848) * 0.2;

      if (surf) {
        if (i % swellAnchor === 0) {
          cos = Math.cos(step * i);
          sin = Math.sin(step * i);
        }
        const c = Math.max(0, 0.5 - 0.5 * cos);
        v *= 0.3 + 0.7 * c * Math.sqrt(c);
        const next = cos * stepCos - sin * stepSin;
        sin = sin * stepCos + cos * stepSin;
        cos = next;
      }

      let fade = 1;
      if (i < edge || i >= length - edge) {
        fade = Math.min(1, i / fadeSamples, (length - i - 1) / fadeSamples);
      }
      const stored = Math.fround(v * fade);
      data[i] = stored;
      sum += stored * stored;
    }

    const rms = Math.sqrt(sum / length);
    const scale = targetRms / (rms > 0 ? rms : 1);
    for (let i = 0; i < length; i++) {
      const x = data[i] * scale;
      data[i] = x > peak ? peak : x < -peak ? -peak : x;
    }
    return data;
  }

  // The end of a timed session on the audio clock, and its fade-out on
  // `envelope`: full level until 2 s before the end, then linearly to silence.
  class SessionTimer {
    constructor(context, envelope) {
      this.context = context;
      this.envelope = envelope;
      this.end = null;
    }

    reset(seconds) {
      const now = this.context.currentTime;
      const level = this.envelope.gain;
      level.cancelScheduledValues(now);
      level.setValueAtTime(1, now);
      // Lengths arrive as numbers or numeric text; 0, negative, NaN and an
      // endless length all mean a session without end.
      const length = Number(seconds);
      this.end = length > 0 && Number.isFinite(length) ? now + length : null;
      if (this.end !== null) {
        level.setValueAtTime(1, Math.max(now, this.end - 2));
        level.linearRampToValueAtTime(0, this.end);
      }
    }

    remaining() {
      if (this.end === null) return Infinity;
      return Math.max(0, this.end - this.context.currentTime);
    }
  }

  const crossfadeSeconds = 0.15;
  const stopAfterSeconds = 0.16;
  const loopSeconds = 12;

  // The whole audio graph of one context: background → level → filter →
  // ambience → master, tones (one per channel) → master, then balance, the
  // session envelope and the analyser before the speakers.
  function createRig(context) {
    const filter = context.createBiquadFilter();
    filter.type = 'lowpass';
    filter.Q.value = 0.707;

    const ambience = context.createGain();
    const tones = context.createGain();
    const master = context.createGain();
    const envelope = context.createGain();
    const pan = context.createStereoPanner();
    const analyser = context.createAnalyser();
    master.gain.value = 0;
    tones.gain.value = 0;

    filter.connect(ambience);
    ambience.connect(master);

    const merger = context.createChannelMerger(2);
    const left = context.createOscillator();
    const right = context.createOscillator();
    left.frequency.value = 220;
    right.frequency.value = 230;
    left.connect(merger, 0, 0);
    right.connect(merger, 0, 1);
    merger.connect(tones);
    tones.connect(master);

    master.connect(pan);
    pan.connect(envelope);
    envelope.connect(analyser);
    analyser.connect(context.destination);
    analyser.fftSize = 256;
    analyser.smoothingTimeConstant = 0.85;

    left.start();
    right.start();

    const cache = new Map();
    let source = null;
    let selected = null;

    // Generates a kind's 12-second stereo loop, each channel its own noise.
    function generate(type) {
      const rate = context.sampleRate;
      const buffer = context.createBuffer(2, rate * loopSeconds, rate);
      for (let channel = 0; channel < 2; channel++) {
        buffer.copyToChannel(noise(type, buffer.length, rate), channel);
      }
      return buffer;
    }

    function fadeOut(old, now) {
      const gain = old.level.gain;
      gain.cancelScheduledValues(now);
      // Hold the level it has reached, so a source still fading in fades out from there.
      gain.setValueAtTime(gain.value, now);
      gain.linearRampToValueAtTime(0, now + crossfadeSeconds);
      old.node.stop(now + stopAfterSeconds);
      old.node.addEventListener('ended', () => {
        old.node.disconnect();
        old.level.disconnect();
      });
    }

    function setBackground(type) {
      if (type === selected) return;
      // Generation is the step that can fail: it comes before any change of state.
      let buffer = cache.get(type);
      if (buffer === undefined) {
        buffer = generate(type);
        cache.set(type, buffer);
      }

      const now = context.currentTime;
      const node = context.createBufferSource();
      const level = context.createGain();
      node.buffer = buffer;
      node.loop = true;
      level.gain.value = 0;
      node.connect(level);
      level.connect(filter);
      node.start();
      level.gain.linearRampToValueAtTime(1, now + crossfadeSeconds);

      if (source !== null) fadeOut(source, now);
      source = { node, level };
      selected = type;
    }

    return {
      filter,
      ambience,
      tones,
      master,
      pan,
      analyser,
      left,
      right,
      setBackground,
      timer: new SessionTimer(context, envelope),
    };
  }

  const api = { noise, SessionTimer, createRig };
  // Any module object takes the API: CommonJS, or a global one as a vm
  // context or a test runner provides. Page elements with the id "module"
  // also show up as a global `module`, as one node or a collection of them,
  // and neither is a module.
  const moduleObject = typeof module === 'object' && module !== null;
  const named =
    moduleObject &&
    typeof root.Node === 'function' &&
    (module instanceof root.Node || module instanceof root.HTMLCollection);
  if (moduleObject && !named) {
    module.exports = api;
  } else {
    root.SoundLab = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
