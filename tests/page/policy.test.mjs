// The content policy: its directives, the script digests the build writes into
// it, and what the browser does with a page whose script no longer matches.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, load, newPage, pageUrl } from './support/browser.mjs';
import { inlineScripts, lineOf, pageText, sha256Base64 } from './support/page-source.mjs';

const policyMatch = pageText.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
const policy = policyMatch?.[1] ?? '';
const scripts = inlineScripts();

// Signs that each script ran: the sound engine and the controller publish a
// global, the visualizer sizes the canvas's drawing surface to its box.
const ran = [
  () => typeof window.SoundLab === 'object' && window.SoundLab !== null,
  () => typeof window.NoisePlayer === 'object' && window.NoisePlayer !== null,
  () => document.getElementById('sound-visual').width !== 300,
];

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(() => browser?.close());

describe('the policy text', () => {
  test('has the eight directives in order, separated by a semicolon and one blank', () => {
    const directives = policy.split('; ');
    assert.deepEqual(directives.map((d) => d.split(' ')[0]),
      ['default-src', 'script-src', 'style-src', 'img-src', 'connect-src', 'object-src', 'base-uri', 'form-action']);
    assert.deepEqual(directives.filter((d) => !d.startsWith('script-src')), [
      "default-src 'none'", "style-src 'self' 'unsafe-inline'", "img-src 'self' data:",
      "connect-src 'none'", "object-src 'none'", "base-uri 'none'", "form-action 'none'"]);
  });

  test('lists one digest per inline script, in document order, computed independently', () => {
    assert.equal(scripts.length, 3);
    const expected = scripts.map((script) => `'sha256-${sha256Base64(script.text)}'`);
    assert.equal(policy.split('; ')[1], `script-src ${expected.join(' ')}`);
    for (const source of expected) assert.match(source, /^'sha256-[A-Za-z0-9+/]{43}='$/);
  });

  test('stands ahead of the style sheet and every script', () => {
    const at = pageText.indexOf('Content-Security-Policy');
    assert.ok(at > 0 && at < pageText.indexOf('<style>') && at < scripts[0].start);
  });

  test('digests each script with its opening comment and final line break', () => {
    const comments = ['// Synthesized ambience and stereo tones; no recordings or remote assets.\n',
      '// tovmere: independent, local-only sound machine.\n',
      '// Decorative only; never encodes data or measures brain activity.\n'];
    scripts.forEach((script, i) => {
      assert.ok(script.text.startsWith(comments[i]), `script ${i + 1} does not open with its comment`);
      assert.ok(script.text.endsWith('\n'), `script ${i + 1} does not end with a line break`);
    });
  });
});

describe('the browser enforcing it', () => {
  test('runs all three scripts of the joined page and loads nothing else', async () => {
    const { page, context, requests, consoleErrors } = await newPage(browser);
    await load(page);
    const results = await Promise.all(ran.map((check) => page.evaluate(check)));
    assert.deepEqual(results, [true, true, true]);
    assert.deepEqual(requests, [pageUrl], 'the page asked for something besides itself');
    assert.deepEqual(consoleErrors, []);
    await context.close();
  });

  for (const [changed, where] of [[0, 'inside its opening comment'], [1, 'in its code'], [2, 'in its last line']]) {
    test(`refuses script ${changed + 1} alone when one character ${where} changes`, async () => {
      const script = scripts[changed];
      const at = where === 'inside its opening comment' ? script.start + '<script>// '.length
        : where === 'in its code' ? script.start + '<script>'.length + Math.floor(script.text.length / 2)
          : script.start + '<script>'.length + script.text.length - 2;
      // Swap in a different character that keeps the script valid JavaScript.
      const original = pageText[at];
      const replacement = /\s/.test(original) ? (original === ' ' ? '\t' : ' ') : (original === ';' ? ' ' : original === 'x' ? 'y' : null);
      const edited = replacement !== null
        ? pageText.slice(0, at) + replacement + pageText.slice(at + 1)
        : pageText.slice(0, at) + ' ' + pageText.slice(at); // an inserted blank changes the text just the same
      const dir = mkdtempSync(join(tmpdir(), 'tovmere-policy-'));
      const file = join(dir, 'edited.html');
      writeFileSync(file, edited);

      const { page, context, consoleErrors } = await newPage(browser);
      await page.addInitScript(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          window.violations.push({ directive: event.effectiveDirective, line: event.lineNumber }));
      });
      await load(page, pathToFileURL(file).href);
      const results = await Promise.all(ran.map((check) => page.evaluate(check)));
      const violations = await page.evaluate(() => window.violations);
      assert.deepEqual(results, ran.map((_, i) => i !== changed), 'the wrong scripts ran');
      assert.equal(violations.length, 1);
      assert.match(violations[0].directive, /^script-src/);
      assert.equal(violations[0].line, lineOf(edited, script.start));
      assert.ok(consoleErrors.some((text) => text.includes('Content Security Policy')));
      await context.close();
    });
  }
});
