// Decorative only; never encodes data or measures brain activity.
(() => {
  'use strict';
  const $ = (id) => document.getElementById(id);

  const canvas = $('sound-visual');
  const ctx = canvas.getContext('2d');
  const reduced = matchMedia('(prefers-reduced-motion: reduce)');
  const program = $('program');
  const motionButton = $('motion');
  let paused = reduced.matches;
  let phase = 0;
  let last = 0;

  // The three waves in drawing order; opacity .7 − .12·k, phase offset 1.2·k.
  const colors = ['#cbff92', '#87d9ce', '#b9b3ef'];
  const lineWidths = [1.5, 2.5, 1.5];

  // A contrast theme forces the page's colours but never the canvas's pixels,
  // so there the waves take the theme's own, resolved through the canvas's
  // computed style at each repaint: a switch between two themes reaches them.
  const forced = matchMedia('(forced-colors: active)');
  const scheme = matchMedia('(prefers-color-scheme: dark)');
  const systemColors = ['CanvasText', 'Highlight', 'GrayText'];
  function waveColors() {
    if (!forced.matches) return colors;
    const resolved = systemColors.map((name) => {
      canvas.style.color = name;
      return getComputedStyle(canvas).color;
    });
    canvas.style.removeProperty('color');
    return resolved;
  }

  // Mix name and pressed quick preset, from the Program select as it stands.
  function sync() {
    const text = program.selectedOptions[0].text;
    $('mix-name').textContent = text === 'Custom mix' ? 'Your own mix' : text;
    for (const button of document.querySelectorAll('[data-preset]')) {
      button.setAttribute('aria-pressed', String(button.dataset.preset === program.value));
    }
  }

  function motion() {
    motionButton.textContent = paused ? 'Resume motion' : 'Pause motion';
    motionButton.setAttribute('aria-pressed', String(paused));
  }

  // Mean of the output spectrum, 0 to 1; 0 while nothing plays.
  function energy() {
    const player = window.NoisePlayer;
    const bins = player ? player.spectrum() : null;
    if (!bins || !bins.length) return 0;
    let sum = 0;
    for (let i = 0; i < bins.length; i++) sum += bins[i];
    return sum / bins.length / 255;
  }

  function draw() {
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    const width = Math.round(w * ratio);
    const height = Math.round(h * ratio);
    // Resizing reallocates and clears the surface, so only when it really changes.
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);

    const amplitude = 0.19 * h + 20 * energy();
    const strokes = waveColors();
    for (let k = 0; k < colors.length; k++) {
      ctx.beginPath();
      // At width 0 the only point has u = NaN, which the canvas ignores.
      for (let x = 0; x <= w; x += 3) {
        const u = x / w;
        const envelope = Math.sin(Math.PI * u);
        const y = 0.45 * h + Math.sin(4 * Math.PI * u + phase + 1.2 * k) * amplitude * envelope;
        if (x === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.strokeStyle = strokes[k];
      ctx.globalAlpha = 0.7 - 0.12 * k;
      ctx.lineWidth = lineWidths[k];
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
  }

  // Counts a frame at most every 50 ms and none while hidden; a return from
  // hiding moves the waves by one step, without catching up.
  function frame(time) {
    if (!document.hidden && time - last >= 50) {
      if (!paused) {
        phase += 0.014;
        draw();
      }
      last = time;
    }
    requestAnimationFrame(frame);
  }

  // A quick preset applies through the Program select, whose change handler
  // loads it; firing even when already chosen lets a second click restart it.
  for (const button of document.querySelectorAll('[data-preset]')) {
    button.addEventListener('click', () => {
      program.value = button.dataset.preset;
      program.dispatchEvent(new Event('change'));
      sync();
    });
  }

  // Volume and Balance never change the Program choice, so they are not here.
  program.addEventListener('tovmerechange', sync);
  program.addEventListener('change', sync);
  $('background').addEventListener('change', sync);
  $('duration').addEventListener('change', sync);
  for (const id of ['tone', 'ambience', 'binaural', 'beat']) $(id).addEventListener('input', sync);

  motionButton.addEventListener('click', () => {
    paused = !paused;
    motion();
    draw();
  });
  reduced.addEventListener('change', () => {
    paused = reduced.matches;
    motion();
    draw();
  });

  // Entering or leaving a contrast theme repaints the waves in its colours;
  // switching from a dark theme to a light one changes only the scheme.
  forced.addEventListener('change', draw);
  scheme.addEventListener('change', () => {
    if (forced.matches) draw();
  });

  new ResizeObserver(draw).observe(canvas);

  motion();
  sync();
  draw();
  requestAnimationFrame(frame);
})();
