// The audio rig and the session timer in Chromium: the graph is rendered with
// OfflineAudioContext (2 channels, 48 kHz unless said otherwise) and measured.
// Only SoundLab is used; the page's other scripts play no part.
import { after, before, beforeEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, load, newPage, pagePath } from './support/browser.mjs';
import { installRigProbe } from './support/rig-probe.mjs';

let browser;
let page;
let scratch;

before(async () => {
  browser = await launchBrowser();
  ({ page } = await newPage(browser, { initScripts: [installRigProbe] }));
  scratch = mkdtempSync(join(tmpdir(), 'tovmere-rig-'));
});

after(async () => {
  await browser?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A fresh document for every test: the probes patch page objects.
beforeEach(() => load(page));

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected} ± ${tolerance}`);

test('SoundLab is published on the page with noise, SessionTimer and createRig', async () => {
  const published = await page.evaluate(() => ({
    keys: Object.keys(window.SoundLab),
    module: typeof module,
  }));
  assert.deepEqual(published.keys, ['noise', 'SessionTimer', 'createRig']);
  assert.equal(published.module, 'undefined');
});

test('an element with the id "module" does not take SoundLab away from the page', async () => {
  const original = readFileSync(pagePath, 'utf8');
  const cases = [
    ['a plain element, whose exports is undefined', '<div id="module"></div>'],
    ['a form whose field is named exports', '<form id="module"><input name="exports"></form>'],
    ['two elements, which show up as a collection', '<div id="module"></div><p id="module"></p>'],
  ];
  for (const [what, element] of cases) {
    const copy = join(scratch, 'module-element.html');
    writeFileSync(copy, original.replace('<main>', `<main>${element}`));
    await load(page, pathToFileURL(copy).href);
    const seen = await page.evaluate(() => ({
      typeofModule: typeof module,
      soundLab: window.SoundLab ? Object.keys(window.SoundLab) : null,
      moduleStillElement: window.module instanceof HTMLElement || window.module instanceof HTMLCollection,
    }));
    assert.equal(seen.typeofModule, 'object', `${what}: the fixture must make module look defined`);
    assert.deepEqual(seen.soundLab, ['noise', 'SessionTimer', 'createRig'], what);
    assert.ok(seen.moduleStillElement, `${what}: the element must be left as it was`);
  }
});

test('a new rig has its nodes and settings, and renders silence while both tones run', async () => {
  const seen = await page.evaluate(async () => {
    const context = new OfflineAudioContext(2, 24000, 48000);
    const rig = SoundLab.createRig(context);
    const settings = {
      members: Object.keys(rig),
      filter: [rig.filter instanceof BiquadFilterNode, rig.filter.type, rig.filter.Q.value, rig.filter.frequency.value],
      gains: [rig.ambience.gain.value, rig.tones.gain.value, rig.master.gain.value],
      pan: [rig.pan instanceof StereoPannerNode, rig.pan.pan.value],
      analyser: [rig.analyser.fftSize, rig.analyser.frequencyBinCount, rig.analyser.smoothingTimeConstant],
      tones: [rig.left.type, rig.left.frequency.value, rig.right.type, rig.right.frequency.value],
      timer: [
        rig.timer instanceof SoundLab.SessionTimer,
        rig.timer.context === context,
        rig.timer.envelope instanceof GainNode,
        rig.timer.envelope.gain.value,
        rig.timer.end,
        rig.timer.remaining(),
      ],
    };
    const silent = await context.startRendering();
    const peak = (buffer) => Math.max(...[0, 1].map((c) => Math.max(...buffer.getChannelData(c).map(Math.abs))));

    // The same rig raised halfway: the tones carry on from phase 0 at creation.
    const second = new OfflineAudioContext(2, 24000, 48000);
    const raised = SoundLab.createRig(second);
    rigProbe.at(second, 0.25, () => {
      raised.master.gain.value = 1;
      raised.tones.gain.value = 1;
    });
    const tones = await second.startRendering();
    return {
      settings,
      silentPeak: peak(silent),
      silentBeforeRaise: Math.max(...tones.getChannelData(0).subarray(0, 12000).map(Math.abs)),
      left: rigProbe.worstError(tones, 0, 0.26, 0.5, (t) => Math.sin(2 * Math.PI * 220 * t)),
      right: rigProbe.worstError(tones, 1, 0.26, 0.5, (t) => Math.sin(2 * Math.PI * 230 * t)),
    };
  });
  assert.deepEqual(seen.settings.members, [
    'filter',
    'ambience',
    'tones',
    'master',
    'pan',
    'analyser',
    'left',
    'right',
    'setBackground',
    'timer',
  ]);
  assert.deepEqual(seen.settings.filter, [true, 'lowpass', Math.fround(0.707), 350]);
  assert.deepEqual(seen.settings.gains, [1, 0, 0]);
  assert.deepEqual(seen.settings.pan, [true, 0]);
  assert.deepEqual(seen.settings.analyser, [256, 128, 0.85]);
  assert.deepEqual(seen.settings.tones, ['sine', 220, 'sine', 230]);
  assert.deepEqual(seen.settings.timer, [true, true, true, 1, null, Infinity]);
  assert.equal(seen.silentPeak, 0, 'a new rig must be silent');
  assert.equal(seen.silentBeforeRaise, 0);
  assert.ok(seen.left.error < 1e-3, `left must be a 220 Hz sine running since creation: off by ${seen.left.error} at ${seen.left.time} s`);
  assert.ok(seen.right.error < 1e-3, `right must be a 230 Hz sine running since creation: off by ${seen.right.error} at ${seen.right.time} s`);
});

test('each channel carries its own tone and none of the other', async () => {
  const seen = await page.evaluate(async () => {
    const context = new OfflineAudioContext(2, 48000, 48000);
    const rig = SoundLab.createRig(context);
    rig.master.gain.value = 1;
    rig.tones.gain.value = 0.5;
    const out = await context.startRendering();
    const at = (channel, frequency) => rigProbe.amplitude(out, channel, frequency, 0, 1);
    return { left220: at(0, 220), left230: at(0, 230), right220: at(1, 220), right230: at(1, 230) };
  });
  near(seen.left220, 0.5, 0.01, 'left 220 Hz');
  near(seen.right230, 0.5, 0.01, 'right 230 Hz');
  assert.ok(seen.left230 < 1e-3, `left carries the right tone: ${seen.left230}`);
  assert.ok(seen.right220 < 1e-3, `right carries the left tone: ${seen.right220}`);
});

test('the background passes filter and ambience, the tones bypass both, master, balance and analyser take all', async () => {
  const seen = await page.evaluate(async () => {
    // A 3 kHz background: an open filter passes it whole, a 40 Hz low-pass
    // removes it, and would all but remove the 220 and 230 Hz tones too.
    rigProbe.fillBuffers((index, channel, i) => 0.5 * Math.sin((2 * Math.PI * 3000 * i) / 48000));
    const context = new OfflineAudioContext(2, 61440, 48000);
    const rig = SoundLab.createRig(context);
    rig.master.gain.value = 0.5;
    rig.tones.gain.value = 1;
    rig.ambience.gain.value = 0.5;
    rig.filter.frequency.value = 24000;
    rig.setBackground('pink');
    rigProbe.at(context, 0.64, () => (rig.filter.frequency.value = 40));
    rigProbe.at(context, 0.96, () => {
      rig.ambience.gain.value = 0;
      rig.pan.pan.value = -1;
    });
    const out = await context.startRendering();
    // Windows of whole tenths of a second hold whole cycles of every frequency here.
    const levels = (from, to) =>
      [0, 1].map((channel) => [220, 230, 3000].map((f) => rigProbe.amplitude(out, channel, f, from, to)));
    const mono = new Float32Array(256);
    rig.analyser.getFloatTimeDomainData(mono);
    const last = [0, 1].map((c) => out.getChannelData(c).subarray(61440 - 256));
    let analyserError = 0;
    for (let i = 0; i < 256; i++) analyserError = Math.max(analyserError, Math.abs(mono[i] - (last[0][i] + last[1][i]) / 2));
    return { open: levels(0.3, 0.6), closed: levels(0.7, 0.9), panned: levels(1.0, 1.2), analyserError };
  });
  const expect = (measured, expected, what) =>
    measured.forEach((channel, c) =>
      channel.forEach((level, k) => near(level, expected[c][k], 0.005, `${what}, channel ${c}, ${[220, 230, 3000][k]} Hz`)),
    );
  // [left, right] × [220 Hz, 230 Hz, 3 kHz] amplitudes
  expect(seen.open, [[0.5, 0, 0.125], [0, 0.5, 0.125]], 'open filter, ambience 0.5, master 0.5');
  expect(seen.closed, [[0.5, 0, 0], [0, 0.5, 0]], 'filter at 40 Hz');
  expect(seen.panned, [[0.5, 0.5, 0], [0, 0, 0]], 'balance fully left');
  assert.ok(seen.analyserError < 1e-6, `the analyser must see the output as heard: off by ${seen.analyserError}`);
});

test('the first background fades in from 0 to 1 over 0.15 s from a fresh 12 s stereo noise loop', async () => {
  const seen = await page.evaluate(async () => {
    const context = new OfflineAudioContext(2, 24000, 48000);
    const rig = SoundLab.createRig(context);
    const log = rigProbe.track(context);
    rig.setBackground('brown');
    const buffer = log.sources[0].node.buffer;
    const [a, b] = [buffer.getChannelData(0), buffer.getChannelData(1)];
    let ab = 0;
    let aa = 0;
    let bb = 0;
    for (let i = 0; i < a.length; i++) {
      ab += a[i] * b[i];
      aa += a[i] * a[i];
      bb += b[i] * b[i];
    }
    const shape = {
      channels: buffer.numberOfChannels,
      length: buffer.length,
      sampleRate: buffer.sampleRate,
      loop: log.sources[0].node.loop,
      rms: [Math.sqrt(aa / a.length), Math.sqrt(bb / b.length)],
      correlation: ab / Math.sqrt(aa * bb),
      gainAtStart: log.gains[0].node.gain.value,
    };

    // The same fade heard on a steady buffer of 1 behind an open filter.
    rigProbe.fillBuffers(() => 1);
    const steady = new OfflineAudioContext(2, 24000, 48000);
    const heard = SoundLab.createRig(steady);
    heard.master.gain.value = 1;
    heard.filter.frequency.value = 24000;
    heard.setBackground('surf');
    const out = await steady.startRendering();
    return {
      shape,
      rise: [0, 1].map((c) => rigProbe.worstError(out, c, 0, 0.5, (t) => Math.min(1, t / 0.15))),
    };
  });
  assert.deepEqual(
    [seen.shape.channels, seen.shape.length, seen.shape.sampleRate, seen.shape.loop],
    [2, 12 * 48000, 48000, true],
  );
  for (const level of seen.shape.rms) near(level, 0.18, 1e-4, 'each channel is brought to RMS 0.18');
  assert.ok(Math.abs(seen.shape.correlation) < 0.2, `the two channels must be different noise: correlation ${seen.shape.correlation}`);
  assert.equal(seen.shape.gainAtStart, 0);
  for (const [c, rise] of seen.rise.entries()) {
    assert.ok(rise.error < 0.005, `channel ${c}: the fade-in is off by ${rise.error} at ${rise.time} s`);
  }
});

test('a switch crossfades in 0.15 s, stops the old source at +0.16 s and disconnects it', async () => {
  const seen = await page.evaluate(async () => {
    // The first kind plays on the left only, the second on the right only.
    rigProbe.fillBuffers((index, channel) => (channel === index ? 1 : 0));
    const context = new OfflineAudioContext(2, 48000, 48000);
    const rig = SoundLab.createRig(context);
    const log = rigProbe.track(context);
    rig.master.gain.value = 1;
    rig.filter.frequency.value = 24000;
    rig.setBackground('brown');
    rigProbe.at(context, 0.32, () => rig.setBackground('pink'));
    const out = await context.startRendering();
    const [old, current] = log.sources;
    await rigProbe.until(() => old.ended && old.disconnected && log.gains[0].disconnected, 'the old source ends and is disconnected');
    return {
      sources: log.sources.length,
      oldStops: old.stops,
      currentStops: current.stops,
      currentDisconnected: current.disconnected || log.gains[1].disconnected,
      fadeOut: rigProbe.worstError(out, 0, 0.2, 1, (t) => (t < 0.32 ? 1 : Math.max(0, 1 - (t - 0.32) / 0.15))),
      fadeIn: rigProbe.worstError(out, 1, 0.2, 1, (t) => (t < 0.32 ? 0 : Math.min(1, (t - 0.32) / 0.15))),
    };
  });
  assert.equal(seen.sources, 2);
  assert.deepEqual(seen.oldStops.map((t) => Number(t.toFixed(9))), [0.48]);
  assert.deepEqual(seen.currentStops, []);
  assert.equal(seen.currentDisconnected, false);
  assert.ok(seen.fadeOut.error < 0.005, `the old kind's fade-out is off by ${seen.fadeOut.error} at ${seen.fadeOut.time} s`);
  assert.ok(seen.fadeIn.error < 0.005, `the new kind's fade-in is off by ${seen.fadeIn.error} at ${seen.fadeIn.time} s`);
});

test('a second switch within 0.15 s fades the half-risen source out from the level it reached', async () => {
  const seen = await page.evaluate(async () => {
    // brown on the left, pink on the right, white silent.
    rigProbe.fillBuffers((index, channel) => (channel === index ? 1 : 0));
    const context = new OfflineAudioContext(2, 48000, 48000);
    const rig = SoundLab.createRig(context);
    const log = rigProbe.track(context);
    rig.master.gain.value = 1;
    rig.filter.frequency.value = 24000;
    rig.setBackground('brown');
    rigProbe.at(context, 0.32, () => rig.setBackground('pink'));
    rigProbe.at(context, 0.4, () => rig.setBackground('white'));
    const out = await context.startRendering();
    const [brown, pink] = log.sources;
    await rigProbe.until(
      () => brown.disconnected && pink.disconnected && log.gains[0].disconnected && log.gains[1].disconnected,
      'both replaced sources are disconnected',
    );
    const reached = 0.08 / 0.15;
    const right = out.getChannelData(1);
    return {
      stops: [brown.stops, pink.stops],
      ended: [brown.ended, pink.ended],
      pink: rigProbe.worstError(out, 1, 0.3, 1, (t) =>
        t < 0.32 ? 0 : t < 0.4 ? (t - 0.32) / 0.15 : Math.max(0, reached * (1 - (t - 0.4) / 0.15)),
      ),
      brown: rigProbe.worstError(out, 0, 0.3, 1, (t) => (t < 0.32 ? 1 : Math.max(0, 1 - (t - 0.32) / 0.15))),
      pinkPeak: Math.max(...right),
    };
  });
  assert.deepEqual(
    seen.stops.map((stops) => stops.map((t) => Number(t.toFixed(9)))),
    [[0.48], [0.56]],
  );
  assert.deepEqual(seen.ended, [true, true]);
  assert.ok(seen.pinkPeak < 0.56, `the interrupted fade must not jump to full level: peak ${seen.pinkPeak}`);
  assert.ok(seen.pink.error < 0.01, `the half-risen source is off by ${seen.pink.error} at ${seen.pink.time} s`);
  assert.ok(seen.brown.error < 0.005, `the first source's fade is off by ${seen.brown.error} at ${seen.brown.time} s`);
});

test('a kind is generated once per rig, replays from its beginning, and reselecting it changes nothing', async () => {
  const seen = await page.evaluate(async () => {
    // Brown's left channel holds its own position in the loop; pink is silent.
    rigProbe.fillBuffers((index, channel, i, length) => (index === 0 && channel === 0 ? i / length : 0));
    const context = new OfflineAudioContext(2, 72000, 48000);
    const rig = SoundLab.createRig(context);
    const log = rigProbe.track(context);
    rig.master.gain.value = 1;
    rig.filter.frequency.value = 24000;
    rig.setBackground('brown');
    rigProbe.at(context, 0.32, () => rig.setBackground('pink'));
    rigProbe.at(context, 0.64, () => rig.setBackground('brown'));
    rigProbe.at(context, 0.96, () => rig.setBackground('brown'));
    rig.setBackground('brown');
    const out = await context.startRendering();
    return {
      buffers: log.buffers,
      sources: log.sources.length,
      sameBuffer: log.sources[2].node.buffer === log.sources[0].node.buffer,
      replay: rigProbe.worstError(out, 0, 0.8, 1.5, (t) => (t - 0.64) / 12),
    };
  });
  assert.equal(seen.buffers, 2, 'brown and pink are each generated once');
  assert.equal(seen.sources, 3, 'reselecting the playing kind must not start a source');
  assert.ok(seen.sameBuffer);
  assert.ok(seen.replay.error < 1e-4, `brown must replay from its start, unbroken: off by ${seen.replay.error} at ${seen.replay.time} s`);
});

test('a failing generation leaves the previous background playing and selected and caches nothing', async () => {
  for (const failure of ['createBuffer', 'copyToChannel']) {
    await load(page);
    const seen = await page.evaluate(async (failure) => {
      rigProbe.fillBuffers((index, channel) => (index === 0 && channel === 0 ? 1 : 0));
      const context = new OfflineAudioContext(2, 48000, 48000);
      const rig = SoundLab.createRig(context);
      const log = rigProbe.track(context);
      rig.master.gain.value = 1;
      rig.filter.frequency.value = 24000;
      rig.setBackground('brown');
      // The next generation fails: at the buffer itself, or while filling its second channel.
      let armed = true;
      if (failure === 'createBuffer') {
        const createBuffer = context.createBuffer;
        context.createBuffer = (...args) => {
          if (armed) throw new RangeError('no memory for the buffer');
          return createBuffer(...args);
        };
      } else {
        const copy = AudioBuffer.prototype.copyToChannel;
        AudioBuffer.prototype.copyToChannel = function (source, channel) {
          if (armed && channel === 1) throw new RangeError('no memory for the buffer');
          return copy.call(this, source, channel);
        };
      }
      const result = {};
      rigProbe.at(context, 0.32, () => {
        try {
          rig.setBackground('pink');
        } catch (error) {
          result.error = error.message;
        }
        result.sourcesAfterFailure = log.sources.length;
        rig.setBackground('brown');
        result.sourcesAfterBrown = log.sources.length;
        armed = false;
      });
      rigProbe.at(context, 0.64, () => {
        const before = log.buffers;
        rig.setBackground('pink');
        result.generatedAgain = log.buffers - before;
      });
      const out = await context.startRendering();
      result.brownHeld = rigProbe.worstError(out, 0, 0.2, 1, (t) => (t < 0.64 ? 1 : Math.max(0, 1 - (t - 0.64) / 0.15)));
      return result;
    }, failure);
    assert.equal(seen.error, 'no memory for the buffer', `${failure}: the failure reaches the caller unchanged`);
    assert.equal(seen.sourcesAfterFailure, 1, `${failure}: no source may start`);
    assert.equal(seen.sourcesAfterBrown, 1, `${failure}: brown must still be the selected kind`);
    assert.equal(seen.generatedAgain, 1, `${failure}: a later call generates pink again`);
    assert.ok(
      seen.brownHeld.error < 0.005,
      `${failure}: brown must play on untouched until the next switch: off by ${seen.brownHeld.error} at ${seen.brownHeld.time} s`,
    );
  }
});
