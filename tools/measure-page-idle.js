#!/usr/bin/env node
// CPU of an idle browser page, per Chromium process and for the whole browser, in interleaved rounds.
// Usage: measure-page-idle.js [--headful] [--seconds S] [--rounds N] [--settle MS] PAGE...
// PAGE: blank (about:blank), timer (a timeout at the blink's rate, 70/16 Hz, doing nothing),
// put[?cw=W&ch=H&bw=W&bh=H&desync=0|1] (the same putting a bw x bh band, two colours in turn,
// into a cw x ch canvas scaled to the page as the game's; 640x480, 640x16, desynchronized by
// default), or a site folder (its index.html, served on 127.0.0.1; NAME=FOLDER to name it). Each
// round measures every page once, each in a browser of its own launched as the browser tests
// launch theirs (playwright-core's defaults, --disable-background-networking --no-first-run, and
// --no-sandbox as root), a 640x480 viewport, after `settle` ms (5000); --headful: Chromium in a
// window of its own (656x600) with the page in its first tab, as lib.launchPlainBrowser opens it
// but without a DevTools pipe. Prints one line a page a
// round, then min/median/max per process kind, in % of one core. Needs playwright-core on
// NODE_PATH (the browser tests' build/dev/web-node/node_modules); --headful needs a DISPLAY.
// Exit status 64 on a wrong command line, 1 when the browser fails.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync, spawn } = require('child_process');
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch {
  console.error('measure-page-idle: no playwright-core on NODE_PATH (build/dev/web-node/node_modules after the browser tests\' setup)');
  process.exit(1);
}

const argv = process.argv.slice(2);
let headless = true;
let seconds = 10;
let rounds = 3;
let settle = 5000;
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
  if (a === '--headful') headless = false;
  else if (a === '--seconds') seconds = number();
  else if (a === '--rounds') rounds = number();
  else if (a === '--settle') settle = number();
  else pages.push(a);
}
if (pages.length === 0) {
  console.error('usage: measure-page-idle.js [--headful] [--seconds S] [--rounds N] [--settle MS] PAGE...');
  process.exit(64);
}

const BARE = {
  timer: `<!doctype html><body style="margin:0;background:#000"><script>
    const tick = () => setTimeout(tick, 1000 * 16 / 70); tick();</script>`,
  // put?cw=&ch= (the canvas), bw=&bh= (the band), desync=0|1
  put: `<!doctype html><body style="margin:0;background:#000">
    <canvas id="c" style="display:block;width:min(100vw,calc(100vh*4/3));
      height:min(100vh,calc(100vw*3/4));image-rendering:pixelated"></canvas><script>
    const q = new URLSearchParams(location.search), n = (k, d) => Number(q.get(k) || d);
    const c = document.getElementById('c'); c.width = n('cw', 640); c.height = n('ch', 480);
    const ctx = c.getContext('2d', {alpha: false, desynchronized: n('desync', 1) === 1});
    const band = [new ImageData(n('bw', 640), n('bh', 16)), new ImageData(n('bw', 640), n('bh', 16))];
    band[0].data.fill(255); let i = 0;
    const tick = () => { ctx.putImageData(band[i++ & 1], 0, 200); setTimeout(tick, 1000 * 16 / 70); };
    tick();</script>`,
};

// Serves the bare pages at /bare/NAME and each site folder at /site/N/.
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
    const file = path.join(sites[Number(site[1])], site[2] || 'index.html');
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)];
      res.writeHead(200, { 'content-type': type || 'application/octet-stream', 'cache-control': 'no-store' });
      res.end(data);
    });
    return;
  }
  res.writeHead(404);
  res.end();
});

// utime + stime of every process below this one, by Chromium process kind (--type=...).
function ticksByKind() {
  const parents = new Map();
  const info = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8');
      const type = (cmd.match(/--type=([\w-]+)/) || [])[1];
      const sub = (cmd.match(/--utility-sub-type=([\w.]+)/) || [])[1];
      parents.set(Number(name), Number(fields[1]));
      const kind = !type ? 'browser' : type === 'utility' ? `utility(${(sub || '').split('.').pop()})` : type;
      info.set(Number(name), { kind, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      continue;
    }
  }
  const out = {};
  for (const [pid, { kind, ticks }] of info) {
    let p = pid;
    while (p > 1 && p !== process.pid) p = parents.get(p) || 0;
    if (p !== process.pid || pid === process.pid) continue;
    out[kind] = (out[kind] || 0) + ticks;
  }
  return out;
}

const hz = (() => {
  try {
    return Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;
  } catch {
    return 100;
  }
})();

// With --headful, Chromium itself with the page in its first tab, nothing driving it:
// playwright's headful pages (their emulated viewport) at times never get a desynchronized
// canvas onto the screen, and a page that shows nothing costs nothing to show.
async function measurePlain(url) {
  const profile = fs.mkdtempSync(path.join(require('os').tmpdir(), 'zp-idle-'));
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-background-networking',
    `--user-data-dir=${profile}`, '--window-size=656,600', url];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = spawn(process.env.ZP_CHROMIUM || '/usr/bin/chromium', args, { stdio: 'ignore' });
  const closed = new Promise((resolve) => proc.on('exit', resolve));
  try {
    await new Promise((r) => setTimeout(r, settle));
    return await window(seconds);
  } finally {
    proc.kill();
    await closed;
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// CPU per process kind and whole over the next `s` seconds, in % of one core.
async function window(s) {
  const t0 = ticksByKind();
  await new Promise((r) => setTimeout(r, s * 1000));
  const t1 = ticksByKind();
  const cpu = {};
  let total = 0;
  for (const k of Object.keys(t1)) {
    const d = t1[k] - (t0[k] || 0);
    cpu[k] = (100 * d) / hz / s;
    total += d;
  }
  cpu.whole = (100 * total) / hz / s;
  return cpu;
}

async function measure(url) {
  if (!headless) return measurePlain(url);
  const args = ['--disable-background-networking', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium', headless, args });
  try {
    const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForTimeout(settle);
    return await window(seconds);
  } finally {
    await browser.close();
  }
}

(async () => {
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const targets = pages.map((p) => {
    if (p === 'blank') return { name: p, url: 'about:blank' };
    const [bareName, query] = p.split('?');
    if (BARE[bareName]) return { name: p, url: `${base}/bare/${bareName}${query ? '?' + query : ''}` };
    const [name, folder] = p.includes('=') ? p.split('=') : [p, p];
    if (!fs.existsSync(path.join(folder, 'index.html'))) {
      console.error(`measure-page-idle: no index.html in ${folder}`);
      process.exit(64);
    }
    sites.push(path.resolve(folder));
    return { name, url: `${base}/site/${sites.length - 1}/` };
  });
  console.log(`# ${headless ? 'headless (playwright)' : 'headful (plain Chromium)'}, ${seconds} s a measurement after ` +
    `${settle} ms, ${rounds} rounds, flags --disable-background-networking --no-first-run` +
    (headless ? '' : ' --no-default-browser-check --window-size=656,600') + (process.getuid() === 0 ? ' --no-sandbox' : ''));
  const results = targets.map(() => []);
  for (let r = 0; r < rounds; r++) {
    for (let i = 0; i < targets.length; i++) {
      const cpu = await measure(targets[i].url);
      results[i].push(cpu);
      const parts = Object.keys(cpu).filter((k) => k !== 'whole').sort().map((k) => `${k} ${cpu[k].toFixed(2)}`);
      console.log(`round ${r + 1} ${targets[i].name}: whole ${cpu.whole.toFixed(2)}% (${parts.join(', ')})`);
    }
  }
  console.log('# min/median/max, % of one core');
  for (let i = 0; i < targets.length; i++) {
    const kinds = new Set(results[i].flatMap((c) => Object.keys(c)));
    const line = [...kinds].sort((a, b) => (a === 'whole' ? -1 : b === 'whole' ? 1 : a.localeCompare(b))).map((k) => {
      const v = results[i].map((c) => c[k] || 0).sort((a, b) => a - b);
      return `${k} ${v[0].toFixed(2)}/${v[Math.floor(v.length / 2)].toFixed(2)}/${v[v.length - 1].toFixed(2)}`;
    });
    console.log(`${targets[i].name}: ${line.join(', ')}`);
  }
  server.close();
})().catch((e) => {
  console.error(`measure-page-idle: ${e.message}`);
  process.exit(1);
});
