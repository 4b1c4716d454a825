// The Debian package as dpkg sees it: its control fields, its files with
// their owners and modes, time stamps from the last commit, and no trace of
// the folders it was built in.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, realpathSync, rmSync, statSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { filesBelow, installedFiles, sourceFolder, version } from './support/layout.mjs';

const deb = process.env.TOVMERE_DEB ?? `build/linux/tests/package/deb/tovmere_${version}_amd64.deb`;
const buildFolder = process.env.TOVMERE_BUILD ?? 'build/linux';
const run = (program, args) => execFileSync(program, args, { encoding: 'utf8' });

const root = mkdtempSync(join(tmpdir(), 'tovmere-deb-'));
after(() => rmSync(root, { recursive: true, force: true }));
// -R: the files and the control area (DEBIAN/) with them.
run('dpkg-deb', ['-R', deb, root]);

const field = (name) => run('dpkg-deb', ['--field', deb, name]).trim();

test('the package is named for its name, version and architecture', () => {
  assert.equal(basename(deb), `tovmere_${version}_amd64.deb`);
  assert.equal(field('Package'), 'tovmere');
  assert.equal(field('Version'), version);
  assert.equal(field('Architecture'), 'amd64');
});

test('its section is sound and its maintainer is the project', () => {
  assert.equal(field('Section'), 'sound');
  assert.match(field('Maintainer'), /^tovmere project <[^\s@<>]+@[^\s@<>]+>$/);
  assert.match(field('Description'), /^sound machine\b/);
});

// Installed versions of the named packages, as dpkg knows them.
const installedVersion = (name) => run('dpkg-query', ['--showformat=${Version}', '--show', name]);

test('it depends on WebKitGTK 4.1 and GTK 3, at versions the build machine has', () => {
  const depends = Object.fromEntries(
    field('Depends')
      .split(/,\s*/)
      .map((item) => /^(\S+)(?: \(>= ([^)]+)\))?$/.exec(item))
      .map((match) => [match[1], match[2]]),
  );
  for (const name of ['libwebkit2gtk-4.1-0', 'libgtk-3-0']) {
    assert.ok(depends[name], `Depends has no ${name}: ${field('Depends')}`);
    const installed = installedVersion(name);
    const satisfied = spawnSync('dpkg', ['--compare-versions', installed, 'ge', depends[name]]).status === 0;
    assert.ok(satisfied, `${name} ${installed} is older than the >= ${depends[name]} the package asks for`);
  }
});

test('it holds exactly the installed files under /usr, owned by root, with fixed modes', () => {
  assert.deepEqual(
    filesBelow(root).filter((file) => !file.startsWith('DEBIAN/')),
    installedFiles().map((file) => `usr/${file}`),
  );
  // dpkg-deb -c: "mode owner/group size date time ./path"
  for (const line of run('dpkg-deb', ['--contents', deb]).trim().split('\n')) {
    const [mode, owner, , , , path] = line.split(/\s+/);
    assert.equal(owner, 'root/root', path);
    const expected = path.endsWith('/') ? 'drwxr-xr-x' : path === './usr/bin/tovmere' ? '-rwxr-xr-x' : '-rw-r--r--';
    assert.equal(mode, expected, path);
  }
});

// The time cpack took for the package: SOURCE_DATE_EPOCH, else the last commit's.
function packageTime() {
  if (process.env.SOURCE_DATE_EPOCH) return Number(process.env.SOURCE_DATE_EPOCH);
  const git = spawnSync('git', ['log', '-1', '--format=%ct'], { cwd: sourceFolder, encoding: 'utf8' });
  return git.status === 0 ? Number(git.stdout.trim()) : null;
}

// The members of an ar archive: [{ name, mtime, owner, group, mode }]. Each has a 60-byte header
// (name 16, mtime 12, owner 6, group 6, mode 8, size 10, magic 2), then its
// data, padded to an even length.
function arMembers(bytes) {
  assert.equal(bytes.toString('latin1', 0, 8), '!<arch>\n');
  const members = [];
  for (let at = 8; at < bytes.length; ) {
    const field = (from, length) => bytes.toString('latin1', at + from, at + from + length).trim();
    const size = Number(field(48, 10));
    members.push({ name: field(0, 16), mtime: Number(field(16, 12)), owner: field(28, 6), group: field(34, 6), mode: field(40, 8) });
    at += 60 + size + (size % 2);
  }
  return members;
}

test("its members are root's and rw-r--r--, whatever the umask of the build", () => {
  for (const { name, owner, group, mode } of arMembers(readFileSync(deb))) assert.deepEqual([owner, group, mode], ['0', '0', '100644'], name);
});

test('its time stamps are the time of the last commit', (t) => {
  const time = packageTime();
  if (time === null) return t.skip('not built from a git checkout');
  for (const file of filesBelow(root).filter((f) => !f.startsWith('DEBIAN/')))
    assert.equal(statSync(join(root, file)).mtimeMs / 1000, time, file);
  const members = arMembers(readFileSync(deb));
  assert.deepEqual(members.map((m) => m.name), ['debian-binary', 'control.tar.gz', 'data.tar.xz']);
  for (const member of members) assert.equal(member.mtime, time, member.name);
});

test('no file in the package names the folders it was built in', () => {
  const folders = [sourceFolder, buildFolder].map((folder) => realpathSync(folder));
  for (const file of filesBelow(root)) {
    const text = readFileSync(join(root, file)).toString('latin1');
    for (const folder of folders) assert.ok(!text.includes(folder), `${file} holds ${folder}`);
  }
});

test("Debian's own checks (lintian) find no error and no warning", () => {
  const result = spawnSync('lintian', ['--fail-on', 'error,warning', deb], { encoding: 'utf8' });
  assert.equal(result.error, undefined, 'lintian could not run: install it with ./setup.sh --tests');
  assert.doesNotMatch(result.stdout, /^[EW]: /m);
  assert.equal(result.status, 0, result.stdout + result.stderr);
});

test('its manual page says what tovmere is and that it takes no options', () => {
  const manual = gunzipSync(readFileSync(join(root, 'usr/share/man/man1/tovmere.1.gz'))).toString('utf8');
  assert.match(manual, /^\.TH TOVMERE 1 .*"tovmere ([^"]+)"/m);
  assert.equal(/"tovmere ([^"]+)"/.exec(manual)[1], version);
  assert.match(manual, /^\.SH NAME\ntovmere \\- sound machine\b/m);
  assert.match(manual, /^\.SH OPTIONS\ntovmere takes no options/m);
});

test("its changelog's latest release is the package's version, by its maintainer", () => {
  const changelog = gunzipSync(readFileSync(join(root, 'usr/share/doc/tovmere/changelog.gz'))).toString('utf8');
  assert.match(changelog, new RegExp(`^tovmere \\(${version.replaceAll('.', '\\.')}\\) unstable; urgency=\\w+\n`));
  const signature = /^ -- (.+ <[^>]+>) {2}(.+)$/m.exec(changelog);
  assert.ok(signature, 'the entry is not signed');
  assert.equal(signature[1], field('Maintainer'));
});
