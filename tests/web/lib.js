// Support of the browser tests: the local server, headless Chromium, scripts of input played in the
// page on its test clock and on the headless host, canvas frames read and compared, PNG output.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { spawn, execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set (run the tests through tests/web/run.sh)`);
  return v;
};
// The player's page (what web.sh serves) and the test page (the same on the test clock, with
// window.zpTest), each a site folder.
const SITE = () => env('ZP_SITE');
const TEST_SITE = () => env('ZP_TEST_SITE');
const WORK = () => env('ZP_WORK');

// A server for the folders given (first match wins), on 127.0.0.1 at `port` (0: a free one).
async function startServer(roots, port = 0) {
  const proc = spawn(process.execPath, [path.join(__dirname, '../../tools/serve-web.js'), String(port), ...roots], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/serving (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve(m[1]);
    });
    proc.on('exit', (code) => reject(new Error(`the server ended with status ${code}`)));
  });
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  return { url, pid: proc.pid, close: () => { proc.kill(); return closed; } };
}

// Chromium, the system's: headless, or with `headless: false` a window on $DISPLAY (run.sh
// starts a private Xvfb for the parts that need one). As root it cannot sandbox itself.
function launchBrowser({ headless = true } = {}) {
  const args = ['--disable-background-networking', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium', headless, args });
}

// Counts the page's input events as they arrive, before the game's own handlers run.
function countEvents() {
  window.__zpEvents = 0;
  for (const type of ['mousemove', 'mousedown', 'mouseup', 'keydown', 'touchstart', 'touchmove', 'touchend']) {
    window.addEventListener(type, () => { window.__zpEvents++; }, true);
  }
}

// A page of its own (640x480: one CSS pixel a logical pixel) at url; with `tod`, the test page
// (served from TEST_SITE) on its test clock; with `metrics`, keeping input-to-canvas times. Page
// errors are collected in page.zpErrors. `context` reuses a browser context (its service worker
// and caches).
async function openGame(browser, url, { tod, touch = false, metrics = false, viewport = { width: 640, height: 480 }, context } = {}) {
  context = context || await browser.newContext({ viewport, hasTouch: touch });
  const page = await context.newPage();
  page.zpErrors = [];
  page.on('pageerror', (e) => page.zpErrors.push(e.message));
  await page.addInitScript(countEvents);
  const query = tod !== undefined ? `?tod=${tod}` : metrics ? '?metrics=1' : '';
  await page.goto(url + query);
  await waitForGame(page, tod !== undefined);
  return page;
}

// Waits until the page's program runs: on the test clock, until it waits; else until its first
// frame is on the canvas and it listens to the page (its callbacks come after that frame).
async function waitForGame(page, testClock) {
  if (testClock) {
    await page.waitForFunction(() => window.zpTest !== undefined);
    await page.evaluate(() => window.zpTest.settled());
  } else {
    await page.waitForFunction(() => window.Module && Module.zpWeb && Module.zpWeb.firstFrameMs > 0 &&
      Module.zpWeb.listening);
  }
}

// A script: one command a line, as web_reference reads it (see there), plus
//   realmove T RX RY GX GY   the page's real pointer to (RX, RY); the game's is expected at
//                            (GX, GY) (what the headless host is given)
//   press T KEY              a key the page must keep from the game (playwright's name, such as
//                            F12): pressed in the browser, not given to the headless host
function parseScript(text) {
  const commands = [];
  for (const raw of text.split('\n')) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [verb, ...rest] = line.split(/\s+/);
    if (verb === 'tod') continue;
    commands.push({ verb, t: Number(rest[0]), args: rest.slice(1) });
  }
  // Stable: commands at the same time keep their order.
  return commands.map((c, i) => ({ c, i })).sort((a, b) => a.c.t - b.c.t || a.i - b.i).map((x) => x.c);
}

// The script as the headless host plays it.
function referenceScript(text) {
  return text.split('\n').map((raw) => {
    const parts = raw.replace(/#.*/, '').trim().split(/\s+/);
    if (parts[0] === 'press') return '';
    if (parts[0] !== 'realmove') return raw;
    return `move ${parts[1]} ${parts[4]} ${parts[5]}`;
  }).join('\n') + '\n';
}

// Runs web_reference on the script; its outputs land in WORK/NAME/.
function runReference(name, text) {
  const dir = path.join(WORK(), name);
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'script.txt');
  fs.writeFileSync(file, referenceScript(text));
  execFileSync(env('ZP_REFERENCE'), [file, dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  return dir;
}

function readReferenceFrame(dir, name) {
  const bytes = fs.readFileSync(path.join(dir, `${name}.frame`));
  const end = bytes.indexOf(10);
  const [magic, w, h] = bytes.subarray(0, end).toString().split(' ');
  if (magic !== 'ZPF1') throw new Error(`${name}.frame is not a frame`);
  return { width: Number(w), height: Number(h), data: bytes.subarray(end + 1) };
}

// The canvas's pixels, RGBA.
async function readCanvas(page) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width: r.width, height: r.height, data: Buffer.from(r.data, 'base64') };
}

// Pixels whose colour differs (every pixel when the sizes differ), and the first of them.
function compareFrames(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return { differing: Math.max(a.width * a.height, b.width * b.height), first: 'size ' +
      `${a.width}x${a.height} against ${b.width}x${b.height}` };
  }
  let differing = 0;
  let first = null;
  for (let i = 0; i < a.width * a.height; i++) {
    const o = i * 4;
    if (a.data[o] !== b.data[o] || a.data[o + 1] !== b.data[o + 1] || a.data[o + 2] !== b.data[o + 2]) {
      if (first === null) first = `(${i % a.width}, ${Math.floor(i / a.width)})`;
      differing++;
    }
  }
  return { differing, first };
}

// An RGBA frame as a PNG file.
function writePng(file, frame) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(frame.width, 0);
  header.writeUInt32BE(frame.height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // RGBA
  const rows = [];
  for (let y = 0; y < frame.height; y++) {
    rows.push(Buffer.from([0]), frame.data.subarray(y * frame.width * 4, (y + 1) * frame.width * 4));
  }
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0)),
  ]));
}

const KEY_NAMES = { 27: 'Escape', 13: 'Enter', 8: 'Backspace', 9: 'Tab', 32: 'Space' };

// Plays the script in the page on its test clock: time is moved to each command's moment as the
// headless host moves it, then the real input event is sent through the browser and the test
// waits until the game has taken it and waits again. At each snap the canvas is read and handed
// to onSnap(name, frame). Returns when the script is done or the page has left.
async function play(page, text, onSnap) {
  let cdp = null;
  for (const c of parseScript(text)) {
    if (process.env.ZP_TRACE) console.log(`# at ${c.t}: ${c.verb} ${c.args.join(' ')}`);
    const us = Math.round(c.t * 1e6);
    await page.evaluate((t) => window.zpTest.advanceTo(t), us);
    if (c.verb === 'snap') {
      await onSnap(c.args[0], await readCanvas(page));
      continue;
    }
    if (c.verb === 'layout' || c.verb === 'ica') continue;
    const before = await page.evaluate(() => window.__zpEvents);
    const [a, b] = c.args.map(Number);
    switch (c.verb) {
      case 'move': await page.mouse.move(a, b); break;
      case 'realmove': await page.mouse.move(a, b); break;
      case 'down': await page.mouse.down({ button: a === 0 ? 'left' : 'right' }); break;
      case 'up': await page.mouse.up({ button: a === 0 ? 'left' : 'right' }); break;
      case 'key': await page.keyboard.press(KEY_NAMES[a] || String.fromCharCode(a)); break;
      case 'press': await page.keyboard.press(c.args[0]); break;
      case 'touchstart':
      case 'touchmove':
      case 'touchend':
        cdp = cdp || await page.context().newCDPSession(page);
        await cdp.send('Input.dispatchTouchEvent', {
          type: { touchstart: 'touchStart', touchmove: 'touchMove', touchend: 'touchEnd' }[c.verb],
          touchPoints: c.verb === 'touchend' ? [] : [{ x: a, y: b, id: 1 }],
        });
        break;
      default: throw new Error(`unknown command ${c.verb}`);
    }
    // The game's page may be on its way out (or gone) once the event is in.
    const gamePage = page.url();
    try {
      await page.waitForFunction((n) => window.__zpEvents > n || !window.zpTest, before);
      const left = await page.evaluate(() => !window.zpTest ||
        window.zpTest.settled().then(() => Module.zpWeb.leaving));
      if (left) return;
    } catch (e) {
      if (page.url() !== gamePage) return;
      // A navigation destroys the page's context before its address changes: wait for that.
      const left = await page.waitForURL((u) => String(u) !== gamePage, { timeout: 5000 }).then(() => true, () => false);
      if (left) return;
      throw e;
    }
  }
}

// CPU ticks (utime + stime, 1/CLK_TCK s) of every process below this one, the server excepted:
// the whole browser.
function browserTicks(excludePid) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    let p = pid;
    while (p > 1 && p !== process.pid && p !== excludePid) p = parents.get(p) || 0;
    if (p === process.pid && pid !== process.pid) total += t;
  }
  return total;
}

// Puts the X pointer at (x, y) and keeps it there until release(): an xdotool that stays
// connected, as an X server with no client left resets and puts its pointer back in the middle
// of the screen (over a browser's window, which then tells its page the mouse moved).
function holdPointer(x, y) {
  const proc = spawn('xdotool', ['mousemove', String(x), String(y), 'sleep', '86400'], { stdio: 'ignore' });
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  return { release: () => { proc.kill(); return closed; } };
}

// Chromium in a window, driven over its own DevTools pipe with nothing of playwright's between:
// playwright keeps every page it drives "visible" (it emulates focus), so a page hidden by the
// browser itself, behind another tab, is seen only this way. Opens `url` in the first tab.
// Returns { send(method, params, sessionId), close() }.
async function launchPlainBrowser(url, profile) {
  const args = ['--remote-debugging-pipe', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', `--user-data-dir=${profile}`, '--window-size=800,700', url];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = spawn(process.env.ZP_CHROMIUM || '/usr/bin/chromium', args,
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const out = proc.stdio[3];
  const pending = new Map();
  let next = 1;
  let buffer = '';
  proc.stdio[4].on('data', (d) => {
    buffer += d;
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      const p = pending.get(message.id);
      if (!p) continue;
      pending.delete(message.id);
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
    }
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject, method });
    out.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  return { send, pid: proc.pid, close: () => { proc.kill(); return closed; } };
}

// CPU of the whole browser (in % of one core) over `seconds` of real time with a page of its own
// at about:blank: what the browser costs with nothing to do.
async function idleBlank(browser, seconds, settle, serverPid) {
  const hz = clockTicksPerSecond();
  const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
  const page = await context.newPage();
  await page.goto('about:blank');
  await page.waitForTimeout(settle);
  const t0 = browserTicks(serverPid);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const t1 = browserTicks(serverPid);
  await context.close();
  return { cpu: (100 * (t1 - t0)) / hz / seconds, ticks: t1 - t0 };
}

function clockTicksPerSecond() {
  try {
    return Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  } catch {
    return 100;
  }
}

module.exports = {
  SITE, TEST_SITE, WORK, startServer, launchBrowser, openGame, waitForGame, parseScript, runReference, readReferenceFrame,
  readCanvas, compareFrames, writePng, play, browserTicks, clockTicksPerSecond, idleBlank,
  launchPlainBrowser, holdPointer,
};
