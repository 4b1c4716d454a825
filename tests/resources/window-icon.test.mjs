// The window shows tovmere's icon: run under Wine inside a session of
// cmake/wine-run.sh (with --screen, so there is an X display), it starts
// tovmere.exe, finds its window on the X display and reads the icon Wine
// hands the window manager (_NET_WM_ICON). Wine takes that icon from the
// window class, and falls back to its own logo when the class has none, so
// pixels equal to our PNG of that size show that the class icon is icon
// group 1. (A second Windows program cannot read the class icon under Wine:
// GetClassLongPtrW of another process's class answers 0 for GCLP_HICON.)
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { decodePng } from '../tools/support/png.mjs';

const exePath = process.env.TOVMERE_EXE ?? 'build/windows/host/tovmere.exe';
const resourcesFolder = process.env.TOVMERE_RESOURCES ?? 'host/resources';
const ourSizes = [256, 64, 48, 32, 16];

const program = spawn('wine', [exePath], { stdio: 'ignore' });
const programEnded = new Promise((resolve) => program.on('exit', resolve));
after(async () => {
  program.kill('SIGKILL');
  await programEnded;
});

// Polls `probe` until it gives a value other than undefined, or fails after
// `seconds` saying what it waited for.
async function waitFor(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) assert.fail(`waited ${seconds} s for ${what}`);
    await sleep(200);
  }
}

// The X window of tovmere's main window: titled "tovmere", owned by
// tovmere.exe, and the largest such (the runtime message box shares the title).
function mainWindowId() {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const windows = [...tree.matchAll(/^\s*(0x[0-9a-f]+) "tovmere": \("tovmere\.exe" [^)]*\)\s+(\d+)x(\d+)/gm)]
    .map(([, id, w, h]) => ({ id, area: Number(w) * Number(h) }))
    .sort((a, b) => b.area - a.area);
  return windows[0]?.id;
}

// The icons of _NET_WM_ICON: width, height, then width × height ARGB numbers, repeated.
function windowIcons(id) {
  const out = execFileSync('xprop', ['-id', id, '-notype', '32c', '_NET_WM_ICON'], { encoding: 'utf8' });
  const match = /_NET_WM_ICON = (.*)/s.exec(out);
  if (!match) return undefined;
  const numbers = match[1].split(',').map((n) => Number(n.trim()));
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length; ) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, argb: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

test('the window carries icon group 1: Wine shows our artwork, pixel for pixel', async () => {
  const id = await waitFor('the tovmere window on the X display', 120, mainWindowId);
  const icons = await waitFor(`_NET_WM_ICON on window ${id}`, 60, () => windowIcons(id));
  assert.ok(icons.length > 0, 'the window has no icon');
  for (const icon of icons) {
    const label = `${icon.width}x${icon.height} window icon`;
    assert.equal(icon.width, icon.height, `${label} is not square`);
    assert.ok(ourSizes.includes(icon.width), `${label}: no size of ours, so not our icon`);
    assert.equal(icon.argb.length, icon.width * icon.height, `${label} is cut short`);
    const png = decodePng(readFileSync(join(resourcesFolder, `icon-${icon.width}.png`)));
    for (let y = 0; y < icon.height; y++) {
      for (let x = 0; x < icon.width; x++) {
        const value = icon.argb[y * icon.width + x];
        const shown = [(value >>> 16) & 255, (value >>> 8) & 255, value & 255, value >>> 24];
        const [r, g, b, a] = png.pixel(x, y);
        // A fully transparent pixel's colour does not matter.
        const expected = a === 0 ? [shown[0], shown[1], shown[2], 0] : [r, g, b, a];
        assert.deepEqual(shown, expected, `${label}, pixel (${x}, ${y}) differs from icon-${icon.width}.png`);
      }
    }
  }
});
