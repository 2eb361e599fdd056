// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The browser engines the web edition is tested in, behind one small page
// API, so that one test runs in each:
//   chromium  Debian's Chromium, headless, through puppeteer-core (as rig.mjs)
//   firefox   Debian's Firefox ESR, headless, through puppeteer-core over
//             WebDriver BiDi
//   webkit    Debian's WebKitGTK MiniBrowser through WebKitWebDriver, driven
//             over HTTP by the small client below, on an X server of its own
//             (Xvfb on a free display, stopped with it)
// Firefox and WebKit play into a PulseAudio server of their own with a null
// sink: Firefox has no silent output to fall back on (without a server its
// AudioContext never leaves 'suspended'), and WebKit's GStreamer is given the
// same. Everything they start runs in privateEnv()'s world (GStreamer's
// plugin registry too) and is ended by close().
//
// Every step is bounded: a browser that stops answering fails the step that
// waited on it, with the step named, within kStepMs (or the step's own
// timeout), and close() ends what is left by its process ids. Use a fresh
// engine (launchEngine) per test file, and a fresh one after a step timed
// out. serveSite() serves the site with a collector of script errors and a
// heartbeat put into its index page, so that a test can tell a page whose
// thread stopped from a driver that did.
//
//   const site = await serveSite();
//   const engine = await launchEngine('webkit');
//   const page = await engine.open(site.freshUrl(), {width: 820, height: 1180});
//   await page.evaluate((a, b) => a + b, 1, 2);   // 3, in the page
//   await page.evaluate(measureTargets);           // any self-contained function
//   await page.evaluateWithin(5000, fn, ...args);  // the same, in 5 s at most
//   await page.clickAt(x, y);  await page.click('button[data-name="..."]');
//   const png = await page.screenshot();            // PNG Buffer of the viewport
//   await page.errors();                            // script errors so far
//   await page.close();  await engine.close();  await site.close();
// evaluate() takes a self-contained function (its source is sent, not its
// closure) and JSON-like arguments, and resolves with its (awaited) result.
// Clicks are the driver's own mouse input (pointer and mouse events, then
// click, as a user's). WebKitGTK emulates no touch (maxTouchPoints is 0), so
// a tap there can only be a mouse's click.

import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {request} from 'node:http';
import {createServer} from 'node:net';
import {join} from 'node:path';
import puppeteer from 'puppeteer-core';

import {startServer} from '../../tools/web/serve.mjs';

import {kPrefix, launchBrowser, privateEnv, site} from './rig.mjs';

export const kEngines = ['chromium', 'firefox', 'webkit'];
const kChromium = '/usr/bin/chromium';
const kFirefox = '/usr/bin/firefox-esr';
const kWebKitDriver = '/usr/bin/WebKitWebDriver';
const kMiniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const kStepMs = 30000;   // the longest any one step of a driver may take
const kStartMs = 60000;  // a browser's start: the first one in a new home scans GStreamer's plugins
const kCloseMs = 10000;  // a browser's orderly close; after it, its processes are killed
const kPollMs = 50;
const kPollStepMs = 10000;  // one poll of waitInPage
const kFitRounds = 5;       // tries at a WebKit window whose viewport has the size asked for
const kFitSettleMs = 100;   // for the window's new size to reach its viewport
// The X server's screen: room for the largest window the tests ask for with
// the browser's own frame around it.
const kScreen = '2048x2048x24';

// With ONKAI_ENGINES_TRACE set, every step is written to stderr as it
// begins and ends, to find the one a hang is in.
const kTrace = Boolean(process.env.ONKAI_ENGINES_TRACE);

// Resolves or rejects as `promise` does, or rejects naming `what` after `ms`.
export function withTimeout(promise, ms, what) {
    if (kTrace) {
        const started = Date.now();
        process.stderr.write(`engines: ${what}\n`);
        promise.then(() => process.stderr.write(`engines: ${what}: done in ${Date.now() - started} ms\n`), () => {});
    }
    let timer;
    const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Whether `engine`'s programs are installed; a reason to skip when not.
export function missingEngine(engine) {
    const needs = {chromium: [kChromium], firefox: [kFirefox], webkit: [kWebKitDriver, kMiniBrowser, '/usr/bin/Xvfb']};
    const absent = (needs[engine] ?? []).filter((path) => !existsSync(path));
    return absent.length > 0 ? `${engine} is not installed (${absent.join(', ')}): tools/install-deps.sh` : false;
}

// The page the site's pages ask for every kHeartbeatMs while their thread
// runs (serveSite notes when each sub-path's last asked).
const kHeartbeat = 'onkai-test-heartbeat';
const kHeartbeatMs = 250;
// A page whose heartbeat is older than this has stopped.
const kStoppedMs = 2000;

// Runs before the page's own scripts (the first script of its head) and
// keeps what went wrong in window.onkaiTestErrors: uncaught errors, rejections
// no one handled, files that did not load, and console.error's messages; and
// sends the heartbeat.
const kErrorCollector = `<script>
(() => {
  setInterval(() => fetch('${kHeartbeat}', { cache: 'no-store' }).catch(() => {}), ${kHeartbeatMs});
  const errors = window.onkaiTestErrors = [];
  addEventListener('error', (event) => {
    if (event.target && event.target !== window)
      errors.push('did not load: ' + (event.target.src || event.target.href || event.target.tagName));
    else
      errors.push('error: ' + event.message + ' (' + event.filename + ':' + event.lineno + ')');
  }, true);
  addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    errors.push('unhandled rejection: ' + String(reason) + (reason && reason.stack ? '\\n' + reason.stack : ''));
  });
  const consoleError = console.error;
  console.error = function (...args) {
    errors.push('console.error: ' + args.map(String).join(' '));
    return consoleError.apply(this, args);
  };
})();
</script>`;

// The site served for the engines' tests: its own files under kPrefix and
// under as many sibling sub-paths (kPrefix without its slash, then -2, -3,
// ...), but for its index page at each sub-path itself, which has the error
// collector put first into its head. Each page a test opens through
// `freshUrl()` is a first visit under a sub-path of its own: no service
// worker of an earlier page answers it (with the index page as built, which
// has no collector: a page loaded again under the same sub-path may be that
// one, and its errors() then says so). The sub-paths share one origin, so
// what a page keeps in localStorage the next one finds. Requests answered
// 400 or above are kept in
// `failedRequests`. pageStopped(url) says whether the page last opened at
// `url` has stopped sending its heartbeat (its thread no longer runs), as
// against a browser's driver that stopped answering. `dir` serves another
// build of the site than build/web. Resolves with
// { server, address, freshUrl(), failedRequests, pageStopped(url), close() }.
export async function serveSite({scopes = 32, dir = site} = {}) {
    const index = join(dir, 'index.html');
    if (!existsSync(index) || !existsSync(join(dir, 'core', 'onkai-core.wasm')))
        throw new Error('build the site first: tools/build-web.sh');
    const html = readFileSync(index, 'utf8');
    if (!html.includes('<head>'))
        throw new Error('index.html has no <head> to put the error collector in');
    const pages = new Map([
        ['', {type: 'text/html; charset=utf-8', body: html.replace('<head>', `<head>\n${kErrorCollector}`)}],
        [kHeartbeat, {type: 'text/plain; charset=utf-8', body: ''}]
    ]);
    const prefixes = [kPrefix];
    for (let n = 2; n <= scopes; ++n)
        prefixes.push(`${kPrefix.slice(0, -1)}-${n}/`);
    const mounts = new Map(prefixes.slice(1).map((prefix) => [prefix, dir]));
    const {server, address} = await startServer({port: 0, dir, prefix: kPrefix, pages, mounts});
    const failedRequests = [];
    const heartbeats = new Map();  // sub-path -> Date.now() of its last heartbeat
    server.on('request', (req, response) => {
        const path = new URL(req.url, address).pathname;
        if (path.endsWith(`/${kHeartbeat}`))
            heartbeats.set(path.slice(0, -kHeartbeat.length), Date.now());
        response.on('finish', () => {
            if (response.statusCode >= 400)
                failedRequests.push(`${response.statusCode} ${req.url}`);
        });
    });
    let used = 0;
    return {
        server,
        address,
        freshUrl() {
            if (used === prefixes.length)
                throw new Error(`all ${prefixes.length} sub-paths used: serveSite({scopes})`);
            return `${address}${prefixes[used++]}`;
        },
        failedRequests,
        pageStopped(url) {
            const last = heartbeats.get(new URL(url).pathname);
            return last !== undefined && Date.now() - last > kStoppedMs;
        },
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

// A process of ours, in a process group of its own so that what it starts
// (a driver's browser and that browser's helpers) is ended with it.
function startGroup(program, args, options) {
    const child = spawn(program, args, {...options, detached: true});
    child.on('error', () => {});
    return {
        child,
        stop() {
            if (child.exitCode !== null || child.signalCode !== null)
                return Promise.resolve();
            const exited = new Promise((resolve) => child.once('exit', resolve));
            try {
                process.kill(-child.pid, 'SIGTERM');
            } catch {
                return Promise.resolve();
            }
            return withTimeout(exited, kCloseMs, `${program} to end`).catch(() => {
                try {
                    process.kill(-child.pid, 'SIGKILL');
                } catch {
                    // Gone by now.
                }
            });
        },
    };
}

// A PulseAudio server with one null sink, in a folder of its own; resolves
// with { address, startedMs (Date.now() once it answers), stop() }. The sink
// runs at `rate` Hz, by default PulseAudio's own (44100). A new stream on the
// null sink may wait for the sink's next 2 s block, counted from the
// server's start, before its first frames are taken.
async function startPulse({rate = null} = {}) {
    const world = mkdtempSync('/tmp/onkai-pulse-');
    for (const sub of ['home', 'runtime'])
        mkdirSync(join(world, sub), {mode: 0o700});
    const socket = join(world, 'pulse.sock');
    const server = startGroup(
        'pulseaudio',
        [
            '-n', '--daemonize=no', '--exit-idle-time=-1', '--log-target=stderr',
            `--load=module-null-sink sink_name=onkai_test${rate ? ` rate=${rate}` : ''}`,
            `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`
        ],
        {env: privateEnv({HOME: join(world, 'home'), XDG_RUNTIME_DIR: join(world, 'runtime')}), stdio: 'ignore'});
    const deadline = Date.now() + kStepMs;
    while (!existsSync(socket)) {
        if (server.child.exitCode !== null || Date.now() > deadline) {
            await server.stop();
            rmSync(world, {recursive: true, force: true});
            throw new Error('pulseaudio did not start');
        }
        await sleep(20);
    }
    return {
        address: `unix:${socket}`,
        startedMs: Date.now(),
        async stop() {
            await server.stop();
            rmSync(world, {recursive: true, force: true});
        },
    };
}

// An X server on a display no one uses (Xvfb picks it and tells us).
async function startXvfb() {
    const server = startGroup(
        'Xvfb', ['-displayfd', '3', '-screen', '0', kScreen, '-nolisten', 'tcp'],
        {env: privateEnv(), stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    const display =
        await withTimeout(
            new Promise((resolve, reject) => {
                let text = '';
                server.child.stdio[3].on('data', (chunk) => {
                    text += chunk;
                    if (text.includes('\n'))
                        resolve(`:${text.trim()}`);
                });
                server.child.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it took a display`)));
            }),
            kStepMs, 'Xvfb to take a display')
            .catch(async (error) => {
                await server.stop();
                throw error;
            });
    return {display, stop: () => server.stop()};
}

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const {port} = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// ---- Chromium and Firefox: puppeteer-core ----

function puppeteerPage(engine, page) {
    const driverErrors = [];
    page.on('pageerror', (error) => driverErrors.push(`error: ${error.message ?? error}`));
    page.on('console', (message) => {
        if (message.type() === 'error')
            driverErrors.push(`console: ${message.text()}`);
    });
    const step = (promise, what, ms = kStepMs) => withTimeout(promise, ms, `${engine}: ${what}`);
    return {
        engine,
        async goto(url, {width, height}) {
            await step(page.setViewport({width, height, deviceScaleFactor: 1}), 'set the viewport');
            await step(page.goto(url), `open ${url}`);
        },
        evaluate: (fn, ...args) => step(page.evaluate(fn, ...args), `evaluate ${fn.name || 'a function'}`),
        evaluateWithin: (ms, fn, ...args) =>
            step(page.evaluate(fn, ...args), `evaluate ${fn.name || 'a function'}`, ms),
        click: (selector) => step(page.click(selector), `click ${selector}`),
        clickAt: (x, y) => step(page.mouse.click(x, y), `click at ${x}, ${y}`),
        screenshot: async () => Buffer.from(await step(page.screenshot(), 'screenshot')),
        async errors() {
            const collected = await this.evaluate(() => window.onkaiTestErrors ?? ['no error collector in the page']);
            return [...collected, ...driverErrors];
        },
        close: () => step(page.close(), 'close the page'),
    };
}

async function launchPuppeteer(engine, {chromiumPulse = false, sinkRate = null} = {}) {
    let pulse = null;
    let browser;
    if (engine === 'chromium' && chromiumPulse) {
        pulse = await startPulse({rate: sinkRate});
        browser = await withTimeout(
                      puppeteer.launch({
                          executablePath: kChromium,
                          env: privateEnv({PULSE_SERVER: pulse.address}),
                          headless: false,
                          args: [
                              '--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required',
                              '--hide-scrollbars'
                          ],
                          protocolTimeout: kStepMs,
                      }),
                      kStartMs, 'chromium: start')
                      .catch(async (error) => {
                          await pulse.stop();
                          throw error;
                      });
    } else if (engine === 'chromium') {
        browser = await withTimeout(launchBrowser(), kStartMs, 'chromium: start');
    } else {
        pulse = await startPulse({rate: sinkRate});
        browser = await withTimeout(
                      puppeteer.launch({
                          browser: 'firefox',
                          executablePath: kFirefox,
                          headless: true,
                          env: privateEnv({PULSE_SERVER: pulse.address}),
                          // As the Chromium the tests use: sound may start without a gesture.
                          extraPrefsFirefox: {'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false},
                          protocolTimeout: kStepMs,
                      }),
                      kStartMs, 'firefox: start')
                      .catch(async (error) => {
                          await pulse.stop();
                          throw error;
                      });
    }
    return {
        name: engine,
        soundServerStartedMs: pulse ? pulse.startedMs : null,
        async open(url, viewport) {
            const page = puppeteerPage(engine, await withTimeout(browser.newPage(), kStepMs, `${engine}: a new page`));
            await page.goto(url, viewport);
            return page;
        },
        async close() {
            const child = browser.process();
            await withTimeout(browser.close(), kCloseMs, `${engine}: close`).catch(() => {
                if (child && child.exitCode === null)
                    child.kill('SIGKILL');
            });
            await pulse?.stop();
        },
    };
}

// ---- WebKit: WebKitWebDriver over HTTP ----

// One WebDriver command; resolves with the answer's value, rejects with the
// driver's error and message.
function command(port, method, path, body, ms = kStepMs) {
    const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    let timer;
    const answer = new Promise((resolve, reject) => {
        const req = request(
            {
                host: '127.0.0.1',
                port,
                method,
                path,
                headers: payload ? {'Content-Type': 'application/json', 'Content-Length': payload.length} : {}
            },
            (response) => {
                const chunks = [];
                response.on('data', (chunk) => chunks.push(chunk));
                response.on('end', () => {
                    let parsed;
                    try {
                        parsed = JSON.parse(Buffer.concat(chunks).toString('utf8'));
                    } catch {
                        reject(new Error(`${method} ${path}: ${response.statusCode}, not JSON`));
                        return;
                    }
                    if (response.statusCode >= 400) {
                        const {error, message} = parsed.value ?? {};
                        reject(new Error(`${method} ${path}: ${error}: ${message}`));
                    } else {
                        resolve(parsed.value);
                    }
                });
            });
        req.on('error', reject);
        req.end(payload);
        // A driver that does not answer in time: the request is given up, its
        // socket closed, and the step fails with its name.
        timer = setTimeout(() => req.destroy(new Error(`timed out after ${ms} ms: webkit: ${method} ${path}`)), ms);
    });
    return answer.finally(() => clearTimeout(timer));
}

// The name under which WebDriver hands out an element reference.
const kElement = 'element-6066-11e4-a52e-4f735466cecf';

async function launchWebKit({sinkRate = null} = {}) {
    const pulse = await startPulse({rate: sinkRate});
    const started = [pulse];
    const stopAll = async () => {
        for (const part of started.reverse())
            await part.stop();
    };
    try {
        const x = await startXvfb();
        started.push(x);
        const port = await freePort();
        const env = privateEnv({DISPLAY: x.display, PULSE_SERVER: pulse.address});
        env.GST_REGISTRY = join(env.XDG_CACHE_HOME, 'gstreamer-registry.bin');
        const driver = startGroup(kWebKitDriver, [`--port=${port}`], {env, stdio: 'ignore'});
        started.push(driver);
        const deadline = Date.now() + kStepMs;
        for (;;) {
            const ready = await command(port, 'GET', '/status', undefined, 1000).then((v) => v?.ready, () => false);
            if (ready)
                break;
            if (driver.child.exitCode !== null || Date.now() > deadline)
                throw new Error('webkit: the driver did not start');
            await sleep(kPollMs);
        }
        const session = await command(
            port, 'POST', '/session', {
                capabilities:
                    {alwaysMatch: {'webkitgtk:browserOptions': {binary: kMiniBrowser, args: ['--automation']}}},
            },
            kStartMs);
        const base = `/session/${session.sessionId}`;
        started.push({stop: () => command(port, 'DELETE', base, undefined, kCloseMs).catch(() => {})});
        return {...webKitEngine(port, base, stopAll), soundServerStartedMs: pulse.startedMs};
    } catch (error) {
        await stopAll();
        throw error;
    }
}

function webKitEngine(port, base, stopAll) {
    const call = (method, path, body, ms) => command(port, method, `${base}${path}`, body, ms);
    // The session has one window: a page is that window on one address.
    let current = null;
    // The driver awaits a promise the script returns. A thrown error comes
    // back as the driver's "javascript error" with its message.
    const evaluateWithin = (ms, fn, ...args) =>
        call('POST', '/execute/sync', {script: `return (${fn.toString()}).apply(null, arguments);`, args}, ms);
    const evaluate = (fn, ...args) => evaluateWithin(kStepMs, fn, ...args);
    const page = {
        engine: 'webkit',
        evaluate,
        evaluateWithin,
        async click(selector) {
            const found = await call('POST', '/element', {using: 'css selector', value: selector});
            await call('POST', `/element/${found[kElement]}/click`, {});
        },
        async clickAt(x, y) {
            const actions = [
                {type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0},
                {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}
            ];
            await call(
                'POST', '/actions',
                {actions: [{type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions}]});
            await call('DELETE', '/actions');
        },
        screenshot: async () => Buffer.from(await call('GET', '/screenshot'), 'base64'),
        errors: () => evaluate(() => window.onkaiTestErrors ?? ['no error collector in the page']),
        async close() {
            current = null;
            await call('POST', '/url', {url: 'about:blank'});
        },
    };
    return {
        name: 'webkit',
        async open(url, {width, height}) {
            if (current)
                throw new Error('webkit: one page at a time; close the last one first');
            // The window's size includes the browser's frame: set it, see how
            // much of it the viewport has, and grow it by the difference, until the
            // viewport is the size asked for (the window manager takes a moment).
            const fit = async () => {
                for (let round = 0; round < kFitRounds; ++round) {
                    const [innerWidth, innerHeight] = await evaluate(() => [window.innerWidth, window.innerHeight]);
                    if (innerWidth === width && innerHeight === height)
                        return;
                    const rect = await call('GET', '/window/rect');
                    await call(
                        'POST', '/window/rect',
                        {width: rect.width + width - innerWidth, height: rect.height + height - innerHeight});
                    await sleep(kFitSettleMs);
                }
                const shown = await evaluate(() => [window.innerWidth, window.innerHeight]);
                throw new Error(`webkit: the viewport is ${shown.join(' x ')}, not ${width} x ${height}`);
            };
            await fit();
            await call('POST', '/url', {url});
            await fit();
            current = page;
            return page;
        },
        close: stopAll,
    };
}

// Whether `error` is a driver's that stopped answering (a step's timeout, or
// puppeteer's own protocol timeout), not a page's that failed a check.
export function isDriverHang(error) {
    return /^timed out after \d+ ms: [a-z]+: /.test(error?.message ?? '') ||
        /timed out\. Increase the 'protocolTimeout'/.test(error?.message ?? '');
}

// Starts `engine` (one of kEngines) in a world of its own. Resolves with
// { name, soundServerStartedMs (Date.now() when its sound server started;
// null for none), open(url, {width, height}) -> page, close() }; a page is
// { engine, evaluate(fn, ...args), evaluateWithin(ms, fn, ...args),
//   click(selector), clickAt(x, y),
//   screenshot() -> PNG Buffer, errors() -> [text], close() }.
// With chromiumPulse, Chromium too plays into a PulseAudio server of its own
// (otherwise into its silent fallback output): a sound server's start-up is
// then part of what its first sound waits for, as in the other two.
// sinkRate: the sound server's sink's rate in Hz (by default PulseAudio's).
export async function launchEngine(engine, {chromiumPulse = false, sinkRate = null} = {}) {
    if (engine === 'webkit')
        return launchWebKit({sinkRate});
    if (engine === 'chromium' || engine === 'firefox')
        return launchPuppeteer(engine, {chromiumPulse, sinkRate});
    throw new Error(`no engine ${engine} (${kEngines.join(', ')})`);
}

// Polls `fn` in the page (with `args`) until it returns a truthy value, which
// it resolves with; rejects naming `what` after `ms`. A poll the driver does
// not answer within kPollStepMs fails the wait (isDriverHang() says so).
export async function waitInPage(page, what, fn, args = [], ms = kStepMs) {
    const deadline = Date.now() + ms;
    for (;;) {
        const value = await page.evaluateWithin(kPollStepMs, fn, ...args);
        if (value)
            return value;
        if (Date.now() > deadline)
            throw new Error(`${page.engine}: timed out after ${ms} ms waiting for ${what}`);
        await sleep(kPollMs);
    }
}
