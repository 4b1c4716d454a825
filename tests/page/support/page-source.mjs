// The joined page as text and bytes, and its inline scripts as the browser sees them.
import { readFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { pagePath } from './browser.mjs';

export const pageBytes = readFileSync(pagePath);
export const pageText = pageBytes.toString('utf8');

// The exact content of each inline script element, in document order.
export function inlineScripts(text = pageText) {
  return [...text.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => ({
    text: match[1],
    start: match.index,
  }));
}

export function sha256Base64(text) {
  return createHash('sha256').update(text, 'utf8').digest('base64');
}

// 1-based line of a character offset, as the browser counts lines.
export function lineOf(text, offset) {
  return text.slice(0, offset).split('\n').length;
}
