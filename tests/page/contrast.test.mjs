// The page under a contrast theme (forced colours, in a dark and a light
// theme): knob marks, the playing meter, the pressed quick preset and the focus
// outlines measured on screenshots by WCAG's non-text contrast (1.4.11, 3:1);
// the waves in the theme's colours, following it while the page runs; and the
// normal look, untouched by the style sheet's forced-colours section.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { artifactPath, launchBrowser, load, newPage } from './support/browser.mjs';
import { pageText } from './support/page-source.mjs';
import { canvasRecorder } from './support/waves.mjs';
import { clickStop, clickToggle, moveSliders } from './support/session.mjs';
import { decodePng } from '../tools/support/png.mjs';

const needed = 3;
const compact = { width: 1000, height: 800 };
const wide = { width: 1000, height: 1000 };

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two.
function luminance([r, g, b]) {
  const linear = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// A photograph of the viewport, read at CSS coordinates (the scale is 1).
async function photograph(page, options = {}) {
  const image = decodePng(await page.screenshot(options));
  return ([x, y]) => image.pixel(Math.floor(x), Math.floor(y)).slice(0, 3);
}

// Asserts that each pair of points differs by at least 3:1 and reports the ratios.
function assertContrasts(t, pixelAt, pairs) {
  for (const { what, fore, back } of pairs) {
    const [a, b] = [pixelAt(fore), pixelAt(back)];
    const ratio = contrast(a, b);
    t.diagnostic(`${what}: ${ratio.toFixed(2)}:1 (rgb ${a} against rgb ${b})`);
    assert.ok(ratio >= needed, `${what}: ${ratio.toFixed(2)}:1 (rgb ${a} against rgb ${b}), needs ${needed}:1`);
  }
}

async function setViewport(page, { width, height }) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
}

// Each knob's sample points: the middle of its pointer mark (turned with the
// knob), the same spot mirrored through the centre (bare face), the rim at the
// knob's left and the background just outside it.
function knobPoints(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.knob')].map((knob) => {
      const box = knob.getBoundingClientRect();
      const [cx, cy] = [box.left + box.width / 2, box.top + box.height / 2];
      const mark = getComputedStyle(knob, '::after');
      const inside = knob.clientWidth;
      const dx = parseFloat(mark.left) + parseFloat(mark.width) / 2 - inside / 2;
      const dy = parseFloat(mark.top) + parseFloat(mark.height) / 2 - inside / 2;
      const turn = (parseFloat(knob.parentElement.style.getPropertyValue('--angle')) || 0) * (Math.PI / 180);
      const [x, y] = [dx * Math.cos(turn) - dy * Math.sin(turn), dx * Math.sin(turn) + dy * Math.cos(turn)];
      const radius = knob.offsetWidth / 2;
      return {
        name: knob.parentElement.firstChild.textContent,
        mark: [cx + x, cy + y],
        face: [cx - x, cy - y],
        rim: [cx - radius + 1, cy],
        outside: [cx - radius - 3, cy],
      };
    }),
  );
}

function boxOf(page, selector) {
  return page.evaluate((selector) => {
    const { left, top, right, bottom, width, height } = document.querySelector(selector).getBoundingClientRect();
    return { left, top, right, bottom, width, height, middle: top + height / 2 };
  }, selector);
}

// The box of an element's text.
function textBox(page, selector) {
  return page.evaluate((selector) => {
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(selector));
    const { left, top, right, bottom } = range.getBoundingClientRect();
    return { left, top, right, bottom };
  }, selector);
}

// Within a box: the commonest colour (the text's backdrop) and the one that
// differs most from it (the ink).
function labelColours(pixelAt, { left, top, right, bottom }) {
  const seen = new Map();
  for (let y = Math.ceil(top); y < Math.floor(bottom); y++)
    for (let x = Math.ceil(left); x < Math.floor(right); x++) {
      const key = pixelAt([x, y]).join();
      seen.set(key, (seen.get(key) ?? 0) + 1);
    }
  const colours = [...seen.keys()].map((key) => key.split(',').map(Number));
  const backdrop = colours[[...seen.values()].indexOf(Math.max(...seen.values()))];
  const ink = colours.reduce((best, c) => (contrast(c, backdrop) > contrast(best, backdrop) ? c : best), backdrop);
  return { backdrop, ink };
}

// Gives `selector` keyboard focus by tabbing to it, as a user would, so that
// it matches :focus-visible.
async function tabTo(page, selector) {
  await page.evaluate(() => document.activeElement?.blur());
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((selector) => document.activeElement.matches(selector), selector)) return;
  }
  throw new Error(`Tab never reached ${selector}`);
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

for (const colorScheme of ['dark', 'light']) {
  describe(`forced colours, ${colorScheme} theme`, () => {
    let page;
    let consoleErrors;
    before(async () => {
      ({ page, consoleErrors } = await newPage(browser, {
        viewport: compact,
        contextOptions: { forcedColors: 'active', colorScheme },
      }));
      await load(page);
    });
    after(async () => {
      await page.context().close();
      assert.deepEqual(consoleErrors, [], 'the page logged errors');
    });

    test('each knob’s mark stands out from its face, and its rim from the background', async (t) => {
      for (const [mode, viewport] of [['compact', compact], ['wide', wide]]) {
        await setViewport(page, viewport);
        await page.mouse.move(0, 0);
        const pixelAt = await photograph(page);
        for (const { name, mark, face, rim, outside } of await knobPoints(page)) {
          assertContrasts(t, pixelAt, [
            { what: `${mode}: ${name} mark against its face`, fore: mark, back: face },
            { what: `${mode}: ${name} rim against the background`, fore: rim, back: outside },
          ]);
        }
      }
      await setViewport(page, compact);
    });

    test('a pressed quick preset stands out from an unpressed one, also under the pointer, and labels stay readable', async (t) => {
      await page.click('[data-preset="focus"]');
      const pressed = await boxOf(page, '[data-preset="focus"]');
      const unpressed = await boxOf(page, '[data-preset="unwind"]');
      // In the padding, left of the label.
      const face = (box) => [box.left + 8, box.middle];
      for (const [hovered, where] of [[false, [0, 0]], [true, face(pressed)]]) {
        await page.mouse.move(...where);
        const pixelAt = await photograph(page);
        const under = hovered ? ' under the pointer' : '';
        assertContrasts(t, pixelAt, [
          { what: `pressed Focus${under} against unpressed Unwind`, fore: face(pressed), back: face(unpressed) },
        ]);
        // A label drawn on a plate of another colour would hide it: the text's
        // backdrop must be the button's face, and its ink must read on it (4.5:1).
        const labels = [
          ['pressed Focus', '[data-preset="focus"]', pressed],
          ['unpressed Unwind', '[data-preset="unwind"]', unpressed],
        ];
        for (const [name, selector, box] of labels) {
          const { backdrop, ink } = labelColours(pixelAt, await textBox(page, selector));
          const plate = contrast(backdrop, pixelAt(face(box)));
          assert.ok(plate < 1.1, `${name}${under}: label on rgb ${backdrop}, face rgb ${pixelAt(face(box))}`);
          const ratio = contrast(ink, backdrop);
          t.diagnostic(`${name}${under} label: ${ratio.toFixed(2)}:1 (rgb ${ink} on rgb ${backdrop})`);
          assert.ok(ratio >= 4.5, `${name}${under} label: ${ratio.toFixed(2)}:1 (rgb ${ink} on rgb ${backdrop}), needs 4.5:1`);
        }
      }
      await page.mouse.move(0, 0);
    });

    test('keyboard focus outlines stand out from the background', async (t) => {
      if ((await page.getAttribute('[data-preset="focus"]', 'aria-pressed')) !== 'true') await page.click('[data-preset="focus"]');
      const cases = [
        ['the Volume knob’s slider', '#volume'],
        ['the Balance knob’s slider', '#balance'],
        ['the pressed Focus button', '[data-preset="focus"]'],
        ['an unpressed quick preset', '[data-preset="nap"]'],
        ['Play session', '#audio-toggle'],
        ['the Program select', '#program'],
      ];
      for (const [what, selector] of cases) {
        await tabTo(page, selector);
        const box = await boxOf(page, selector);
        // The 2px outline stands 4 to 6 px left of the box; the gap inside it shows the background.
        assertContrasts(t, await photograph(page), [
          { what: `outline of ${what}`, fore: [box.left - 5, box.middle], back: [box.left - 2, box.middle] },
        ]);
      }
      await page.evaluate(() => document.activeElement?.blur());
    });

    test('while playing, the meter’s fill stands out from the empty track, and the track from the background', async (t) => {
      await moveSliders(page, { volume: 70 });
      await clickToggle(page);
      await page.waitForFunction(() => {
        const width = parseFloat(document.getElementById('audio-level').style.width);
        return /dBFS/.test(document.getElementById('level-value').textContent) && width >= 20 && width <= 80;
      });
      // Past the .12 s glide, so the photographed fill is where its width says.
      await page.waitForTimeout(300);
      const meter = await boxOf(page, '.meter');
      const pixelAt = await photograph(page, { animations: 'disabled' });
      await page.screenshot({ path: artifactPath(`contrast-${colorScheme}-playing.png`) });
      assertContrasts(t, pixelAt, [
        { what: 'meter fill against the empty track', fore: [meter.left + 3, meter.middle], back: [meter.right - 3, meter.middle] },
        { what: 'meter outline against the background', fore: [meter.left + meter.width / 2, meter.top - 0.5], back: [meter.left + meter.width / 2, meter.top - 6] },
      ]);
      await clickStop(page);
    });
  });
}

// The three waves' colours outside forced colours.
const normalWaves = [[203, 255, 146], [135, 217, 206], [185, 179, 239]];

describe('the waves under forced colours', () => {
  let page;
  let consoleErrors;
  before(async () => {
    ({ page, consoleErrors } = await newPage(browser, {
      viewport: compact,
      contextOptions: { forcedColors: 'active', colorScheme: 'dark' },
      initScripts: [canvasRecorder],
    }));
    await load(page);
  });
  after(async () => {
    await page.context().close();
    assert.deepEqual(consoleErrors, [], 'the page logged errors');
  });

  // CanvasText, Highlight and GrayText as the page resolves them now.
  const systemColours = () =>
    page.evaluate(() => {
      const probe = document.body.appendChild(document.createElement('i'));
      const colours = ['CanvasText', 'Highlight', 'GrayText'].map((name) => {
        probe.style.color = name;
        return getComputedStyle(probe).color.match(/[\d.]+/g).map(Number);
      });
      probe.remove();
      return colours;
    });

  // How many of the canvas's well-covered pixels hold each colour.
  const pixelsOf = (colours) =>
    page.evaluate((colours) => {
      const canvas = document.getElementById('sound-visual');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      const counts = colours.map(() => 0);
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] < 96) continue;
        colours.forEach(([r, g, b], k) => {
          if (Math.abs(data[i] - r) <= 2 && Math.abs(data[i + 1] - g) <= 2 && Math.abs(data[i + 2] - b) <= 2) counts[k]++;
        });
      }
      return counts;
    }, colours.map((c) => c.slice(0, 3)));

  // The opacities of the last repaint's strokes, as the page set them.
  const opacities = () => page.evaluate(() => window.__waves.draws.at(-1).waves.map(({ style }) => style.alpha));

  async function assertDrawnIn(colours, others, what) {
    const present = await pixelsOf(colours);
    present.forEach((count, k) => assert.ok(count >= 20, `${what}: wave ${k} in rgb ${colours[k]} has ${count} pixels`));
    const absent = await pixelsOf(others);
    absent.forEach((count, k) => assert.equal(count, 0, `${what}: ${count} pixels still in rgb ${others[k]}`));
    const drawn = await opacities();
    [0.7, 0.58, 0.46].forEach((alpha, k) => assert.ok(Math.abs(drawn[k] - alpha) < 1e-9, `${what}: opacity of wave ${k} is ${drawn[k]}`));
  }

  // Waits for a repaint whose first wave is stroked in `rgb`.
  async function waitForStroke(rgb, what) {
    try {
      await page.waitForFunction(
        (rgb) => {
          const probe = document.createElement('canvas').getContext('2d');
          probe.fillStyle = window.__waves.draws.at(-1).waves[0].style.color;
          probe.fillRect(0, 0, 1, 1);
          return probe.getImageData(0, 0, 1, 1).data.slice(0, 3).join() === rgb.join();
        },
        rgb.slice(0, 3),
        { timeout: 10_000 },
      );
    } catch {
      assert.fail(`${what}: the paused waves were not repainted in rgb ${rgb}`);
    }
  }

  test('are drawn in the theme’s colours at the table’s opacities, and follow it while the page runs', async () => {
    const dark = await systemColours();
    assert.notDeepEqual(dark, normalWaves);
    await assertDrawnIn(dark, normalWaves, 'dark theme');

    // Paused, so that only the change of the media query repaints.
    await page.click('#motion');
    await page.emulateMedia({ forcedColors: 'none' });
    await waitForStroke(normalWaves[0], 'forced colours turned off');
    await assertDrawnIn(normalWaves, dark, 'forced colours turned off');

    await page.emulateMedia({ forcedColors: 'active' });
    await waitForStroke(dark[0], 'forced colours turned on again');
    await assertDrawnIn(dark, normalWaves, 'forced colours turned on again');

    await page.emulateMedia({ colorScheme: 'light' });
    const light = await systemColours();
    await waitForStroke(light[0], 'switched to a light theme');
    await assertDrawnIn(light, [...dark, ...normalWaves], 'switched to a light theme');
    await page.screenshot({ path: artifactPath('contrast-light-waves.png') });
  });
});

// The joined page with its forced-colours section cut out: the one @media
// block whose query names forced-colors, whatever else the query says.
function withoutForcedColours(text) {
  const sections = [...text.matchAll(/@media[^{]*forced-colors[^{]*\{/g)];
  assert.equal(sections.length, 1, 'one forced-colours section in the style sheet');
  const start = sections[0].index;
  let depth = 0;
  for (let i = start + sections[0][0].length - 1; i < text.length; i++) {
    if (text[i] === '{') depth++;
    else if (text[i] === '}' && --depth === 0) return text.slice(0, start) + text.slice(i + 1);
  }
  throw new Error('the forced-colours section is not closed');
}

describe('normal colours', () => {
  let folder;
  let pages;
  let errors;
  // Repainting only the changed part of a tile may round an edge a shade apart
  // from painting it whole, depending on frame timing; whole tiles make two
  // pages that went through the same steps paint alike.
  let wholeTiles;
  before(async () => {
    wholeTiles = await launchBrowser({ args: ['--disable-partial-raster'] });
    folder = mkdtempSync(join(tmpdir(), 'tovmere-contrast-'));
    const copy = join(folder, 'tovmere.html');
    writeFileSync(copy, withoutForcedColours(pageText));
    pages = [];
    errors = [];
    // Under the reduced-motion preference both pictures stand still at phase 0.
    for (const url of [undefined, pathToFileURL(copy).href]) {
      const opened = await newPage(wholeTiles, { viewport: compact, contextOptions: { reducedMotion: 'reduce' } });
      await load(opened.page, url);
      pages.push(opened.page);
      errors.push(opened.consoleErrors);
    }
  });
  after(async () => {
    await wholeTiles?.close();
    rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(errors.flat(), [], 'the pages logged errors');
  });

  // Taken once two photos in a row agree, so that nothing is still settling.
  async function settledScreenshot(page) {
    let last = await page.screenshot({ fullPage: true, animations: 'disabled' });
    for (let i = 0; i < 50; i++) {
      await page.waitForTimeout(50);
      const next = await page.screenshot({ fullPage: true, animations: 'disabled' });
      if (next.equals(last)) return next;
      last = next;
    }
    throw new Error('the page never stood still for a screenshot');
  }

  // What the forced-colours section restyles, set alike on both pages.
  async function restyledStates(page) {
    await page.click('[data-preset="focus"]');
    await page.evaluate(() => (document.getElementById('audio-level').style.width = '60%'));
    await tabTo(page, '#volume');
  }

  test('a screenshot of the whole page equals one of the page without the forced-colours section', async () => {
    const viewports = [
      ['compact', compact, false],
      ['wide', wide, false],
      ['narrow', { width: 620, height: 800 }, false],
      ['compact, Focus pressed, meter at 60 %, Volume focused', compact, true],
      ['wide, Focus pressed, meter at 60 %, Volume focused', wide, true],
    ];
    for (const [what, viewport, restyled] of viewports) {
      const shots = [];
      for (const page of pages) {
        await setViewport(page, viewport);
        if (restyled) await restyledStates(page);
        await page.mouse.move(0, 0);
        shots.push(decodePng(await settledScreenshot(page)));
      }
      const [ours, plain] = shots;
      assert.deepEqual([ours.width, ours.height], [plain.width, plain.height], `${what}: page size`);
      let differing = 0;
      for (let i = 0; i < ours.pixels.length; i += 3) if (!ours.pixels.subarray(i, i + 3).equals(plain.pixels.subarray(i, i + 3))) differing++;
      assert.equal(differing, 0, `${what}: pixels that differ`);
    }
  });
});
