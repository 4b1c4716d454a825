// The build step that joins page/ into tovmere.html and the C++ page constant.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pageDir } from './support/browser.mjs';

const joinScript = resolve(pageDir, '../tools/join-page.cmake');

function joinPage(sourceDir) {
  const out = mkdtempSync(join(tmpdir(), 'tovmere-join-out-'));
  execFileSync('cmake', [`-DPAGE_DIR=${sourceDir}`, `-DOUT_HTML=${join(out, 'tovmere.html')}`,
    `-DOUT_CPP=${join(out, 'page_text.cpp')}`, '-P', joinScript], { stdio: 'pipe' });
  return { html: readFileSync(join(out, 'tovmere.html')), cpp: readFileSync(join(out, 'page_text.cpp'), 'utf8') };
}

function copyOfPage(transform = (text) => text) {
  const dir = mkdtempSync(join(tmpdir(), 'tovmere-join-src-'));
  cpSync(pageDir, dir, { recursive: true });
  for (const name of readdirSync(dir)) {
    if (/\.(html|css|js)$/.test(name)) writeFileSync(join(dir, name), transform(readFileSync(join(dir, name), 'utf8')));
  }
  return dir;
}

const reference = joinPage(pageDir);

test('a checkout with CRLF line endings joins to the same bytes', () => {
  const crlf = joinPage(copyOfPage((text) => text.replace(/\r?\n/g, '\r\n')));
  assert.ok(!crlf.html.includes('\r'), 'a carriage return reached the page');
  assert.ok(crlf.html.equals(reference.html));
});

test('the C++ constant holds exactly the bytes of tovmere.html', () => {
  const body = reference.cpp.match(/pageBytes\[\] = \{([\s\S]*?)\};/)[1];
  const bytes = Buffer.from(body.match(/0x[0-9a-f]{2}/g).map((hex) => Number(hex)));
  assert.ok(bytes.equals(reference.html));
  // No string literal at all, so no compiler's literal length limit applies.
  assert.doesNotMatch(body, /"/);
});

test('a changed script changes its digest in the policy and nothing else there', () => {
  const edited = joinPage(copyOfPage((text) => text.replace('// tovmere: independent', '// tovmere:  independent'))).html.toString();
  const sources = (html) => html.toString().match(/script-src ([^;]*);/)[1].split(' ');
  const [before, after] = [sources(reference.html), sources(edited)];
  assert.equal(before[0], after[0]);
  assert.notEqual(before[1], after[1]);
  assert.equal(before[2], after[2]);
});

test('a placeholder without a source file stops the build', () => {
  const dir = copyOfPage((text) => text.replace('</body>', '{{missing.css}}</body>'));
  assert.throws(() => joinPage(dir));
});
