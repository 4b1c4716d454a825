// Authenticode signatures of Windows programs, read with osslsigncode.
import { spawnSync } from 'node:child_process';

// What `osslsigncode verify` says of the file, checked against the
// certificate as the only one trusted: { verified, output }.
export function verifySignature(file, certificate) {
  const run = spawnSync('osslsigncode', ['verify', '-CAfile', certificate, '-in', file], { encoding: 'utf8' });
  if (run.error) throw run.error;
  const output = `${run.stdout}${run.stderr}`;
  return { verified: run.status === 0 && /^Signature verification: ok$/m.test(output), output };
}
