// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Shared by the sound module's tests and benchmark: stages the page's sound
// files with a freshly cut soundfont, serves them from 127.0.0.1 under a
// sub-path, and opens headless Chromium on an empty page there.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { stageAudio } from '../../tools/web/stage-audio.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const kSubPath = '/sub/dir/';
const kChromium = '/usr/bin/chromium';
const kPageName = 'audio-test.html';
const kTypes = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.sf2', 'application/octet-stream'],
  ['.txt', 'text/plain; charset=utf-8'],
  ['.md', 'text/plain; charset=utf-8'],
]);

function serve(folder) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (path === kSubPath + kPageName) {
      response.writeHead(200, { 'content-type': kTypes.get('.html') });
      response.end('<!doctype html><meta charset="utf-8"><title>sound</title>');
      return;
    }
    const relative = normalize(path.slice(kSubPath.length));
    if (!path.startsWith(kSubPath) || relative.startsWith('..')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = readFileSync(join(folder, relative));
      response.writeHead(200, { 'content-type': kTypes.get(extname(relative)) ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Stages, serves and opens the page. Resolves with { page, url, errors,
// soundfontPath, close() }; close() ends the browser and the server and
// removes the staged files.
export async function openSoundPage() {
  const folder = mkdtempSync(join(tmpdir(), 'onkai-audio-'));
  stageAudio(folder);
  execFileSync(process.execPath, [join(root, 'tools', 'web', 'cut-soundfont.mjs'), join(folder, 'onkai.sf2'), '--no-check'],
    { stdio: 'ignore' });
  const server = await serve(folder);
  const url = `http://127.0.0.1:${server.address().port}${kSubPath}${kPageName}`;
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: false,
    args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return {
    page,
    url,
    errors,
    soundfontPath: join(folder, 'onkai.sf2'),
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// Float32Array from the base64 of its bytes (as the page returns renders).
export function floatsFromBase64(text) {
  const bytes = Buffer.from(text, 'base64');
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

// Defined in the page: renders events offline through the page's sound
// module (loaded by its relative URL) and returns the channels' sum as
// base64 with the render's sample rate.
export const kRenderInPage = async (events, options) => {
  const { createSound } = await import('./audio/sound.js');
  const sound = createSound();
  const { left, right, sampleRate } = await sound.renderOffline(events, options);
  const sum = new Float32Array(left.length);
  for (let i = 0; i < sum.length; ++i) sum[i] = left[i] + right[i];
  let text = '';
  const bytes = new Uint8Array(sum.buffer);
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { samples: btoa(text), sampleRate, frames: left.length };
};
