// Test-only instruments for the audio rig, installed in the page as an init
// script (before the page's own scripts run). They measure the real Web Audio
// graph; they never change what the sound engine computes, except where a test
// asks for known buffer contents in place of random noise.
export function installRigProbe() {
  window.rigProbe = {
    // Runs `action` while an offline context stands still at `time` (a multiple
    // of 128 frames), then lets it render on.
    at(context, time, action) {
      context.suspend(time).then(() => {
        try {
          action();
        } finally {
          context.resume();
        }
      });
    },

    // From now on every buffer the engine fills holds fill(bufferIndex, channel, i, length)
    // instead of noise, numbered in the order they are first filled.
    fillBuffers(fill) {
      const copy = AudioBuffer.prototype.copyToChannel;
      let created = 0;
      const order = new WeakMap();
      AudioBuffer.prototype.copyToChannel = function (source, channel, ...rest) {
        if (!order.has(this)) order.set(this, created++);
        const data = Float32Array.from(source, (_, i) => fill(order.get(this), channel, i, source.length));
        return copy.call(this, data, channel, ...rest);
      };
    },

    // Records what the rig asks of `context` from now on: the buffers it
    // creates, and each buffer source and gain with its stops, disconnections
    // and end.
    track(context) {
      const log = { buffers: 0, sources: [], gains: [] };
      const createBuffer = context.createBuffer.bind(context);
      context.createBuffer = (...args) => {
        log.buffers++;
        return createBuffer(...args);
      };
      const createBufferSource = context.createBufferSource.bind(context);
      context.createBufferSource = () => {
        const node = createBufferSource();
        const record = { node, stops: [], disconnected: false, ended: false };
        const stop = node.stop.bind(node);
        node.stop = (...args) => {
          record.stops.push(args[0]);
          return stop(...args);
        };
        const disconnect = node.disconnect.bind(node);
        node.disconnect = (...args) => {
          record.disconnected = true;
          return disconnect(...args);
        };
        node.addEventListener('ended', () => (record.ended = true));
        log.sources.push(record);
        return node;
      };
      const createGain = context.createGain.bind(context);
      context.createGain = () => {
        const node = createGain();
        const record = { node, disconnected: false };
        const disconnect = node.disconnect.bind(node);
        node.disconnect = (...args) => {
          record.disconnected = true;
          return disconnect(...args);
        };
        log.gains.push(record);
        return node;
      };
      return log;
    },

    // Samples of `channel` of a rendered buffer at the given times in seconds.
    sampleAt(buffer, channel, times) {
      const data = buffer.getChannelData(channel);
      return times.map((t) => data[Math.round(t * buffer.sampleRate)]);
    },

    // Largest |rendered − expected(t)| over [from, to) seconds of one channel.
    worstError(buffer, channel, from, to, expected) {
      const data = buffer.getChannelData(channel);
      const rate = buffer.sampleRate;
      let worst = { error: 0, time: from };
      for (let i = Math.ceil(from * rate); i < to * rate && i < data.length; i++) {
        const error = Math.abs(data[i] - expected(i / rate));
        if (error > worst.error) worst = { error, time: i / rate };
      }
      return worst;
    },

    // Amplitude of the `frequency` component of one channel over [from, to).
    amplitude(buffer, channel, frequency, from, to) {
      const data = buffer.getChannelData(channel);
      const rate = buffer.sampleRate;
      let re = 0;
      let im = 0;
      let n = 0;
      for (let i = Math.ceil(from * rate); i < to * rate; i++, n++) {
        re += data[i] * Math.cos((2 * Math.PI * frequency * i) / rate);
        im += data[i] * Math.sin((2 * Math.PI * frequency * i) / rate);
      }
      return (2 * Math.hypot(re, im)) / n;
    },

    // Waits until `condition()` holds, for events the audio thread reports late.
    async until(condition, what) {
      for (let tries = 0; !condition(); tries++) {
        if (tries > 500) throw new Error(`never happened: ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    },
  };
}
