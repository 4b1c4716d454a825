// Shared browser fixture for the page suites: Debian's Chromium through
// playwright-core, one browser per test file, the joined page over file://.
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export const pagePath = process.env.TOVMERE_PAGE ?? join(repo, 'build/linux/page/tovmere.html');
export const pageUrl = pathToFileURL(pagePath).href;
export const pageDir = process.env.TOVMERE_PAGE_DIR ?? join(repo, 'page');

// Where screenshots and other things for a person to look at go.
export function artifactPath(name) {
  const dir = process.env.TOVMERE_ARTIFACTS ?? join(repo, 'build/linux/artifacts');
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}

// `autoplay: false` keeps Chromium's gesture rule, so that only a real click starts audio.
export function launchBrowser({ autoplay = true, args = [] } = {}) {
  return chromium.launch({
    executablePath: process.env.TOVMERE_CHROMIUM ?? '/usr/lib/chromium/chromium',
    headless: true,
    args: [...(autoplay ? ['--autoplay-policy=no-user-gesture-required'] : []), ...args],
  });
}

// A fresh context and page that refuses every request but file: and data:, and
// records what the page asked for and what it logged.
export async function newPage(browser, { contextOptions = {}, initScripts = [], viewport } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 1000, height: 800 }, ...contextOptions });
  const requests = [];
  const consoleErrors = [];
  context.on('request', (request) => requests.push(request.url()));
  await context.route(
    (url) => !['file:', 'data:'].includes(url.protocol),
    (route) => route.abort(),
  );
  for (const script of initScripts) await context.addInitScript(script);
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  return { context, page, requests, consoleErrors };
}

// Loads the joined page (or another file) and waits until its scripts have run.
export async function load(page, url = pageUrl) {
  await page.goto(url, { waitUntil: 'load' });
}
