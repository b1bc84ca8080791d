#!/usr/bin/env node
// CPU of an idle browser page, per Chromium process and for the whole browser, in interleaved rounds.
// Usage: measure-page-idle.js [--headful | --both] [--seconds S] [--rounds N] [--settle MS]
//                             [--trace S] [--json FILE] [--flag FLAG]... PAGE...
// PAGE: blank (about:blank), timer (a timeout at the blink's rate, 70/16 Hz, doing nothing), or
// one of the bare pages below that change their pixels at that rate, by timeout:
//   put[?cw=W&ch=H&bw=W&bh=H&desync=0|1&cssw=W&cssh=H]  a bw x bh band, two colours in turn, put
//                 into a cw x ch canvas scaled to the page as the game's (640x480, 640x16,
//                 desync=1), or shown cssw x cssh CSS px
//   fill[?cw=W&ch=H]  a cw x ch canvas (1x1) shown at its own size, filled in two colours in turn
//   class[?size=N]    an N x N CSS px element (8) whose class switches its colour
//   opacity[?size=N]  the same element shown and hidden by its opacity
//   worker[?cw=W&ch=H&bw=W&bh=H]  put's band, from a worker into an offscreen canvas of its own
// Any bare page also takes pads=1 (a gamepadconnected listener, as the game's page has),
// wc=VALUE (will-change of the changing element), contain=VALUE, ir=VALUE (image-rendering).
// Or a site folder (its index.html, served on 127.0.0.1; NAME=FOLDER to name it), with :board
// (the pointer moved over the page once it shows: the game's board) or :nopads (the page's
// listening for gamepads taken away before it loads) after the folder.
// Each round measures every page once, each in a browser of its own launched as the browser tests
// launch theirs (playwright-core's defaults, --disable-background-networking --no-first-run, and
// --no-sandbox as root), a 640x480 viewport, after `settle` ms (5000). --headful: Chromium in a
// window of its own (656x600 at the screen's top left) with the page in its first tab, driven by
// nothing: its DevTools pipe carries only the reading of the game's counters before and after
// the window (no emulation, no domain enabled); after the window the screen's pixels in the
// page's area (a site's canvas, 8 pixels in from its edges) are read off the X server
// (ImageMagick's import) a few times, so that a page that never reached the screen shows as such. --both: each round each page headless, then headful.
// For a site page the game's wake-ups, presents and the blink flips the page put by itself over
// the window are counted too, and its status line read after it (the game stopped, or ended).
// --flag FLAG: one more Chromium flag for every browser (both kinds), to see what it changes.
// --trace S: in the first round, after the window, S seconds of Chromium's trace (CDP Tracing) of the same page: per
// blink flip, the tasks each process and thread runs and their thread time, the BeginFrames the
// page's compositor and the display compositor receive, the page's main frames, its frames drawn
// and the frames the display draws. Prints one line a page a round (and the trace's lines), then
// min/median/max per process kind, in % of one core; --json FILE writes every measurement.
// CPU is read from each thread's run time (/proc/PID/task/TID/schedstat, nanoseconds) plus what
// ended threads left in /proc/PID/stat. Needs playwright-core on NODE_PATH (the browser tests'
// build/dev/web-node/node_modules); --headful needs a DISPLAY, xdotool and import.
// Exit status 64 on a wrong command line, 1 when the browser fails.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync, spawn } = require('child_process');
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.error('measure-page-idle: no playwright-core on NODE_PATH (build/dev/web-node/node_modules after the browser tests\' setup)');
  process.exit(1);
}

const USAGE = 'usage: measure-page-idle.js [--headful | --both] [--seconds S] [--rounds N] [--settle MS] ' +
  '[--trace S] [--json FILE] [--flag FLAG]... PAGE...';
const argv = process.argv.slice(2);
let modes = ['headless'];
let seconds = 10;
let rounds = 3;
let settle = 5000;
let traceSeconds = 0;
let jsonFile = null;
const flags = [];
const pages = [];
for (let i = 0; i < argv.length; i++) {
  const a = argv[i];
  const number = () => {
    const v = Number(argv[++i]);
    if (!Number.isFinite(v) || v < 0) {
      console.error(`measure-page-idle: ${a} needs a number`);
      process.exit(64);
    }
    return v;
  };
  if (a === '--headful') modes = ['headful'];
  else if (a === '--both') modes = ['headless', 'headful'];
  else if (a === '--seconds') seconds = number();
  else if (a === '--rounds') rounds = number();
  else if (a === '--settle') settle = number();
  else if (a === '--trace') traceSeconds = number();
  else if (a === '--json' || a === '--flag') {
    if (i + 1 >= argv.length || !argv[i + 1]) {
      console.error(`measure-page-idle: ${a} needs ${a === '--json' ? 'a file' : 'a flag'}`);
      process.exit(64);
    }
    if (a === '--json') jsonFile = argv[++i];
    else flags.push(argv[++i]);
  } else if (a.startsWith('--')) {
    console.error(`measure-page-idle: unknown option ${a}\n${USAGE}`);
    process.exit(64);
  } else pages.push(a);
}
if (pages.length === 0) {
  console.error(USAGE);
  process.exit(64);
}
if (modes.includes('headful') && !process.env.DISPLAY) {
  console.error('measure-page-idle: --headful needs a DISPLAY (an X server, such as a private Xvfb)');
  process.exit(64);
}

const FLIP_MS = (1000 * 16) / 70;

// The bare pages: each gets the query's numbers through n(key, default), its element through
// style(), and flips at the blink's rate by timeout. pads=1 adds a gamepadconnected listener.
const BARE_HEAD = `<!doctype html><body style="margin:0;background:#000"><script>
  const q = new URLSearchParams(location.search), n = (k, d) => Number(q.get(k) || d);
  const style = (el) => { for (const [k, p] of [['wc', 'willChange'], ['contain', 'contain'], ['ir', 'imageRendering']])
    if (q.get(k)) el.style[p] = q.get(k); return el; };
  if (q.get('pads') === '1') window.addEventListener('gamepadconnected', () => {});
  const every = (f) => { let i = 0; const tick = () => { f(i++ & 1); setTimeout(tick, ${FLIP_MS}); }; tick(); };
  const scaled = 'display:block;width:min(100vw,calc(100vh*4/3));height:min(100vh,calc(100vw*3/4));image-rendering:pixelated';
</script>`;
const BARE = {
  timer: `${BARE_HEAD}<script>every(() => {});</script>`,
  put: `${BARE_HEAD}<canvas id="c"></canvas><script>
    const c = style(document.getElementById('c')); c.style.cssText = scaled + ';' + c.style.cssText;
    if (q.get('cssw')) { c.style.width = n('cssw', 0) + 'px'; c.style.height = n('cssh', 0) + 'px'; }
    c.width = n('cw', 640); c.height = n('ch', 480);
    const ctx = c.getContext('2d', {alpha: false, desynchronized: n('desync', 1) === 1});
    const band = [new ImageData(n('bw', 640), n('bh', 16)), new ImageData(n('bw', 640), n('bh', 16))];
    band[0].data.fill(255);
    every((k) => ctx.putImageData(band[k], 0, Math.min(200, c.height - n('bh', 16))));</script>`,
  fill: `${BARE_HEAD}<canvas id="c"></canvas><script>
    const c = style(document.getElementById('c')); c.width = n('cw', 1); c.height = n('ch', 1);
    c.style.display = 'block';
    const ctx = c.getContext('2d', {alpha: false});
    every((k) => { ctx.fillStyle = k ? '#fff' : '#000'; ctx.fillRect(0, 0, c.width, c.height); });</script>`,
  class: `${BARE_HEAD}<style>.a{background:#fff}.b{background:#000}</style>
    <div id="e" class="a"></div><script>
    const e = style(document.getElementById('e')); e.style.width = e.style.height = n('size', 8) + 'px';
    every((k) => { e.className = k ? 'b' : 'a'; });</script>`,
  opacity: `${BARE_HEAD}<div id="e" style="background:#fff"></div><script>
    const e = style(document.getElementById('e')); e.style.width = e.style.height = n('size', 8) + 'px';
    every((k) => { e.style.opacity = k ? '0' : '1'; });</script>`,
  worker: `${BARE_HEAD}<canvas id="c"></canvas><script>
    const c = style(document.getElementById('c')); c.style.cssText = scaled + ';' + c.style.cssText;
    c.width = n('cw', 640); c.height = n('ch', 480);
    const off = c.transferControlToOffscreen();
    const code = 'onmessage = (m) => { const { off, bw, bh, ms } = m.data;' +
      'const ctx = off.getContext("2d", {alpha: false});' +
      'const band = [new ImageData(bw, bh), new ImageData(bw, bh)]; band[0].data.fill(255); let i = 0;' +
      'const tick = () => { ctx.putImageData(band[i++ & 1], 0, Math.min(200, off.height - bh)); setTimeout(tick, ms); }; tick(); };';
    const w = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
    w.postMessage({ off, bw: n('bw', 640), bh: n('bh', 16), ms: ${FLIP_MS} }, [off]);</script>`,
};

// Put into a site's index.html before anything else for :nopads: the page sees no gamepads and
// cannot listen for them.
const NO_PADS = `<script>(() => {
  const add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type, ...rest) {
    if (String(type).startsWith('gamepad')) return undefined;
    return add.call(this, type, ...rest);
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads', { value: undefined, configurable: true });
})();</script>`;

// Serves the bare pages at /bare/NAME and each site folder at /site/N/ (N: its place in `sites`).
const sites = [];
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const bare = url.pathname.match(/^\/bare\/(\w+)$/);
  if (bare && BARE[bare[1]]) {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(BARE[bare[1]]);
    return;
  }
  const site = url.pathname.match(/^\/site\/(\d+)\/(.*)$/);
  if (site && sites[Number(site[1])]) {
    const { folder, noPads } = sites[Number(site[1])];
    const file = path.join(folder, site[2] || 'index.html');
    if (path.relative(folder, file).startsWith('..')) {
      res.writeHead(404);
      res.end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)];
      if (noPads && path.basename(file) === 'index.html') data = String(data).replace('<head>', `<head>${NO_PADS}`);
      res.writeHead(200, { 'content-type': type || 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(data);
    });
    return;
  }
  res.writeHead(404);
  res.end();
});

// Run time in nanoseconds of every process below this one, by Chromium process kind (--type=...):
// each live thread's from schedstat, plus what the process's ended threads left (its stat's
// utime + stime less its live threads' ticks, when more).
const hz = (() => {
  try {
    return Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  } catch {
    return 100;
  }
})();
function processKind(pid) {
  const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  const type = (cmd.match(/--type=([\w-]+)/) || [])[1];
  const sub = (cmd.match(/--utility-sub-type=([\w.]+)/) || [])[1];
  return !type ? 'browser' : type === 'utility' ? `utility(${(sub || '').split('.').pop()})` : type;
}
function statTicks(file) {
  const stat = fs.readFileSync(file, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}
function runTimeByKind() {
  const parents = new Map();
  const info = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const { parent, ticks } = statTicks(`/proc/${name}/stat`);
      parents.set(Number(name), parent);
      info.set(Number(name), { kind: processKind(name), ticks });
    } catch {
      continue;
    }
  }
  const out = {};
  for (const [pid, { kind, ticks }] of info) {
    let p = pid;
    while (p > 1 && p !== process.pid) p = parents.get(p) || 0;
    if (p !== process.pid || pid === process.pid) continue;
    let ns = 0;
    let threadTicks = 0;
    try {
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        try {
          ns += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
          threadTicks += statTicks(`/proc/${pid}/task/${tid}/stat`).ticks;
        } catch {
          continue;
        }
      }
    } catch {
      continue;
    }
    ns += (Math.max(0, ticks - threadTicks) * 1e9) / hz;
    out[kind] = (out[kind] || 0) + ns;
  }
  return out;
}

// CPU per process kind and whole over the next `s` seconds, in % of one core.
async function cpuWindow(s) {
  const t0 = runTimeByKind();
  const start = process.hrtime.bigint();
  await new Promise((r) => setTimeout(r, s * 1000));
  const t1 = runTimeByKind();
  const wall = Number(process.hrtime.bigint() - start);
  const cpu = {};
  let total = 0;
  for (const k of Object.keys(t1)) {
    const d = Math.max(0, t1[k] - (t0[k] || 0));
    cpu[k] = (100 * d) / wall;
    total += d;
  }
  cpu.whole = (100 * total) / wall;
  return cpu;
}

// The game's counters, through `evaluate(expression)`; null on a page that has none.
const STATS = 'window.Module && Module.zpWeb ? JSON.parse(JSON.stringify(Module.zpWeb.stats)) : null';
const difference = (s0, s1) => (s0 && s1 ? { waits: s1.waits - s0.waits, presents: s1.presents - s0.presents,
  rows: s1.rows - s0.rows, runMs: s1.runMs - s0.runMs, pageFlips: (s1.pageFlips || 0) - (s0.pageFlips || 0) } : null);
// The page's status line when it shows (the game stopped, or ended); '' when hidden or absent.
const STATUS = '(() => { const e = document.getElementById("status"); return e && !e.hidden ? e.textContent : ""; })()';

// Per blink flip, from a trace's events: tasks and their thread time by process and thread, and
// the frame pipeline's counts (see the usage above).
function summariseTrace(events, s, pagePid) {
  const processes = new Map();
  const threads = new Map();
  for (const e of events) {
    if (e.ph !== 'M') continue;
    if (e.name === 'process_name') processes.set(e.pid, e.args.name);
    if (e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  const flips = (s * 1000) / FLIP_MS;
  const rows = new Map();
  const row = (e) => {
    const proc = processes.get(e.pid) || `pid ${e.pid}`;
    const key = `${proc}${e.pid === pagePid ? ' (the page)' : ''} / ${threads.get(`${e.pid}:${e.tid}`) || e.tid}`;
    if (!rows.has(key)) rows.set(key, { tasks: 0, us: 0 });
    return rows.get(key);
  };
  const counts = {};
  const count = (what) => { counts[what] = (counts[what] || 0) + 1; };
  for (const e of events) {
    if (e.ph !== 'X' && e.ph !== 'I' && e.ph !== 'i') continue;
    if (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'ThreadPool_RunTask') {
      const r = row(e);
      r.tasks++;
      r.us += e.tdur || 0;
    }
    const proc = processes.get(e.pid) || '';
    const where = proc === 'Renderer' ? (e.pid === pagePid ? 'page' : 'renderer') : proc === 'GPU Process' ? 'display' : proc === 'Browser' ? 'browser' : null;
    if (!where || e.ph !== 'X') continue;
    if (e.name === 'Scheduler::BeginFrame') count(`${where} BeginFrames`);
    if (e.name === 'LayerTreeHostImpl::DidNotProduceFrame') count(`${where} BeginFrames without a frame`);
    if (e.name === 'ProxyMain::BeginMainFrame' || e.name === 'SingleThreadProxy::BeginMainFrame') count(`${where} main frames`);
    if (e.name === 'ProxyImpl::ScheduledActionDraw' || e.name === 'SingleThreadProxy::DoComposite') count(`${where} frames drawn`);
    if (e.name === 'DisplayScheduler::BeginFrame') count('display BeginFrames');
    if (e.name === 'Display::DrawAndSwap') count('display frames drawn');
  }
  const lines = [];
  lines.push(`  per flip (${flips.toFixed(1)} flips in ${s} s): ` +
    Object.keys(counts).sort().map((k) => `${k} ${(counts[k] / flips).toFixed(2)}`).join(', '));
  const sorted = [...rows].sort((a, b) => b[1].us - a[1].us).filter(([, r]) => r.tasks >= flips / 4);
  for (const [key, r] of sorted) {
    lines.push(`  ${key}: ${(r.tasks / flips).toFixed(1)} tasks a flip, ${(r.us / flips / 1000).toFixed(3)} ms thread time a flip`);
  }
  return { flips, counts, threads: Object.fromEntries(rows), lines };
}

const TRACE_CATEGORIES = ['toplevel', 'viz', 'cc', 'gpu', 'benchmark', '__metadata'];

// A trace of `s` seconds over a DevTools connection: send(method, params) and on(event, f).
async function recordTrace(send, on, s) {
  const events = [];
  let complete;
  const done = new Promise((r) => { complete = r; });
  on('Tracing.dataCollected', (p) => events.push(...p.value));
  on('Tracing.tracingComplete', () => complete());
  await send('Tracing.start', { traceConfig: { includedCategories: TRACE_CATEGORIES, recordMode: 'recordAsMuchAsPossible' },
    transferMode: 'ReportEvents' });
  await new Promise((r) => setTimeout(r, s * 1000));
  await send('Tracing.end');
  await done;
  return events;
}

// The page's renderer: the trace names no page, so it is the renderer whose main thread ran the
// most tasks.
function busiestRenderer(events) {
  const renderers = new Set(events.filter((e) => e.ph === 'M' && e.name === 'process_name' && e.args.name === 'Renderer').map((e) => e.pid));
  const main = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const tasks = new Map();
  for (const e of events) {
    if (renderers.has(e.pid) && main.has(`${e.pid}:${e.tid}`) && e.name === 'ThreadControllerImpl::RunTask') {
      tasks.set(e.pid, (tasks.get(e.pid) || 0) + 1);
    }
  }
  return [...tasks].sort((a, b) => b[1] - a[1]).map(([pid]) => pid)[0];
}

async function measureHeadless(target, trace) {
  const args = ['--disable-background-networking', '--no-first-run', ...flags];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium', headless: true, args });
  try {
    const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    await page.goto(target.url);
    if (target.site) await page.waitForFunction(() => window.Module && Module.zpWeb && Module.zpWeb.firstFrameMs > 0);
    await page.waitForTimeout(settle);
    if (target.board) {
      // After the title's own pause: a motion then starts the board.
      await page.mouse.move(100, 100);
      await page.mouse.move(120, 110);
      await page.waitForTimeout(settle);
    }
    const s0 = await page.evaluate(STATS);
    const cpu = await cpuWindow(seconds);
    const result = { cpu, game: difference(s0, await page.evaluate(STATS)), status: await page.evaluate(STATUS) };
    if (trace) {
      const cdp = await browser.newBrowserCDPSession();
      const events = await recordTrace((m, p) => cdp.send(m, p), (name, f) => cdp.on(name, f), traceSeconds);
      result.trace = summariseTrace(events, traceSeconds, busiestRenderer(events));
    }
    return result;
  } finally {
    await browser.close();
  }
}

// Chromium in a window with the page in its first tab, over its own DevTools pipe.
function launchWindow(url, profile) {
  const args = ['--remote-debugging-pipe', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', `--user-data-dir=${profile}`, '--window-position=0,0',
    '--window-size=656,600', ...flags, url];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = spawn(process.env.ZP_CHROMIUM || '/usr/bin/chromium', args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const pending = new Map();
  const listeners = new Map();
  let next = 1;
  let buffer = '';
  proc.stdio[4].on('data', (d) => {
    buffer += d;
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id === undefined) {
        for (const f of listeners.get(message.method) || []) f(message.params);
        continue;
      }
      const p = pending.get(message.id);
      if (!p) continue;
      pending.delete(message.id);
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
    }
  });
  proc.stdio[4].on('error', () => {});
  proc.stdio[3].on('error', () => {});
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject, method });
    proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const on = (method, f) => {
    if (!listeners.has(method)) listeners.set(method, []);
    listeners.get(method).push(f);
  };
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  return { send, on, close: () => { proc.kill(); return closed; } };
}

// The screen's pixels in `box`, `count` times `gapMs` apart: the most of them lit (not black) in
// one reading, and how many different pictures were seen.
async function readScreen(box, count, gapMs) {
  const hashes = new Set();
  let lit = 0;
  for (let i = 0; i < count; i++) {
    const rgb = execFileSync('import', ['-window', 'root', '-crop', `${box.w}x${box.h}+${box.x}+${box.y}`, '-depth', '8', 'rgb:-'],
      { maxBuffer: 64 << 20 });
    let n = 0;
    for (let p = 0; p + 2 < rgb.length; p += 3) if (rgb[p] | rgb[p + 1] | rgb[p + 2]) n++;
    lit = Math.max(lit, n);
    hashes.add(require('crypto').createHash('sha1').update(rgb).digest('hex'));
    await new Promise((r) => setTimeout(r, gapMs));
  }
  return { lit, pictures: hashes.size };
}

// Puts the X pointer at (x, y) and keeps it there until released: an xdotool that stays
// connected, as an X server with no client left resets and puts its pointer back in the middle.
async function holdPointer(x, y) {
  const proc = spawn('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'sleep', '86400'], { stdio: 'ignore' });
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  await new Promise((r) => setTimeout(r, 100));
  return () => { proc.kill(); return closed; };
}

async function measureHeadful(target, trace) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zp-idle-'));
  // The X pointer off the window until the board asks for it: the browser tells a page under the
  // pointer that it moved when it shows, or when its layout moves under it.
  let release = await holdPointer(1270, 1010);
  const chrome = launchWindow(target.url, profile);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const moveTo = async (x, y) => {
    const old = release;
    release = await holdPointer(x, y);
    await old();
  };
  try {
    let targetId = null;
    for (let i = 0; i < 100 && !targetId; i++) {
      const { targetInfos } = await chrome.send('Target.getTargets');
      const t = targetInfos.find((x) => x.type === 'page' && (x.url === target.url || x.url.startsWith(target.url.split('?')[0])));
      if (t) targetId = t.targetId;
      else await sleep(100);
    }
    if (!targetId) throw new Error(`the page ${target.url} never opened`);
    const { sessionId } = await chrome.send('Target.attachToTarget', { targetId, flatten: true });
    const evaluate = async (expression) => {
      const r = await chrome.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
      return r.result.value;
    };
    if (target.site) {
      for (let i = 0; i < 100 && !(await evaluate('!!(window.Module && Module.zpWeb && Module.zpWeb.firstFrameMs)')); i++) await sleep(100);
    }
    // Where the page lies on the screen: the window's place plus the browser's own bars (asked
    // each time: a bar may come late, such as the one about --no-sandbox).
    const pageBox = () => evaluate(`({ x: window.screenX + (window.outerWidth - window.innerWidth), y: window.screenY +
      (window.outerHeight - window.innerHeight), w: window.innerWidth, h: window.innerHeight })`);
    await sleep(settle);
    if (target.board) {
      const box = await pageBox();
      await moveTo(box.x + 100, box.y + 100);
      await moveTo(box.x + 120, box.y + 110);
      await sleep(settle);
    }
    const s0 = await evaluate(STATS);
    const cpu = await cpuWindow(seconds);
    const result = { cpu, game: difference(s0, await evaluate(STATS)), status: await evaluate(STATUS) };
    // A site's canvas less a margin of 8 pixels (nothing of the browser's own bars), or the page.
    const box = await pageBox();
    const screen = target.site ? await evaluate(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.left + 8, y: r.top + 8, w: r.width - 16, h: r.height - 16 }; })()`) : { x: 0, y: 0, w: box.w, h: box.h };
    result.screen = await readScreen({ x: Math.round(box.x + screen.x), y: Math.round(box.y + screen.y),
      w: Math.round(screen.w), h: Math.round(screen.h) }, 6, FLIP_MS / 4);
    result.visibility = await evaluate('document.visibilityState');
    if (trace) {
      const events = await recordTrace((m, p) => chrome.send(m, p), chrome.on, traceSeconds);
      result.trace = summariseTrace(events, traceSeconds, busiestRenderer(events));
    }
    return result;
  } finally {
    await chrome.close();
    await release();
    // Its helpers may still be writing there for a moment after the browser has gone.
    try {
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.error(`measure-page-idle: ${profile} left behind (${e.message})`);
    }
  }
}

const fixed = (v) => v.toFixed(2);
function describe(result) {
  const parts = Object.keys(result.cpu).filter((k) => k !== 'whole').sort().map((k) => `${k} ${fixed(result.cpu[k])}`);
  let line = `whole ${fixed(result.cpu.whole)}% (${parts.join(', ')})`;
  if (result.game) {
    line += `; the game: ${result.game.waits} wake-ups, ${result.game.presents} presents of ${result.game.rows} rows, ` +
      `${result.game.runMs.toFixed(1)} ms running, ${result.game.pageFlips} blink flips put by the page`;
  }
  if (result.status) line += `; the page says "${result.status}"`;
  if (result.screen) line += `; the screen: at most ${result.screen.lit} pixels lit, ${result.screen.pictures} pictures in ${
    Math.round(FLIP_MS * 1.5)} ms`;
  return line;
}

(async () => {
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const targets = pages.map((p) => {
    if (p === 'blank') return { name: p, url: 'about:blank' };
    const [bareName, query] = p.split('?');
    if (BARE[bareName]) return { name: p, url: `${base}/bare/${bareName}${query ? '?' + query : ''}` };
    let [name, folder] = p.includes('=') ? [p.slice(0, p.indexOf('=')), p.slice(p.indexOf('=') + 1)] : [p, p];
    const flags = new Set();
    for (let m; (m = folder.match(/:(board|nopads)$/)); folder = folder.slice(0, -m[0].length)) flags.add(m[1]);
    if (!fs.existsSync(path.join(folder, 'index.html'))) {
      console.error(`measure-page-idle: no index.html in ${folder}`);
      process.exit(64);
    }
    sites.push({ folder: path.resolve(folder), noPads: flags.has('nopads') });
    return { name, url: `${base}/site/${sites.length - 1}/`, site: true, board: flags.has('board') };
  });
  const root = process.getuid && process.getuid() === 0 ? ' --no-sandbox' : '';
  console.log(`# ${seconds} s a measurement after ${settle} ms, ${rounds} rounds; headless: playwright, ` +
    `--disable-background-networking --no-first-run${root}; headful: plain Chromium on ${process.env.DISPLAY || '(none)'}, ` +
    `--disable-background-networking --no-first-run --no-default-browser-check --window-position=0,0 ` +
    `--window-size=656,600 --remote-debugging-pipe${root}${flags.length ? `; both with ${flags.join(' ')}` : ''}`);
  const results = {};
  for (const mode of modes) results[mode] = targets.map(() => []);
  for (let r = 0; r < rounds; r++) {
    for (let i = 0; i < targets.length; i++) {
      for (const mode of modes) {
        const trace = traceSeconds > 0 && r === 0;
        const result = mode === 'headful' ? await measureHeadful(targets[i], trace) : await measureHeadless(targets[i], trace);
        results[mode][i].push(result);
        console.log(`round ${r + 1} ${mode} ${targets[i].name}: ${describe(result)}`);
        if (result.trace) for (const line of result.trace.lines) console.log(line);
      }
    }
  }
  console.log('# min/median/max, % of one core');
  for (const mode of modes) {
    for (let i = 0; i < targets.length; i++) {
      const cpus = results[mode][i].map((x) => x.cpu);
      const kinds = new Set(cpus.flatMap((c) => Object.keys(c)));
      const line = [...kinds].sort((a, b) => (a === 'whole' ? -1 : b === 'whole' ? 1 : a.localeCompare(b))).map((k) => {
        const v = cpus.map((c) => c[k] || 0).sort((a, b) => a - b);
        return `${k} ${fixed(v[0])}/${fixed(v[Math.floor(v.length / 2)])}/${fixed(v[v.length - 1])}`;
      });
      console.log(`${mode} ${targets[i].name}: ${line.join(', ')}`);
    }
  }
  if (jsonFile) {
    const out = { seconds, settle, rounds, flags, pages: targets.map((t) => t.name), results };
    for (const mode of modes) for (const list of results[mode]) for (const x of list) if (x.trace) delete x.trace.lines;
    fs.writeFileSync(jsonFile, JSON.stringify(out, null, 1) + '\n');
  }
  server.close();
})().catch((e) => {
  console.error(`measure-page-idle: ${e.message}`);
  process.exit(1);
});
