// The Windows download, made by cpack as the cross build's package step does:
// one zip holding exactly the program and its license, with nothing around
// them.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sourceFolder, version } from './support/layout.mjs';

const cmake = process.env.TOVMERE_CMAKE ?? 'cmake';
const cpack = process.env.TOVMERE_CPACK ?? 'cpack';
const config = process.env.TOVMERE_CPACK_CONFIG ?? 'build/windows/CPackConfig.cmake';
const exe = process.env.TOVMERE_EXE ?? 'build/windows/host/tovmere.exe';

const out = mkdtempSync(join(tmpdir(), 'tovmere-zip-'));
after(() => rmSync(out, { recursive: true, force: true }));
execFileSync(cpack, ['-G', 'ZIP', '--config', config, '-B', out], { stdio: ['ignore', 'ignore', 'inherit'] });
const zipName = `tovmere-${version}-win64.zip`;

test('the package step makes tovmere-<version>-win64.zip', () => {
  assert.deepEqual(readdirSync(out).filter((name) => name.endsWith('.zip')), [zipName]);
});

test('the zip holds exactly tovmere.exe and LICENSE, as built', () => {
  const unpacked = join(out, 'unpacked');
  execFileSync(cmake, ['-E', 'make_directory', unpacked]);
  const listing = execFileSync(cmake, ['-E', 'tar', 'tf', join(out, zipName)], { encoding: 'utf8' });
  assert.deepEqual(listing.trim().split('\n').sort(), ['LICENSE', 'tovmere.exe']);
  execFileSync(cmake, ['-E', 'tar', 'xf', join(out, zipName)], { cwd: unpacked });
  assert.ok(readFileSync(join(unpacked, 'tovmere.exe')).equals(readFileSync(exe)), 'tovmere.exe differs from the built program');
  assert.ok(readFileSync(join(unpacked, 'LICENSE')).equals(readFileSync(join(sourceFolder, 'LICENSE'))));
});
