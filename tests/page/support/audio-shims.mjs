// Test-only init script for the page suites: it runs before the page's scripts
// and leaves the page itself untouched, but lets a test
//   - reach every rig the controller builds (a wrapper of SoundLab.createRig),
//   - count audio contexts and buffer sources,
//   - move the audio clock forward (a shifted currentTime, with every schedule
//     shifted back, so that what the page schedules still happens on time),
//   - make AudioContext creation, the rig, resume, suspend or close fail, or hold
//     the context's operations until released,
//   - tell which tick of the page's interval did what.
// Everything lives under window.__audio.

function install() {
  const audio = {
    contexts: [],
    rigs: [],
    offset: 0,
    sampleRate: undefined,
    fail: { create: null, rig: null, resume: null, suspend: null, close: null },
    // A held operation waits until the test releases it.
    held: {},
    hold(name) {
      let release;
      const gate = new Promise((resolve) => {
        release = resolve;
      });
      audio.held[name] = { gate, release };
    },
    release(name) {
      audio.held[name]?.release();
      delete audio.held[name];
    },
    calls: [],
    bufferSources: 0,
    targets: [],
    tick: 0,
    inTick: false,
    remainingLog: [],
    context: () => audio.contexts[audio.contexts.length - 1],
    rig: () => audio.rigs[audio.rigs.length - 1],
    // Moves the audio clock of every realtime context forward by `seconds`.
    shift(seconds) {
      audio.offset += seconds;
    },
  };
  Object.defineProperty(window, '__audio', { value: audio });

  const currentTick = () => (audio.inTick ? audio.tick : 0);

  // Ticks of the page's repeating timers, so a test can tell which tick saw the end.
  const realSetInterval = window.setInterval;
  window.setInterval = function (callback, ...rest) {
    if (typeof callback !== 'function') return realSetInterval.call(this, callback, ...rest);
    return realSetInterval.call(
      this,
      function (...args) {
        audio.tick += 1;
        audio.inTick = true;
        try {
          return callback.apply(this, args);
        } finally {
          audio.inTick = false;
        }
      },
      ...rest,
    );
  };

  // The shifted clock: currentTime reads ahead by `offset`; schedules read back.
  const realCurrentTime = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'currentTime').get;
  const back = (time) => (audio.offset === 0 || typeof time !== 'number' ? time : Math.max(0, time - audio.offset));
  const shiftArgument = (prototype, name, index) => {
    const original = prototype[name];
    if (typeof original !== 'function') return;
    prototype[name] = function (...args) {
      if (args.length > index) args[index] = back(args[index]);
      return original.apply(this, args);
    };
  };
  for (const name of ['setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime', 'setTargetAtTime', 'setValueCurveAtTime']) {
    shiftArgument(AudioParam.prototype, name, 1);
  }
  for (const name of ['cancelScheduledValues', 'cancelAndHoldAtTime']) shiftArgument(AudioParam.prototype, name, 0);
  // Every approach the page asks for, on the page's own (shifted) clock.
  const shiftedSetTarget = AudioParam.prototype.setTargetAtTime;
  AudioParam.prototype.setTargetAtTime = function (value, time, constant) {
    audio.targets.push({ param: this, value, time, constant });
    return shiftedSetTarget.call(this, value, time, constant);
  };
  for (const prototype of [AudioScheduledSourceNode.prototype, AudioBufferSourceNode.prototype]) {
    if (Object.hasOwn(prototype, 'start')) shiftArgument(prototype, 'start', 0);
    if (Object.hasOwn(prototype, 'stop')) shiftArgument(prototype, 'stop', 0);
  }

  const realCreateBufferSource = BaseAudioContext.prototype.createBufferSource;
  BaseAudioContext.prototype.createBufferSource = function (...args) {
    audio.bufferSources += 1;
    return realCreateBufferSource.apply(this, args);
  };

  // Realtime contexts: counted, clock shifted, transport calls recorded and
  // made to wait or fail on request. A Proxy keeps the name and instanceof.
  window.AudioContext = new Proxy(window.AudioContext, {
    construct(target, args, newTarget) {
      audio.calls.push({ name: 'create', tick: currentTick() });
      if (audio.fail.create) throw new DOMException(audio.fail.create, 'NotSupportedError');
      const options = audio.sampleRate ? { ...(args[0] ?? {}), sampleRate: audio.sampleRate } : args[0];
      const context = Reflect.construct(target, options === undefined ? [] : [options], newTarget);
      Object.defineProperty(context, 'currentTime', { configurable: true, get: () => realCurrentTime.call(context) + audio.offset });
      for (const name of ['resume', 'suspend', 'close']) {
        const original = context[name];
        context[name] = async function () {
          audio.calls.push({ name, tick: currentTick() });
          if (audio.held[name]) await audio.held[name].gate;
          if (audio.fail[name]) throw new DOMException(audio.fail[name], 'InvalidStateError');
          return original.call(context);
        };
      }
      audio.contexts.push(context);
      return context;
    },
  });

  // SoundLab is published by the first script; hand the controller a copy
  // whose createRig records each rig and the values its timer reports.
  let lab;
  Object.defineProperty(window, 'SoundLab', {
    configurable: true,
    enumerable: true,
    get: () => lab,
    set(value) {
      if (!value || typeof value.createRig !== 'function') {
        lab = value;
        return;
      }
      lab = {
        ...value,
        createRig(context) {
          if (audio.fail.rig) throw new Error(audio.fail.rig);
          const rig = value.createRig(context);
          const remaining = rig.timer.remaining;
          rig.timer.remaining = function () {
            const result = remaining.call(this);
            audio.remainingLog.push({ tick: currentTick(), value: result });
            return result;
          };
          audio.rigs.push(rig);
          return rig;
        },
      };
    },
  });
}

export const audioShims = `(${install})();`;
