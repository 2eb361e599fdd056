// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The browser tests' shared rig: the built site (build/web, from
// tools/build-web.sh) served by tools/web/serve.mjs from 127.0.0.1 under a
// sub-path, and Debian's Chromium, headless, driven by puppeteer-core, with
// audio allowed to start without a gesture, in a world of the tests' own.

import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

import {startServer} from '../../tools/web/serve.mjs';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const site = join(root, 'build', 'web');
export const kPrefix = '/school/onkai/';
const kChromium = '/usr/bin/chromium';
// A page of no content of its own beside the site's files, from which a test
// loads the site's modules by their relative URLs.
export const kBlankPage = 'blank-test.html';

// Variables that would lead a browser or program to the caller's display,
// sound server or session.
const kCallersWorld = [
    'DISPLAY', 'WAYLAND_DISPLAY', 'XAUTHORITY', 'SESSION_MANAGER', 'PULSE_SERVER', 'PULSE_SINK', 'PULSE_CLIENTCONFIG',
    'PULSE_RUNTIME_PATH', 'PULSE_STATE_PATH', 'PULSE_COOKIE', 'PIPEWIRE_REMOTE', 'PIPEWIRE_RUNTIME_DIR',
    'AT_SPI_BUS_ADDRESS'
];
let privateWorld = null;

// The environment for what a test starts (the browser, the desktop program):
// a home, runtime folder, settings, state and caches of this test process's
// own, removed when it exits, and no session bus, so that nothing the user
// runs (their sound server, their settings) is reached or changed.
export function privateEnv(extra = {}) {
    if (!privateWorld) {
        // Kept short: sockets are made in the runtime folder.
        const base = tmpdir().length < 40 ? tmpdir() : '/tmp';
        const world = mkdtempSync(join(base, 'onkai-web-'));
        const folders = {};
        for (const [variable, sub] of [
                 ['HOME', 'home'], ['XDG_RUNTIME_DIR', 'runtime'], ['XDG_CONFIG_HOME', 'config'],
                 ['XDG_STATE_HOME', 'state'], ['XDG_CACHE_HOME', 'cache'], ['XDG_DATA_HOME', 'data']]) {
            folders[variable] = join(world, sub);
            mkdirSync(folders[variable], {mode: 0o700});
        }
        process.on('exit', () => rmSync(world, {recursive: true, force: true}));
        const env = {...process.env, ...folders, DBUS_SESSION_BUS_ADDRESS: 'disabled:'};
        for (const variable of kCallersWorld)
            delete env[variable];
        privateWorld = env;
    }
    return {...privateWorld, ...extra};
}

export function launchBrowser(extraArgs = []) {
    return puppeteer.launch({
        executablePath: kChromium,
        env: privateEnv(),
        headless: false,
        args: [
            '--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--hide-scrollbars',
            ...extraArgs
        ],
    });
}

// Serves the site and launches the browser. Resolves with { browser, server,
// address (origin), url (the site's address under the prefix), soundfontPath,
// close() }.
export async function openRig() {
    if (!existsSync(join(site, 'index.html')) || !existsSync(join(site, 'core', 'onkai-core.wasm')))
        throw new Error('build the site first: tools/build-web.sh');
    const pages = new Map([[
        kBlankPage, {type: 'text/html; charset=utf-8', body: '<!doctype html><meta charset="utf-8"><title>test</title>'}
    ]]);
    const {server, address} = await startServer({port: 0, dir: site, prefix: kPrefix, pages});
    const browser = await launchBrowser();
    return {
        browser,
        server,
        address,
        url: `${address}${kPrefix}`,
        soundfontPath: join(site, 'onkai.sf2'),
        async close() {
            await browser.close();
            await new Promise((resolve) => server.close(resolve));
        },
    };
}

// A new tab on `url`; script errors, failed requests and error responses are
// collected in page.failures.
export async function openTab(browser, url, viewport = null) {
    const page = await browser.newPage();
    page.failures = [];
    page.on('requestfailed', (r) => page.failures.push(r.url()));
    page.on('response', (r) => {
        if (r.status() >= 400)
            page.failures.push(`${r.status()} ${r.url()}`);
    });
    page.on('pageerror', (e) => page.failures.push(e.message));
    if (viewport)
        await page.setViewport(viewport);
    await page.goto(url);
    return page;
}

// Counts the body bytes `server` sends from now on; read `.bytes`. `reset()`
// starts again from 0.
export function countServedBytes(server) {
    const counter = {bytes: 0, reset() { this.bytes = 0; }};
    server.on('request', (request, response) => {
        const {write, end} = response;
        const count = (chunk) => {
            if (chunk && typeof chunk !== 'function')
                counter.bytes += Buffer.byteLength(chunk);
        };
        response.write = function(chunk, ...rest) {
            count(chunk);
            return write.call(this, chunk, ...rest);
        };
        response.end = function(chunk, ...rest) {
            count(chunk);
            return end.call(this, chunk, ...rest);
        };
    });
    return counter;
}

// Polls `check` (in node) every 10 ms until it returns a truthy value, which
// it resolves with; rejects with `what` after `timeoutMs`.
export async function poll(check, what, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await check();
        if (value)
            return value;
        if (Date.now() > deadline)
            throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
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
    const {createSound} = await import('./audio/sound.js');
    const sound = createSound();
    const {left, right, sampleRate} = await sound.renderOffline(events, options);
    const sum = new Float32Array(left.length);
    for (let i = 0; i < sum.length; ++i)
        sum[i] = left[i] + right[i];
    let text = '';
    const bytes = new Uint8Array(sum.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {samples: btoa(text), sampleRate, frames: left.length};
};

// The sound tests' page: a blank page under the prefix in a browser of its
// own. Resolves with { page, url, errors, soundfontPath, close() }.
export async function openSoundPage() {
    const rig = await openRig();
    const page = await rig.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`${rig.url}${kBlankPage}`);
    return {page, url: page.url(), errors, soundfontPath: rig.soundfontPath, close: () => rig.close()};
}

// A PulseAudio server with one null sink, in a folder of its own; resolves
// with { address, stop() }.
export async function startPulse() {
    const world = mkdtempSync('/tmp/onkai-pulse-');
    for (const sub of ['home', 'runtime'])
        mkdirSync(join(world, sub), {mode: 0o700});
    const socket = join(world, 'pulse.sock');
    const server = spawn(
        'pulseaudio',
        [
            '-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
            '--load=module-null-sink sink_name=bench',
            `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`
        ],
        {env: privateEnv({HOME: join(world, 'home'), XDG_RUNTIME_DIR: join(world, 'runtime')}), stdio: 'ignore'});
    const deadline = Date.now() + 10000;
    while (!existsSync(socket)) {
        if (Date.now() > deadline)
            throw new Error('pulseaudio did not start');
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    return {
        address: `unix:${socket}`,
        stop() {
            server.kill();
            rmSync(world, {recursive: true, force: true});
        },
    };
}

// The CPU time (user and system clock ticks; with `{ ns: true }` the
// scheduler's nanoseconds on a CPU, summed over every thread, which is finer
// than the 10 ms tick) so far of the processes under the browser's process
// whose command line marks them `type`.
// The nanoseconds on a CPU of every thread of process `pid` so far (the
// first field of each thread's schedstat); threads that ended are left out.
function threadsNs(pid) {
    let total = 0;
    for (const task of readdirSync(`/proc/${pid}/task`)) {
        try {
            total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
        } catch {
            // The thread ended meanwhile.
        }
    }
    return total;
}

export function cpuTicks(browser, type, {ns = false} = {}) {
    const root = browser.process().pid;
    const parents = new Map();
    const ticks = new Map();
    for (const name of readdirSync('/proc')) {
        if (!/^\d+$/.test(name))
            continue;
        try {
            const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
            // After the command's name: state, ppid, ..., utime (14th field), stime.
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parents.set(Number(name), Number(fields[1]));
            if (readFileSync(`/proc/${name}/cmdline`, 'utf8').includes(`--type=${type}`))
                ticks.set(Number(name), ns ? threadsNs(name) : Number(fields[11]) + Number(fields[12]));
        } catch {
            // The process ended meanwhile.
        }
    }
    let total = 0;
    for (const [pid, t] of ticks) {
        for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
            if (p === root) {
                total += t;
                break;
            }
        }
    }
    return total;
}
