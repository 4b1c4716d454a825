// Runs every bench/*.bench.mjs in turn; each prints its own ratios.
import { readdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const benches = readdirSync(here).filter((name) => name.endsWith('.bench.mjs')).sort();
if (benches.length === 0) console.log('no benchmarks yet');
for (const name of benches) {
  console.log(`== ${name}`);
  spawnSync(process.execPath, [join(here, name)], { stdio: 'inherit' });
}
