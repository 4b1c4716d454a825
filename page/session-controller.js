// tovmere: independent, local-only sound machine.
(() => {
  'use strict';

  const $ = (id) => document.getElementById(id);

  // Transport state: context, rig, bins and samples exist together or not at all.
  let context = null;
  let rig = null;
  let bins = null;
  let samples = null;
  let busy = false;
  let expired = false;

  const knobControls = Array.from(document.querySelectorAll('.knob-control'));

  // Every text the controller writes, each with the text it shows. Writing a
  // text that is already there would still make the engine lay out and
  // repaint its area, so an unchanged text is not written again. Only `show`
  // writes these elements.
  const readout = (id) => {
    const element = $(id);
    return { element, text: element.textContent };
  };
  const readouts = {
    volume: readout('volume-value'),
    tone: readout('tone-value'),
    balance: readout('balance-value'),
    ambience: readout('ambience-value'),
    binaural: readout('binaural-value'),
    beat: readout('beat-value'),
    tonePair: readout('tone-pair'),
    toggle: readout('audio-toggle'),
    badge: readout('play-badge'),
    status: readout('audio-state'),
    countdown: readout('countdown'),
    level: readout('level-value'),
  };

  function show(readout, text) {
    if (readout.text === text) return;
    readout.element.textContent = text;
    readout.text = text;
  }

  // Elements the tick and the transport reach, looked up once.
  const toggleButton = $('audio-toggle');
  const stopButton = $('audio-stop');
  const durationSelect = $('duration');
  const meterStyle = $('audio-level').style;

  const presets = {
    focus: { background: 'brown', ambience: 85, binaural: 12, beat: 16, tone: 80, duration: 1800 },
    unwind: { background: 'surf', ambience: 85, binaural: 10, beat: 8, tone: 65, duration: 1200 },
    meditation: { background: 'pink', ambience: 65, binaural: 15, beat: 6, tone: 65, duration: 1200 },
    nap: { background: 'surf', ambience: 80, binaural: 10, beat: 4, tone: 55, duration: 1200 },
  };

  const number = (id) => Number($(id).value);
  const running = () => context !== null && context.state === 'running';

  // The low-pass cut-off the Tone value stands for: 400 Hz at 0, 20 kHz at 100.
  const toneFrequency = (tone) => 400 * 50 ** (tone / 100);

  function toneText(tone) {
    return tone === 100 ? 'Open' : `${Math.round(toneFrequency(tone)).toLocaleString()} Hz`;
  }

  function balanceText(balance) {
    if (balance === 0) return 'Center';
    return `${Math.abs(balance)}% ${balance < 0 ? 'L' : 'R'}`;
  }

  function knobAngle(input) {
    const min = Number(input.min);
    const max = Number(input.max);
    return -135 + (270 * (Number(input.value) - min)) / (max - min);
  }

  // Refreshes every readout and knob from the controls, then, once there is
  // sound, moves the rig's parameters towards them along 40 ms curves.
  function controls() {
    const volume = number('volume');
    const tone = number('tone');
    const balance = number('balance');
    const ambience = number('ambience');
    const binaural = number('binaural');
    const beat = number('beat');

    for (const label of knobControls) {
      label.style.setProperty('--angle', `${knobAngle(label.querySelector('input'))}deg`);
    }

    show(readouts.volume, `${volume}%`);
    show(readouts.tone, toneText(tone));
    show(readouts.balance, balanceText(balance));
    show(readouts.ambience, `${ambience}%`);
    show(readouts.binaural, binaural === 0 ? 'Off' : `${binaural}%`);
    show(readouts.beat, `${beat} Hz`);
    show(readouts.tonePair, `Left 220 Hz · right ${220 + beat} Hz`);

    // A context whose rig failed to build has nothing to drive.
    if (!rig) return;
    const now = context.currentTime;
    rig.setBackground($('background').value);
    const targets = [
      [rig.master.gain, 0.25 * (volume / 100) ** 2],
      [rig.filter.frequency, Math.min(0.48 * context.sampleRate, toneFrequency(tone))],
      [rig.pan.pan, balance / 100],
      [rig.ambience.gain, ambience / 100],
      [rig.tones.gain, (0.2 * binaural) / 100],
      [rig.right.frequency, 220 + beat],
    ];
    for (const [param, target] of targets) param.setTargetAtTime(target, now, 0.04);
  }

  // A change of the sound itself: the mix is now the listener's own.
  function custom() {
    $('program').value = 'custom';
    controls();
    $('program').dispatchEvent(new Event('tovmerechange'));
  }

  // Dragging a knob up raises its value: 160 px sweep the whole range, and the
  // value depends only on the distance from the press point.
  function wireKnob(knob) {
    const input = knob.parentElement.querySelector('input');
    let drag = null;
    knob.onpointerdown = (event) => {
      drag = { y: event.clientY, value: Number(input.value) };
      knob.setPointerCapture(event.pointerId);
      input.focus();
      // The browser's own handling of the press would move focus again, to
      // the body; cancelling it keeps the keyboard on the input.
      event.preventDefault();
    };
    knob.onpointermove = (event) => {
      if (!drag) return;
      const min = Number(input.min);
      const max = Number(input.max);
      const raw = drag.value + ((drag.y - event.clientY) * (max - min)) / 160;
      // Math.round takes halves towards the larger number, as -2.5 → -2.
      input.value = String(Math.round(Math.min(max, Math.max(min, raw))));
      if (input.id === 'tone') custom();
      else controls();
    };
    knob.onpointerup = () => {
      drag = null;
    };
    knob.onpointercancel = () => {
      drag = null;
    };
  }

  function setBusy(value) {
    busy = value;
    toggleButton.disabled = value;
    stopButton.disabled = value;
  }

  function showFailure(error) {
    const message = error && error.message !== undefined ? error.message : String(error);
    show(readouts.status, `Audio unavailable: ${message}`);
  }

  // What the meter shows: its fill in percent, and its text's key ("Silent",
  // or the number of levelKey), so that a tick builds a text only when it
  // would differ.
  let shownFill = null;
  let shownLevel = null;

  function showFill(fill) {
    if (fill === shownFill) return;
    meterStyle.width = `${fill}%`;
    shownFill = fill;
  }

  function clearMeter() {
    showFill(0);
    shownLevel = 'Silent';
    show(readouts.level, 'Silent');
  }

  function updateState() {
    const playing = running();
    show(readouts.toggle, playing ? 'Pause session' : 'Play session');
    toggleButton.setAttribute('aria-pressed', String(playing));
    show(readouts.badge, playing ? 'PLAYING' : expired ? 'COMPLETE' : 'READY');
    show(
      readouts.status,
      expired
        ? 'Session complete · audio faded out'
        : playing
          ? 'Playing · generated on this device'
          : 'Audio off · press play to listen',
    );
    if (!playing) clearMeter();
  }

  const pad = (value) => String(value).padStart(2, '0');
  // The whole seconds the countdown shows (Infinity for "∞"), so that its text
  // is built only when they change.
  let shownSeconds = null;

  // Minutes and seconds left, rounded up to the second; minutes are unbounded.
  function countdown() {
    let remaining;
    if (rig) remaining = rig.timer.remaining();
    else {
      const length = Number(durationSelect.value);
      remaining = length === 0 ? Infinity : length;
    }
    // Rounded to the microsecond first: end − now can exceed a whole length by a
    // rounding error ((now + 300) − now > 300), which would read a second too long.
    const seconds = remaining === Infinity ? Infinity : Math.ceil(Math.round(remaining * 1e6) / 1e6);
    if (seconds === shownSeconds) return;
    shownSeconds = seconds;
    show(readouts.countdown, seconds === Infinity ? '∞' : `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`);
  }

  function resetTimer() {
    expired = false;
    if (rig) rig.timer.reset(number('duration'));
    countdown();
  }

  function initialize() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    context = new AudioContextClass();
    rig = SoundLab.createRig(context);
    bins = new Uint8Array(rig.analyser.frequencyBinCount);
    samples = new Float32Array(rig.analyser.fftSize);
    context.onstatechange = updateState;
    controls();
    resetTimer();
  }

  // A resume whose promise never settles (an audio output that never starts,
  // as WebKitGTK's GStreamer output now and then does on a busy machine)
  // would keep both buttons disabled for good. After a limit it counts as
  // failed, and the context that would not start is closed and dropped.
  // A working output starts well within a second, and a Bluetooth headset
  // that must wake first within a few: the first start of a new context
  // gets five seconds. Past that the output most likely never starts, and a
  // new context does, so the page tries once more with one, which gets ten
  // seconds, for a device that is only slow; so does resuming after a pause.
  const firstStartLimit = 5000;
  const startLimit = 10000;

  class NotStarted extends Error {}

  function started(resume, milliseconds) {
    let timeout;
    const limit = new Promise((_, reject) => {
      timeout = setTimeout(() => reject(new NotStarted('the audio output did not start')), milliseconds);
    });
    return Promise.race([resume, limit]).finally(() => clearTimeout(timeout));
  }

  function dropContext() {
    const stuck = context;
    context = null;
    rig = null;
    bins = null;
    samples = null;
    // Its closing would otherwise write over the message with "Audio off".
    stuck.onstatechange = null;
    stuck.close().catch(() => {});
  }

  // A new context whose first start does not settle in time is dropped for
  // a second new one.
  async function startNewContext() {
    initialize();
    try {
      await started(context.resume(), firstStartLimit);
    } catch (error) {
      if (!(error instanceof NotStarted)) throw error;
      dropContext();
      initialize();
      await started(context.resume(), startLimit);
    }
  }

  async function toggle() {
    if (busy) return;
    setBusy(true);
    try {
      if (!context) {
        await startNewContext();
      } else if (running() && !expired && rig.timer.remaining() > 0) {
        await context.suspend();
      } else {
        if (expired || rig.timer.remaining() === 0) resetTimer();
        await started(context.resume(), startLimit);
      }
      updateState();
    } catch (error) {
      if (error instanceof NotStarted) {
        dropContext();
        updateState();
      }
      showFailure(error);
    } finally {
      setBusy(false);
    }
  }

  async function stop() {
    if (busy) return;
    setBusy(true);
    try {
      if (context) {
        await context.close();
        context = null;
        rig = null;
        bins = null;
        samples = null;
      }
      resetTimer();
      updateState();
    } catch (error) {
      showFailure(error);
    } finally {
      setBusy(false);
    }
  }

  // The text level.toFixed(0) prints, as a number: the whole magnitude, and
  // below zero one less than its negative, since −0.4 prints "-0" (halves go
  // away from zero, as Math.round does for the magnitude).
  function levelKey(level) {
    const whole = Math.round(Math.abs(level));
    return level < 0 ? -whole - 1 : whole;
  }

  // The output level of one analyser block, in dBFS on the meter.
  function measureLevel() {
    rig.analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
    const rms = Math.sqrt(sum / samples.length);
    const level = rms > 0 ? 20 * Math.log10(rms) : -100;
    showFill(Math.min(100, Math.max(0, ((level + 70) / 70) * 100)));
    const key = rms < 0.00001 ? 'Silent' : levelKey(level);
    if (key === shownLevel) return;
    shownLevel = key;
    show(readouts.level, key === 'Silent' ? key : `${level.toFixed(0)} dBFS`);
  }

  // The session's time is up: fade done, the audio is suspended.
  async function expire() {
    setBusy(true);
    expired = true;
    try {
      await context.suspend();
      updateState();
    } catch (error) {
      showFailure(error);
    } finally {
      setBusy(false);
    }
  }

  // Every 150 ms: the countdown, the end of a timed session, the meter. Not
  // itself async, so that a tick makes no promise unless the session ends.
  function tick() {
    countdown();
    if (!running() || !rig) return;
    if (rig.timer.remaining() === 0 && !busy) {
      expire();
      return;
    }
    measureLevel();
  }

  function applyPreset() {
    const preset = presets[$('program').value];
    if (!preset) return;
    for (const [id, value] of Object.entries(preset)) $(id).value = String(value);
    controls();
    resetTimer();
    updateState();
  }

  function changeDuration() {
    $('program').value = 'custom';
    resetTimer();
    updateState();
  }

  $('volume').addEventListener('input', controls);
  $('balance').addEventListener('input', controls);
  for (const id of ['tone', 'ambience', 'binaural', 'beat']) $(id).addEventListener('input', custom);
  $('background').onchange = custom;
  for (const knob of document.querySelectorAll('.knob')) wireKnob(knob);

  $('audio-toggle').onclick = toggle;
  $('audio-stop').onclick = stop;

  $('program').onchange = applyPreset;
  $('duration').onchange = changeDuration;

  window.NoisePlayer = {
    spectrum() {
      if (!running() || !rig) return null;
      rig.analyser.getByteFrequencyData(bins);
      return bins;
    },
  };

  setInterval(tick, 150);
  controls();
  updateState();
  countdown();
})();
