// Watching the wave canvas from a test: an init script that records what the
// page draws on `sound-visual`, a switch for the document's visibility, and the
// arithmetic that reads the phase and the amplitude back out of the points.

// Runs before the page's scripts. window.__waves.draws holds the recent repaints,
// each { at, scale, clear, waves: [{ points: [[x, y, 'move'|'line']], style }] };
// window.__waves.total counts every repaint (the list keeps only the last 200);
// window.__waves.surfaceSets counts writes to the canvas's width and height.
export const canvasRecorder = `(() => {
  const log = { draws: [], total: 0, surfaceSets: 0 };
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
    log.total++;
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
    return { ...draw, w: canvas.clientWidth, h: canvas.clientHeight, count: window.__waves.total };
  });
}

export function drawCount(page) {
  return page.evaluate(() => window.__waves.total);
}

// Phase and amplitude at the middle of wave 0 (phase offset 0), fitted to its
// points: (y − 0.45h) ÷ sin(πu) = A·sin(4πu + phase) = a·sin(4πu) + b·cos(4πu)
// with a = A·cos(phase) and b = A·sin(phase), solved by least squares over the
// points away from the pinned ends. Exact for any width of at least 24 px.
export function readWave({ waves, w, h }) {
  let ss = 0;
  let sc = 0;
  let cc = 0;
  let zs = 0;
  let zc = 0;
  for (const [x, y] of waves[0].points) {
    const u = x / w;
    const envelope = Math.sin(Math.PI * u);
    if (!(envelope > 0.2)) continue;
    const z = (y - 0.45 * h) / envelope;
    const s = Math.sin(4 * Math.PI * u);
    const c = Math.cos(4 * Math.PI * u);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    zs += z * s;
    zc += z * c;
  }
  const det = ss * cc - sc * sc;
  if (!(Math.abs(det) > 1e-9)) throw new Error(`too few points to read the wave at width ${w}`);
  const a = (zs * cc - zc * sc) / det;
  const b = (ss * zc - sc * zs) / det;
  return { phase: Math.atan2(b, a), amplitude: Math.hypot(a, b) };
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
