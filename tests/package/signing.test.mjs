// The Windows packages signed with a publisher's key, made once by
// signing-make.sh with a throwaway key: the programs in them carry an
// Authenticode signature (SHA-256, described as "tovmere") that verifies
// against the publisher's certificate and breaks with any byte changed; a key
// that cannot sign stops cpack with a clear error and leaves no package; the
// password shows nowhere.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { verifySignature } from './support/authenticode.mjs';
import { filesBelow, version } from './support/layout.mjs';

const signed = process.env.TOVMERE_SIGNED;
const key = join(signed, 'key');
const certificate = join(key, 'certificate.pem');
const password = readFileSync(join(key, 'password'), 'utf8').split('\n')[0];
const packages = join(signed, 'packages');
const setup = join(packages, `tovmere-${version}-setup.exe`);
const zipName = `tovmere-${version}-win64.zip`;
const programInZip = join(signed, 'unpacked', 'tovmere.exe');
const programInSetup = join(packages, '_CPack_Packages', 'win64', 'NSIS', `tovmere-${version}-setup`, 'tovmere.exe');

const work = mkdtempSync(join(tmpdir(), 'tovmere-signing-'));
after(() => rmSync(work, { recursive: true, force: true }));

test('the setup and tovmere.exe, in the zip and in the setup, verify against the publisher\'s certificate, with SHA-256, as "tovmere"', () => {
  assert.ok(existsSync(join(packages, zipName)), 'no zip was made');
  for (const file of [setup, programInZip, programInSetup]) {
    const { verified, output } = verifySignature(file, certificate);
    assert.ok(verified, `${file} does not verify:\n${output}`);
    assert.match(output, /^Message digest algorithm\s*:\s*SHA256\s*$/m, file);
    assert.match(output, /^\s*Text description\s*:\s*tovmere\s*$/m, file);
    assert.match(output, /Subject\s*:.*CN\s*=\s*tovmere test publisher/, file);
  }
});

// A PE file's checksum and its certificate table's entry, which signing
// changes besides appending the signature: { at, length } of each.
function signingFields(bytes) {
  const optionalHeader = bytes.readUInt32LE(0x3c) + 24;
  assert.equal(bytes.readUInt16LE(optionalHeader), 0x20b, 'not a 64-bit program');
  return [{ at: optionalHeader + 64, length: 4 }, { at: optionalHeader + 112 + 4 * 8, length: 8 }];
}

test('the signed tovmere.exe is the built program with only its signature added', () => {
  const built = readFileSync(process.env.TOVMERE_EXE);
  for (const file of [programInZip, programInSetup]) {
    const program = readFileSync(file);
    assert.ok(program.length > built.length, `${file} is not longer than the built program`);
    const before = Buffer.from(built);
    const after = Buffer.from(program.subarray(0, built.length));
    for (const { at, length } of signingFields(built)) {
      before.fill(0, at, at + length);
      after.fill(0, at, at + length);
    }
    assert.ok(before.equals(after), `${file} differs from the built program in more than its signature`);
  }
});

test('one byte changed in a signed file fails verification', () => {
  const setupSize = readFileSync(setup).length;
  const cases = [
    { what: "tovmere.exe's code", file: programInZip, at: 0x1000 },
    { what: "the setup's own code", file: setup, at: 0x1000 },
    { what: 'the files the setup carries', file: setup, at: Math.floor(setupSize / 2) },
  ];
  for (const { what, file, at } of cases) {
    const changed = join(work, 'changed.exe');
    const bytes = readFileSync(file);
    bytes[at] ^= 0x01;
    writeFileSync(changed, bytes);
    const { verified, output } = verifySignature(changed, certificate);
    assert.ok(!verified, `${what}: a changed byte at ${at} still verifies`);
    assert.match(output, /MISMATCH/, `${what}: verification failed for another reason:\n${output}`);
  }
});

// Runs cpack for both Windows packages with the given signing variables
// only; a stale unsigned package lies in the output folder beforehand.
function packageWith(name, signing) {
  const out = join(work, 'runs', name);
  mkdirSync(out, { recursive: true });
  for (const stale of [zipName, `tovmere-${version}-setup.exe`]) writeFileSync(join(out, stale), 'an older package');
  const env = Object.fromEntries(Object.entries(process.env).filter(([variable]) => !variable.startsWith('TOVMERE_SIGN_')));
  const run = spawnSync(process.env.TOVMERE_CPACK, ['-G', 'ZIP;NSIS', '--config', process.env.TOVMERE_CPACK_CONFIG, '-B', out],
    { encoding: 'utf8', env: { ...env, ...signing }, timeout: 240_000 });
  return { out, status: run.status, output: `${run.stdout}${run.stderr}` };
}

test('a key that cannot sign stops packaging with the reason, and no package is left', { concurrency: false }, async (t) => {
  const wrongPassword = join(work, 'wrong-password');
  writeFileSync(wrongPassword, 'not-the-password\n');
  const unreadableKey = join(work, 'unreadable.p12');
  copyFileSync(join(key, 'publisher.p12'), unreadableKey);
  chmodSync(unreadableKey, 0);
  const publisher = { TOVMERE_SIGN_PKCS12: join(key, 'publisher.p12'), TOVMERE_SIGN_PASSWORD_FILE: join(key, 'password') };
  const cases = [
    { name: 'missing key', signing: { ...publisher, TOVMERE_SIGN_PKCS12: join(key, 'missing.p12') },
      error: /the key file \S*missing\.p12 \(TOVMERE_SIGN_PKCS12\) does not exist/ },
    { name: 'unreadable key', signing: { ...publisher, TOVMERE_SIGN_PKCS12: unreadableKey },
      error: /the key file \S*unreadable\.p12 \(TOVMERE_SIGN_PKCS12\) cannot be read/,
      skip: process.getuid?.() === 0 && 'root reads any file' },
    { name: 'not a PKCS#12 file', signing: { ...publisher, TOVMERE_SIGN_PKCS12: certificate },
      error: /does not open with the password in \S*password \(TOVMERE_SIGN_PASSWORD_FILE\): wrong password, or not a PKCS#12 file/ },
    { name: 'wrong password', signing: { ...publisher, TOVMERE_SIGN_PASSWORD_FILE: wrongPassword },
      error: /the key file \S*publisher\.p12 \(TOVMERE_SIGN_PKCS12\) does not open with the password in \S*wrong-password/ },
    { name: 'no password for a key that has one', signing: { TOVMERE_SIGN_PKCS12: publisher.TOVMERE_SIGN_PKCS12 },
      error: /does not open without a password: set TOVMERE_SIGN_PASSWORD_FILE/ },
    { name: 'missing password file', signing: { ...publisher, TOVMERE_SIGN_PASSWORD_FILE: join(key, 'missing-password') },
      error: /the password file \S*missing-password \(TOVMERE_SIGN_PASSWORD_FILE\) cannot be read/ },
    { name: 'certificate for web servers', signing: { ...publisher, TOVMERE_SIGN_PKCS12: join(key, 'web-server.p12') },
      error: /\(TOVMERE_SIGN_PKCS12, .*tovmere test publisher.*\) is not meant for code signing: its extended key usage does not include Code Signing/ },
    // The key is good; signing itself fails, after the program was staged.
    { name: 'time-stamping service unreachable', signing: { ...publisher, TOVMERE_SIGN_TIMESTAMP_URL: 'http://127.0.0.1:9/' },
      error: /could not sign \S*tovmere\.exe \(with a time stamp from http:\/\/127\.0\.0\.1:9\/\)/ },
  ];
  for (const { name, signing, error, skip } of cases) {
    await t.test(name, { skip }, () => {
      const { out, status, output } = packageWith(name.replaceAll(' ', '-'), signing);
      assert.notEqual(status, 0, `cpack succeeded:\n${output}`);
      assert.match(output, error);
      assert.deepEqual(readdirSync(out).filter((file) => /\.(exe|zip)$/.test(file)), [], 'packages left');
      assert.deepEqual(filesBelow(out).filter((file) => file.endsWith('.exe')), [], 'unsigned programs left');
      assert.ok(!output.includes(password), 'the password was printed');
    });
  }
});

test('the password shows in no output, log or script of the signed packaging, nor in the build\'s cache', () => {
  const logs = [join(signed, 'cpack.log'), join(process.env.TOVMERE_BUILD, 'CMakeCache.txt'),
    ...filesBelow(packages).map((file) => join(packages, file))];
  assert.ok(logs.some((file) => file.endsWith('project.nsi')), "the setup's script is not among them");
  for (const file of logs) {
    assert.ok(!readFileSync(file, 'latin1').includes(password), `the password is in ${file}`);
  }
});
