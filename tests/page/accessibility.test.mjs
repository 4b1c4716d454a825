// An axe-core audit of the page in Chromium, in each look and while playing,
// plus the text contrast on gradients that axe leaves for a person to judge.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launchBrowser, newPage, load } from './support/browser.mjs';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Findings that the document's markup causes as it stands; the page's markup
// is fixed, so they are known and reported rather than fixed here.
const markupFindings = {
  // <div class="quick-presets" aria-label="Quick sound mixes"> has no role, and an
  // aria-label on a generic div is not reliably announced ("needs review").
  'aria-prohibited-attr': ['.quick-presets'],
};

const isKnown = (rule, target) => (markupFindings[rule] ?? []).includes(target);

let browser;
let page;
let reader;
let consoleErrors;
before(async () => {
  browser = await launchBrowser();
  ({ page, consoleErrors } = await newPage(browser, { contextOptions: { locale: 'en-US' } }));
  await load(page);
  // A blank page without the tovmere policy, for reading screenshots back.
  reader = await page.context().newPage();
});
after(async () => {
  await browser?.close();
  assert.deepEqual(consoleErrors, [], 'the page logged errors');
});

// Runs axe on the page as it stands now; the page's policy forbids a script
// tag, so the source is evaluated directly.
async function audit() {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ['violations', 'incomplete'] });
    const brief = (list) =>
      list.flatMap((rule) =>
        rule.nodes.map((node) => ({
          rule: rule.id,
          target: node.target.join(' '),
          why: [...node.any, ...node.all, ...node.none].map((check) => check.message).join('; '),
        })),
      );
    return { violations: brief(results.violations), review: brief(results.incomplete) };
  });
}

// WCAG contrast of the text of each element axe could not judge, against the
// lightest pixel actually painted behind that text: all text is made
// transparent, the text's own box is photographed and the photo read back in a
// blank page (every text here is lighter than its background, so the lightest
// pixel is the worst case).
async function measuredContrasts(targets) {
  const texts = await page.evaluate((targets) => {
    return targets.map((target) => {
      const element = document.querySelector(target);
      const style = getComputedStyle(element);
      const size = parseFloat(style.fontSize);
      // The box of the element's own text, not of its children.
      const range = document.createRange();
      const boxes = [...element.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim())
        .flatMap((node) => {
          range.selectNodeContents(node);
          return [...range.getClientRects()];
        });
      const left = Math.min(...boxes.map((b) => b.left));
      const top = Math.min(...boxes.map((b) => b.top));
      const right = Math.max(...boxes.map((b) => b.right));
      const bottom = Math.max(...boxes.map((b) => b.bottom));
      return {
        target,
        color: style.color,
        large: size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700),
        clip: boxes.length ? { x: left + scrollX, y: top + scrollY, width: right - left, height: bottom - top } : null,
      };
    });
  }, targets);
  await page.evaluate(() => {
    const probe = document.createElement('style');
    probe.id = 'contrast-probe';
    probe.textContent =
      '*{color:transparent!important;-webkit-text-fill-color:transparent!important;text-shadow:none!important}' +
      '*::before,*::after{visibility:hidden!important}';
    document.head.append(probe);
  });
  let photo;
  try {
    photo = await page.screenshot({ fullPage: true });
  } finally {
    await page.evaluate(() => document.getElementById('contrast-probe').remove());
  }
  const measured = texts.filter(({ clip }) => clip && clip.width >= 1 && clip.height >= 1);
  const ratios = await reader.evaluate(
    async ({ png, texts }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const luminance = (r, g, b) => {
        const linear = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
      };
      return texts.map(({ color, clip }) => {
        const x = Math.floor(clip.x);
        const y = Math.floor(clip.y);
        const { data } = context.getImageData(x, y, Math.ceil(clip.x + clip.width) - x, Math.ceil(clip.y + clip.height) - y);
        let lightest = 0;
        for (let i = 0; i < data.length; i += 4) {
          lightest = Math.max(lightest, luminance(data[i], data[i + 1], data[i + 2]));
        }
        const ink = luminance(...color.match(/[\d.]+/g).map(Number));
        return (Math.max(ink, lightest) + 0.05) / (Math.min(ink, lightest) + 0.05);
      });
    },
    { png: photo.toString('base64'), texts: measured },
  );
  return measured.map(({ target, large }, i) => ({ target, least: ratios[i], needed: large ? 3 : 4.5 }));
}

async function checkNow(what) {
  const { violations, review } = await audit();
  const unexpected = violations.filter(({ rule, target }) => !isKnown(rule, target));
  assert.deepEqual(unexpected, [], `axe violations ${what}`);

  // Left for review: contrast over gradients is measured below; text made of
  // symbols only ("≈", "∞") has no contrast rule; the rest must be known.
  const contrast = review.filter(({ rule, why }) => rule === 'color-contrast' && !/non-text characters/.test(why));
  const rest = review.filter(({ rule }) => rule !== 'color-contrast');
  assert.deepEqual(rest.filter(({ rule, target }) => !isKnown(rule, target)), [], `axe leaves for review ${what}`);
  for (const { target, least, needed } of await measuredContrasts(contrast.map(({ target }) => target))) {
    assert.ok(least >= needed, `text contrast of ${target} ${what}: ${least.toFixed(2)}, needs ${needed}`);
  }
}

describe('axe-core audit', () => {
  const looks = [
    { name: 'in the compact look', viewport: { width: 1000, height: 800 } },
    { name: 'in the wide look', viewport: { width: 1000, height: 1000 } },
    { name: 'at 620 px wide', viewport: { width: 620, height: 900 } },
    { name: 'at 440 px wide', viewport: { width: 440, height: 580 } },
  ];
  for (const { name, viewport } of looks) {
    test(`finds nothing new ${name}`, async () => {
      await page.setViewportSize(viewport);
      await checkNow(name);
    });
  }

  test('finds nothing new with a preset pressed and the session playing', async () => {
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.getByRole('button', { name: 'Meditation', exact: true }).click();
    await page.getByRole('button', { name: 'Play session' }).click();
    await page.waitForFunction(() => document.getElementById('play-badge').textContent === 'PLAYING');
    await page.waitForFunction(() => /dBFS$/.test(document.getElementById('level-value').textContent));
    await checkNow('while playing');
    await page.getByRole('button', { name: 'Stop' }).click();
  });

  test('the known markup findings are still there, so the list stays true', async () => {
    await page.setViewportSize({ width: 1000, height: 800 });
    const { violations, review } = await audit();
    const found = [...violations, ...review];
    for (const [rule, targets] of Object.entries(markupFindings)) {
      for (const target of targets) {
        assert.ok(
          found.some((finding) => finding.rule === rule && finding.target === target),
          `${rule} on ${target} is gone: drop it from the known findings`,
        );
      }
    }
  });
});
