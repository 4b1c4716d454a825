// Test-only init script: records every text the page writes and every number
// or padding it formats, from the moment a test turns `window.__writes.on` on,
// and hands the test the page's 150 ms interval, so that it can stop the real
// one and run ticks itself. Chromium keeps a style's properties on each style
// object, so writes of the meter's width are seen as changes of its style
// attribute instead: `meterWrites()` takes those made since the last call.
function install() {
  let meter = null;
  const writes = {
    on: false,
    texts: [],
    formatted: 0,
    interval: null,
    meterWrites() {
      if (!meter) {
        meter = new MutationObserver(() => {});
        meter.observe(document.getElementById('audio-level'), { attributes: true, attributeFilter: ['style'] });
        return 0;
      }
      return meter.takeRecords().length;
    },
  };
  Object.defineProperty(window, '__writes', { value: writes });

  const text = Object.getOwnPropertyDescriptor(Node.prototype, 'textContent');
  Object.defineProperty(Node.prototype, 'textContent', {
    ...text,
    set(value) {
      if (writes.on) writes.texts.push({ id: this.id, before: text.get.call(this), text: String(value) });
      text.set.call(this, value);
    },
  });

  for (const [proto, name] of [
    [Number.prototype, 'toFixed'],
    [Number.prototype, 'toLocaleString'],
    [String.prototype, 'padStart'],
  ]) {
    const original = proto[name];
    proto[name] = function (...args) {
      if (writes.on) writes.formatted += 1;
      return original.apply(this, args);
    };
  }

  const realSetInterval = window.setInterval;
  window.setInterval = function (callback, delay, ...rest) {
    const id = realSetInterval.call(this, callback, delay, ...rest);
    if (delay === 150) writes.interval = { callback, id };
    return id;
  };
}

export const writeSpy = `(${install})();`;
