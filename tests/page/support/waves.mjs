// Watching the wave canvas from a test: an init script that records what the
// page draws on `sound-visual`, a switch for the document's visibility, and the
// arithmetic that reads the phase and the amplitude back out of the points.

// Runs before the page's scripts. window.__waves.draws holds the recent repaints,
// each { at, scale, clear, waves: [{ points: [[x, y, 'move'|'line']], style }] };
// window.__waves.surfaceSets counts writes to the canvas's width and height.
export const canvasRecorder = `(() => {
  const log = { draws: [], surfaceSets: 0 };
  Object.defineProperty(window, '__waves', { value: log });
  const mine = (ctx) => ctx.canvas && ctx.canvas.id === 'sound-visual';
  let current = null;
  const proto = CanvasRenderingContext2D.prototype;
  const before = (name, record) => {
    const original = proto[name];
    proto[name] = function (...args) {
      if (mine(this)) record(this, args);
      return original.apply(this, args);
    };
  };
  before('setTransform', (ctx, [a]) => {
    current = { at: performance.now(), scale: a, clear: null, waves: [], alphaAfter: null };
    log.draws.push(current);
    if (log.draws.length > 200) log.draws.splice(0, log.draws.length - 200);
  });
  before('clearRect', (ctx, args) => { if (current) current.clear = args; });
  before('beginPath', () => { if (current) current.waves.push({ points: [], style: null }); });
  const point = (kind) => (ctx, [x, y]) => {
    const wave = current && current.waves[current.waves.length - 1];
    if (wave) wave.points.push([x, y, kind]);
  };
  before('moveTo', point('move'));
  before('lineTo', point('line'));
  before('stroke', (ctx) => {
    const wave = current && current.waves[current.waves.length - 1];
    if (wave) wave.style = { color: ctx.strokeStyle, alpha: ctx.globalAlpha, width: ctx.lineWidth };
  });
  for (const side of ['width', 'height']) {
    const descriptor = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, side);
    Object.defineProperty(HTMLCanvasElement.prototype, side, {
      ...descriptor,
      set(value) {
        if (this.id === 'sound-visual') log.surfaceSets++;
        descriptor.set.call(this, value);
      },
    });
  }
})();`;

// Runs before the page's scripts: window.__setHidden(true|false) makes the
// document report itself hidden or visible and fires "visibilitychange".
export const visibilitySwitch = `(() => {
  let hidden = false;
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(Document.prototype, 'visibilityState', {
    configurable: true,
    get: () => (hidden ? 'hidden' : 'visible'),
  });
  window.__setHidden = (value) => {
    hidden = value;
    document.dispatchEvent(new Event('visibilitychange'));
  };
})();`;

// The last repaint as the page recorded it, with the canvas's CSS size then.
export function lastDraw(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('sound-visual');
    const draw = window.__waves.draws.at(-1);
    return { ...draw, w: canvas.clientWidth, h: canvas.clientHeight, count: window.__waves.draws.length };
  });
}

export function drawCount(page) {
  return page.evaluate(() => window.__waves.draws.length);
}

// Phase and amplitude at the middle of wave 0 (phase offset 0), from its points:
// y − 0.45h = sin(4πu + phase)·A·sin(πu). At u = ½ that is A·sin(phase), at
// u = ⅝ it is A·cos(phase)·sin(⅝π). The canvas must be a multiple of 24 px wide
// so that both points fall on the 3 px grid.
export function readWave({ waves, w, h }) {
  const points = waves[0].points;
  const at = (x) => {
    const found = points.find(([px]) => px === x);
    if (!found) throw new Error(`no point at x = ${x} for width ${w}`);
    return found[1] - 0.45 * h;
  };
  const sine = at(w / 2);
  const cosine = at((5 * w) / 8) / Math.sin((5 * Math.PI) / 8);
  return { phase: Math.atan2(sine, cosine), amplitude: Math.hypot(sine, cosine) };
}

// Gives the canvas a fixed CSS size, so that the points land where a test wants them.
export function sizeCanvas(page, width, height) {
  return page.evaluate(
    ([width, height]) => {
      const canvas = document.getElementById('sound-visual');
      if (width !== null) canvas.style.width = `${width}px`;
      if (height !== null) canvas.style.height = `${height}px`;
    },
    [width, height],
  );
}

// Waits until a repaint at the given CSS width has been recorded.
export function waitForDrawAtWidth(page, width) {
  return page.waitForFunction(
    (width) => {
      const canvas = document.getElementById('sound-visual');
      const draw = window.__waves.draws.at(-1);
      return canvas.clientWidth === width && draw && draw.clear && draw.clear[2] === width;
    },
    width,
  );
}
