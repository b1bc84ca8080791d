#!/usr/bin/env node
// Navigation start to the first frame that shows the game's picture, read from Chromium's own trace
// (the navigation's start and a screenshot of every frame the compositor draws): nothing runs in
// the page to measure it.
// Usage: NODE_PATH=BUILD/web-node/node_modules node first_frame.js [--runs N] [--viewport WxH]
//          NAME=SITE_DIR [NAME=SITE_DIR ...]
//   Serves each site folder on its own port and loads each page N times (10 by default),
//   interleaved, each load in a fresh browser context (a first visit: no HTTP cache, no service
//   worker), then once more in the same context (a second visit). Prints min/median/max per site.
//   With ZP_FRAMES=1 it also prints each first visit's frames ([ms after the start, lit pixels])
//   and the program's first put. Exit status 2 on a wrong command line, 1 when a load shows no
//   picture.
'use strict';
const fs = require('fs');
const path = require('path');

// Only what the measurement needs: the navigation's start and the frames' screenshots.
const CATEGORIES = ['blink.user_timing', 'disabled-by-default-devtools.screenshot'];
// A screenshot pixel is lit when a channel passes this (the page is black but for the picture).
const LIT = 64;
// A frame shows the picture when it lights at least this share of the most any frame of the load
// lights: a status line alone lights a few per cent of the title's pixels.
const SHARE = 0.5;

// Decodes screenshots (base64 JPEG) in a page of its own and counts each one's lit pixels.
async function litCounts(decoder, shots) {
  return decoder.evaluate(async ({ shots, lit }) => {
    const out = [];
    for (const b64 of shots) {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      const d = ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > lit || d[i + 1] > lit || d[i + 2] > lit) n++;
      out.push(n);
    }
    return out;
  }, { shots, lit: LIT });
}

// The first frame with the picture, from a load's trace events: { firstFrameMs, frames } with
// times in ms after the navigation to `url` started; throws when there is no such navigation.
// `counts` are the lit pixels of each screenshot, in the order of `shots(events)`.
function pickFirstFrame(events, url, counts) {
  const nav = events.find((e) => e.name === 'navigationStart' && e.args && e.args.data &&
    e.args.data.isLoadingMainFrame && e.args.data.documentLoaderURL === url);
  if (!nav) throw new Error(`the trace has no navigation to ${url}`);
  const frames = shots(events).map((e, i) => ({ ms: (e.ts - nav.ts) / 1000, lit: counts[i] }))
    .filter((f) => f.ms >= 0);
  const most = Math.max(0, ...frames.map((f) => f.lit));
  const first = most > 0 ? frames.find((f) => f.lit >= most * SHARE) : undefined;
  return { firstFrameMs: first ? first.ms : NaN, frames };
}

function shots(events) {
  return events.filter((e) => e.name === 'Screenshot' && e.args && e.args.snapshot).sort((a, b) => a.ts - b.ts);
}

// A black page to start each load from: the frames before the game's page lights nothing.
async function blank(page) {
  await page.goto('about:blank');
  await page.setContent('<body style="background:#000"></body>');
}

// Loads `url` in `page` from a black page under the trace and returns the first frame with the
// picture, `settleMs` after the load event. `decoder` is a page of another context.
async function measureLoad(browser, page, decoder, url, settleMs = 700) {
  await blank(page);
  await browser.startTracing(page, { screenshots: true, categories: CATEGORIES });
  let events;
  try {
    await page.goto(url);
    await page.waitForTimeout(settleMs);
  } finally {
    const trace = JSON.parse((await browser.stopTracing()).toString());
    events = trace.traceEvents || trace;
  }
  const counts = await litCounts(decoder, shots(events).map((e) => e.args.snapshot));
  return pickFirstFrame(events, url, counts);
}

// The page's own resource timings once it has settled, read after the measurement (ms after the
// navigation's start): when the HTML, the JS and the wasm were in.
async function arrivals(page) {
  return page.evaluate(() => {
    const nav = performance.getEntriesByType('navigation')[0];
    const end = (re) => {
      const r = performance.getEntriesByType('resource').find((e) => re.test(e.name));
      return r ? r.responseEnd : NaN;
    };
    // The program's first put into the canvas, as the page keeps it for its own tests.
    const put = window.Module && Module.zpWeb ? Module.zpWeb.firstFrameMs : NaN;
    return { html: nav ? nav.responseEnd : NaN, js: end(/zephorandule\.js/), wasm: end(/zephorandule\.wasm/),
      put };
  });
}

// A first visit (fresh context) and a second (the same context again) of `url`.
async function measureVisits(browser, decoder, url, viewport) {
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    const first = await measureLoad(browser, page, decoder, url);
    Object.assign(first, await arrivals(page));
    const second = await measureLoad(browser, page, decoder, url);
    return { first, second };
  } finally {
    await context.close();
  }
}

function summary(values) {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return 'n/a';
  const med = v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
  return `min ${v[0].toFixed(1)} median ${med.toFixed(1)} max ${v[v.length - 1].toFixed(1)} ms`;
}

async function main(argv) {
  const usage = (m) => {
    process.stderr.write(`first_frame: ${m}\nusage: first_frame.js [--runs N] [--viewport WxH] NAME=SITE_DIR...\n`);
    process.exit(2);
  };
  let runs = 10;
  let viewport = { width: 640, height: 480 };
  const sites = [];
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') {
      runs = Number(argv[++i]);
      if (!Number.isInteger(runs) || runs < 1) usage('--runs needs a whole number of at least 1');
    } else if (a === '--viewport') {
      const m = /^(\d+)x(\d+)$/.exec(argv[++i] || '');
      if (!m) usage('--viewport needs WIDTHxHEIGHT');
      viewport = { width: Number(m[1]), height: Number(m[2]) };
    } else {
      const m = /^([^=]+)=(.+)$/.exec(a);
      if (!m) usage(`'${a}' is not NAME=SITE_DIR`);
      if (!fs.existsSync(path.join(m[2], 'index.html'))) usage(`${m[2]} has no index.html`);
      sites.push({ name: m[1], root: m[2], first: [], second: [], html: [], js: [], wasm: [], put: [] });
    }
  }
  if (!sites.length) usage('no site given');
  const { chromium } = require('playwright-core');
  const { startServer } = require('./lib');
  const args = ['--disable-background-networking', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.ZP_CHROMIUM || '/usr/bin/chromium', args });
  const servers = [];
  let status = 0;
  try {
    for (const s of sites) {
      const server = await startServer([s.root]);
      servers.push(server);
      s.url = server.url;
    }
    const decoder = await (await browser.newContext()).newPage();
    for (let r = 0; r < runs; r++) {
      // Interleaved, each run starting with the next site, so that no site always goes first.
      for (let k = 0; k < sites.length; k++) {
        const s = sites[(r + k) % sites.length];
        const v = await measureVisits(browser, decoder, s.url, viewport);
        for (const [key, load] of [['first', v.first], ['second', v.second]]) {
          if (!Number.isFinite(load.firstFrameMs)) {
            console.error(`${s.name}: run ${r + 1}, ${key} visit: no frame showed the picture`);
            status = 1;
          }
          s[key].push(load.firstFrameMs);
        }
        s.html.push(v.first.html);
        s.js.push(v.first.js);
        s.wasm.push(v.first.wasm);
        s.put.push(v.first.put);
        if (process.env.ZP_FRAMES) console.log(s.name, JSON.stringify(v.first.frames.map((f) => [+f.ms.toFixed(1), f.lit])), v.first.put);
      }
    }
    console.log(`navigation start -> first frame with the picture, ${runs} loads each, ` +
      `${viewport.width}x${viewport.height}, interleaved:`);
    for (const s of sites) {
      console.log(`${s.name}: first visit ${summary(s.first)}; second visit ${summary(s.second)}`);
      console.log(`${s.name}:   first visit's arrivals: html ${summary(s.html)}; js ${summary(s.js)}; ` +
        `wasm ${summary(s.wasm)}; the program's first put ${summary(s.put)}`);
    }
  } finally {
    await browser.close();
    for (const s of servers) await s.close();
  }
  return status;
}

module.exports = { measureLoad, measureVisits, pickFirstFrame, summary };

if (require.main === module) {
  main(process.argv.slice(2)).then((status) => process.exit(status), (e) => {
    console.error(`first_frame: ${e.message}`);
    process.exit(1);
  });
}
