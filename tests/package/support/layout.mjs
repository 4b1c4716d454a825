// What tovmere installs under a prefix, and small readers for what it installs.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const applicationId = process.env.TOVMERE_APPLICATION_ID ?? 'org.tovmere.Tovmere';
export const iconSizes = (process.env.TOVMERE_ICON_SIZES ?? '16,32,48,64,256').split(',').map(Number);
export const version = process.env.TOVMERE_VERSION ?? '0.1.0';
export const sourceFolder = process.env.TOVMERE_SOURCE ?? '.';

// Every file under the prefix, sorted: the program, its desktop entry, its
// icon in each committed size, its AppStream metadata, its manual page, and
// its changelog and copyright.
export function installedFiles() {
  return [
    'bin/tovmere',
    `share/applications/${applicationId}.desktop`,
    'share/doc/tovmere/changelog.gz',
    'share/doc/tovmere/copyright',
    ...iconSizes.map((size) => `share/icons/hicolor/${size}x${size}/apps/${applicationId}.png`),
    'share/man/man1/tovmere.1.gz',
    `share/metainfo/${applicationId}.metainfo.xml`,
  ].sort();
}

// Every file (not folder) below `folder`, relative to it, sorted.
export function filesBelow(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name).slice(folder.length + 1))
    .sort();
}

// The keys of a desktop entry's main group: { Name: 'tovmere', ... }.
export function readDesktopEntry(path) {
  const keys = {};
  let group = null;
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    if (line.startsWith('[')) group = line;
    else if (group === '[Desktop Entry]' && line.includes('=')) {
      const at = line.indexOf('=');
      keys[line.slice(0, at)] = line.slice(at + 1);
    }
  }
  return keys;
}

// The copyright line of the LICENSE file.
export const licenseCopyright = () =>
  readFileSync(join(sourceFolder, 'LICENSE'), 'utf8').split('\n').find((line) => line.startsWith('Copyright'));
