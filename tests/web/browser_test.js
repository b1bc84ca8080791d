// The game in a real browser: headless Chromium plays the page from a local server, and its
// canvas is compared pixel by pixel with the headless host's frame at the same moments.
// Usage (through tests/web/run.sh): node browser_test.js game|touch|report|page|offline|figures|headful
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const lib = require('./lib');
const firstFrame = require('./first_frame');

const part = process.argv[2];
const FIXTURES = path.join(__dirname, 'fixtures');

// A pointer position that drops piece k (1..6) into its hole.
const DROP_X = [0, 32, 96, 184, 288, 408, 552];
const DROP_Y = 80;

let browser;
let server;
// Each part's own set-up starts these (the root's hooks do not run in order with it).
async function start(roots) {
  browser = await lib.launchBrowser();
  server = await lib.startServer(roots);
}
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// Compares each snap of the page with the headless host's frame of the same name; a differing
// pair is saved as PNGs in WORK for a look.
function checkSnaps(dir, snaps, names) {
  for (const name of names) {
    assert.ok(snaps.has(name), `the page was not read at ${name}`);
    const page = snaps.get(name);
    const ref = lib.readReferenceFrame(dir, name);
    const { differing, first } = lib.compareFrames(page, ref);
    if (differing > 0) {
      lib.writePng(path.join(dir, `${name}-page.png`), page);
      lib.writePng(path.join(dir, `${name}-headless.png`), ref);
    }
    assert.equal(differing, 0, `${name}: ${differing} pixels differ from the headless host's, first at ${first} ` +
      `(both saved in ${dir})`);
  }
}

// The first stage of every game script: the title, read twice in two blink phases, then a
// pointer motion that starts the board.
function titleAndBoard(tod, start) {
  return `tod ${tod}
snap 0.5 title-a
snap 0.75 title-b
${start}
layout 2.5 first
snap 2.5 board
`;
}

async function firstLayout(name, tod, start) {
  const dir = lib.runReference(name, titleAndBoard(tod, start));
  return JSON.parse(fs.readFileSync(path.join(dir, 'first.json'), 'utf8')).pieces;
}

if (part === 'game') {
  // A time of day whose two games differ in colours and layout.
  const tod = 33423.25;
  let snaps;
  let dir;
  let script;
  let page;
  before(async () => {
    await start([lib.TEST_SITE(), FIXTURES]);
    const pieces = await firstLayout('game-layout', tod, 'move 2.0 100 100');
    script = titleAndBoard(tod, 'move 2.0 100 100');
    // Largest piece first: to the piece, click, over its hole, click (either button).
    let t = 3;
    for (let k = 6; k >= 1; k--, t += 1) {
      const [x, y] = pieces[k - 1];
      script += `move ${t} ${x} ${y}\ndown ${t + 0.25} 0\nup ${t + 0.25} 0\n`;
      script += `move ${t + 0.5} ${DROP_X[k]} ${DROP_Y}\nsnap ${t + 0.6} carrying-${k}\n`;
      script += `down ${t + 0.75} ${k % 2}\nup ${t + 0.75} ${k % 2}\nsnap ${t + 0.9} dropped-${k}\n`;
    }
    // The sixth drop was at 8.75; the pause; the face at 9.75 puts the pointer below it.
    // A motion during the pause, then one into the face: the game's pointer goes where the
    // face put it and follows the real one from there (40 pixels above it).
    script += `move 9.2 320 400
snap 10.5 face
realmove 11.0 330 290 330 250
snap 12.0 next-board
key 13.0 27 1
ica 13.5 quit
`;
    dir = lib.runReference('game', script);
    page = await lib.openGame(browser, server.url, { tod });
    snaps = new Map();
    await lib.play(page, script, async (name, frame) => { snaps.set(name, frame); });
  });

  test('the title blinks: two phases, each the headless host\'s picture', () => {
    checkSnaps(dir, snaps, ['title-a', 'title-b']);
    assert.equal(snaps.get('title-a').width, 720, 'the title is the 720x400 text screen');
    assert.ok(lib.compareFrames(snaps.get('title-a'), snaps.get('title-b')).differing > 0,
      'the title looks the same in both blink phases');
  });

  test('the board after a pointer motion', () => {
    checkSnaps(dir, snaps, ['board']);
    assert.equal(snaps.get('board').width, 640);
  });

  test('all six pieces carried and dropped with the mouse', () => {
    const names = [];
    for (let k = 6; k >= 1; k--) names.push(`carrying-${k}`, `dropped-${k}`);
    checkSnaps(dir, snaps, names);
    assert.ok(lib.compareFrames(snaps.get('board'), snaps.get('dropped-1')).differing > 0);
  });

  test('the face, with the pointer where the game put it', () => {
    checkSnaps(dir, snaps, ['face']);
  });

  test('the next board, reached by following the real pointer from there', () => {
    checkSnaps(dir, snaps, ['next-board']);
    assert.ok(lib.compareFrames(snaps.get('board'), snaps.get('next-board')).differing > 0,
      'the next board is the first one again');
  });

  test('Esc opens menu.html beside the page with the communication area', async () => {
    const ica = fs.readFileSync(path.join(dir, 'quit.txt'), 'utf8').trim();
    assert.match(ica, /^09[0-9a-f]{30}$/);
    await page.waitForURL((u) => u.pathname.endsWith('/menu.html'), { timeout: 10000 });
    const url = new URL(page.url());
    assert.equal(url.searchParams.get('ica'), ica);
    assert.equal(await page.textContent('#ica'), ica, 'the launcher page got it');
    assert.deepEqual(page.zpErrors, []);
  });
} else if (part === 'touch') {
  const tod = 51234.5;
  let snaps;
  let dir;
  let page;
  before(async () => {
    await start([lib.TEST_SITE()]);
    const begin = 'touchstart 2.0 100 100\ntouchend 2.1 100 100';
    const pieces = await firstLayout('touch-layout', tod, begin);
    let script = titleAndBoard(tod, begin);
    // Each piece: a finger down on it picks it up, a drag carries it over its hole, a tap
    // there drops it.
    let t = 3;
    for (let k = 6; k >= 1; k--, t += 1) {
      const [x, y] = pieces[k - 1];
      script += `touchstart ${t} ${x} ${y}\n`;
      for (let s = 1; s <= 5; s++) {
        const px = Math.round(x + (DROP_X[k] - x) * s / 5);
        const py = Math.round(y + (DROP_Y - y) * s / 5);
        script += `touchmove ${(t + 0.1 * s).toFixed(2)} ${px} ${py}\n`;
      }
      script += `snap ${t + 0.55} carried-${k}\ntouchend ${t + 0.6} ${DROP_X[k]} ${DROP_Y}\n`;
      script += `touchstart ${t + 0.75} ${DROP_X[k]} ${DROP_Y}\ntouchend ${t + 0.8} ${DROP_X[k]} ${DROP_Y}\n`;
      script += `snap ${t + 0.9} dropped-${k}\n`;
    }
    // Left alone for a minute, the next board times out: the timeout's exception unwinds the
    // waits the page is sleeping in, and the title comes back.
    script += `snap 10.5 face
touchstart 11.0 330 250
touchend 11.1 330 250
snap 12.0 next-board
snap 70.0 still-the-board
snap 73.5 title-after-timeout
`;
    dir = lib.runReference('touch', script);
    page = await lib.openGame(browser, server.url, { tod, touch: true });
    snaps = new Map();
    await lib.play(page, script, async (name, frame) => { snaps.set(name, frame); });
  });

  test('a whole board played by touch: drag to carry, tap to drop', () => {
    const names = ['board'];
    for (let k = 6; k >= 1; k--) names.push(`carried-${k}`, `dropped-${k}`);
    checkSnaps(dir, snaps, names);
  });

  test('the face by touch, and a touch into it starts the next board', () => {
    checkSnaps(dir, snaps, ['face', 'next-board']);
    assert.ok(lib.compareFrames(snaps.get('board'), snaps.get('next-board')).differing > 0);
  });

  test('a minute without input: the timeout unwinds to the title', () => {
    checkSnaps(dir, snaps, ['still-the-board', 'title-after-timeout']);
    assert.equal(snaps.get('still-the-board').width, 640);
    assert.equal(snaps.get('title-after-timeout').width, 720, 'back at the text title');
    assert.deepEqual(page.zpErrors, []);
  });
} else if (part === 'report') {
  const tod = 70000.5;
  let snaps;
  let ended;
  let dir;
  let page;
  before(async () => {
    await start([lib.TEST_SITE()]); // no menu.html beside the page
    // F12 at the report, which any key of the game's ends: the page leaves F12 to the browser.
    const script = `${titleAndBoard(tod, 'move 2.0 300 300')}key 3.0 27 1
snap 3.5 report
press 3.6 F12
snap 3.7 after-f12
key 4.0 97 0
snap 4.5 after-key
`;
    dir = lib.runReference('report', script);
    page = await lib.openGame(browser, server.url, { tod });
    snaps = new Map();
    ended = new Map();
    await lib.play(page, script, async (name, frame) => {
      snaps.set(name, frame);
      ended.set(name, await page.evaluate(() => Module.zpWeb.ended));
    });
  });

  test('Esc without menu.html: "File not found" and "Hit any key to return to system"', () => {
    checkSnaps(dir, snaps, ['board', 'report']);
    assert.ok(page.url().endsWith('?tod=70000.5'), `the page left: ${page.url()}`);
  });

  test('F12 never reaches the game in the page: the report still waits for its key', () => {
    checkSnaps(dir, snaps, ['after-f12']);
    assert.equal(ended.get('after-f12'), false, 'F12 ended the report: the game got it');
  });

  test('a key ends it: the canvas keeps the report, the page says "ended"', async () => {
    checkSnaps(dir, snaps, ['after-key']);
    assert.equal(lib.compareFrames(snaps.get('report'), snaps.get('after-key')).differing, 0);
    assert.equal(await page.textContent('#status'), 'ended');
    assert.equal(await page.isVisible('#status'), true);
    assert.equal(await page.evaluate(() => Module.zpWeb.ended), true);
    assert.deepEqual(page.zpErrors, []);
  });

  test('the page: the largest 4:3 canvas, sharp, black around it, no system cursor; fullscreen', async () => {
    const page = await lib.openGame(browser, server.url, { viewport: { width: 1000, height: 600 } });
    const box = () => page.evaluate(() => {
      const c = document.getElementById('screen');
      const r = c.getBoundingClientRect();
      const st = getComputedStyle(c);
      return { x: r.left, y: r.top, w: r.width, h: r.height, rendering: st.imageRendering, cursor: st.cursor,
        bg: getComputedStyle(document.body).backgroundColor };
    });
    let b = await box();
    assert.deepEqual([b.x, b.y, b.w, b.h], [100, 0, 800, 600]);
    assert.equal(b.rendering, 'pixelated');
    assert.equal(b.cursor, 'none');
    assert.equal(b.bg, 'rgb(0, 0, 0)');
    await page.setViewportSize({ width: 500, height: 800 });
    b = await box();
    assert.deepEqual([b.x, b.y, b.w, b.h], [0, 212.5, 500, 375]);
    const full = () => page.evaluate(() => (document.fullscreenElement ? document.fullscreenElement.id : ''));
    for (const [how, on, off] of [
      ['F11', () => page.keyboard.press('F11'), () => page.keyboard.press('F11')],
      ['Alt+Enter', () => page.keyboard.press('Alt+Enter'), () => page.keyboard.press('Alt+Enter')],
      ['the button', () => page.click('#full'), () => page.click('#full')],
    ]) {
      await on();
      await page.waitForFunction(() => document.fullscreenElement !== null);
      assert.equal(await full(), 'stage', `${how} makes the page fullscreen`);
      await off();
      await page.waitForFunction(() => document.fullscreenElement === null);
    }
    // None of them reached the game: still the title, which any key but Esc leaves alone and
    // a click on the button would not.
    assert.equal((await lib.readCanvas(page)).width, 720);
    assert.deepEqual(page.zpErrors, []);
    await page.context().close();
  });
} else if (part === 'page') {
  before(async () => {
    await start([lib.SITE()]);
  });

  test('the player\'s page carries no test hooks; the test page does', async () => {
    const read = (site, f) => fs.readFileSync(path.join(site, f), 'utf8');
    assert.ok(!read(lib.SITE(), 'zephorandule.js').includes('zpTest'), 'the player\'s JS defines zpTest');
    assert.ok(read(lib.TEST_SITE(), 'zephorandule.js').includes('zpTest'),
      'the test page has no zpTest: the check above means nothing');
    // Asked for the old test clock, the player's page runs on the real one.
    for (const query of ['?test=1&tod=1000', '?tod=1000']) {
      const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
      const page = await context.newPage();
      await page.goto(server.url + query);
      await page.waitForFunction(() => window.Module && Module.zpWeb && Module.zpWeb.firstFrameMs > 0);
      assert.equal(await page.evaluate(() => typeof window.zpTest), 'undefined', `${query}: zpTest is there`);
      // Each flip wakes the program or is put by the page itself.
      const flips = () => page.evaluate(() => Module.zpWeb.stats.waits + Module.zpWeb.stats.pageFlips);
      const before = await flips();
      await page.waitForTimeout(1000);
      assert.ok(await flips() > before + 2, `${query}: the title does not blink by the real clock`);
      await context.close();
    }
  });

  // On the real clock, the player's page: once the title has flipped twice with nothing else
  // due, the page puts the blink's two bands itself and the program sleeps. Each picture is read
  // in the middle of a blink phase (host time from the page's startMs), so a flip late by a few
  // milliseconds still reads as its phase.
  test('the title on the real clock: the page flips the blink by itself, the game\'s pictures at the game\'s moments', async () => {
    // The headless host's title in phase 0 (host time / half period even: shown) and phase 1, as
    // masks of the lit pixels: the title's colour comes from the time of day, which the player's
    // page takes from its own clock.
    const dir = lib.runReference('blink', 'tod 0\nsnap 0.5 title-a\nsnap 0.75 title-b\n');
    const mask = (f) => {
      const data = Buffer.alloc(f.width * f.height * 4);
      for (let i = 0; i < f.width * f.height; i++) data.fill(f.data[i * 4] | f.data[i * 4 + 1] | f.data[i * 4 + 2] ? 255 : 0, i * 4, i * 4 + 3);
      return { width: f.width, height: f.height, data };
    };
    const phases = [mask(lib.readReferenceFrame(dir, 'title-a')), mask(lib.readReferenceFrame(dir, 'title-b'))];
    const page = await lib.openGame(browser, server.url);
    const half = 1000 * 16 / 70;
    // The canvas in the middle of the next phase, and that phase; with `wake`, the program is
    // woken first (a gamepadconnected event with no pad: nothing for the program to read) and
    // the canvas read once it has run.
    const sample = async (wake) => {
      const r = await page.evaluate(async ({ half, wake }) => {
        const w = Module.zpWeb;
        const phase = Math.floor((performance.now() - w.startMs) / half) + 1;
        const at = w.startMs + (phase + 0.5) * half;
        while (performance.now() < at) await new Promise((res) => setTimeout(res, Math.max(0, at - performance.now())));
        if (wake) {
          window.dispatchEvent(new Event('gamepadconnected'));
          await new Promise((res) => setTimeout(res, 0));
        }
        const late = performance.now() - at;
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let text = '';
        for (let i = 0; i < d.length; i += 0x8000) text += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return { phase, late, width: c.width, height: c.height, data: btoa(text) };
      }, { half, wake });
      const frame = { width: r.width, height: r.height, data: Buffer.from(r.data, 'base64') };
      return { phase: r.phase, late: r.late, frame: mask(frame) };
    };
    const check = async (what, wake) => {
      const { phase, late, frame } = await sample(wake);
      if (late > half / 2 - 10) return false;  // read too late to tell: this machine was too busy
      const { differing, first } = lib.compareFrames(frame, phases[phase & 1]);
      if (differing > 0) lib.writePng(path.join(dir, `${what}-phase-${phase}.png`), frame);
      assert.equal(differing, 0, `${what}: phase ${phase} (${(phase & 1) ? 'title-b' : 'title-a'}): ${differing} pixels ` +
        `lit or dark otherwise, first at ${first} (the mask saved in ${dir})`);
      return true;
    };
    const stats = () => page.evaluate(() => ({ ...Module.zpWeb.stats, latencies: 0 }));
    await page.waitForTimeout(4000);  // the title's own pause, then two flips of the program's
    const s0 = await stats();
    let checked = 0;
    for (let i = 0; i < 8; i++) if (await check(`the page's flip ${i}`, false)) checked++;
    const s1 = await stats();
    assert.ok(checked >= 6, `only ${checked} of 8 pictures read in time`);
    assert.equal(s1.waits - s0.waits, 0, 'the program woke while only the blink was due');
    assert.ok(s1.pageFlips - s0.pageFlips >= 7, `the page put ${s1.pageFlips - s0.pageFlips} flips in 8 phases`);
    // Woken in either phase, the program shows its own picture; then it flips twice itself and
    // the page takes over again.
    for (let i = 0; i < 4; i++) await check(`woken, ${i}`, true);
    const s2 = await stats();
    assert.ok(s2.waits - s1.waits >= 4, 'the events did not wake the program');
    await page.waitForTimeout(1000);
    const s3 = await stats();
    for (let i = 0; i < 4; i++) await check(`the page's flip after the wake-ups ${i}`, false);
    const s4 = await stats();
    assert.equal(s4.waits - s3.waits, 0, 'the program kept waking for the blink after the wake-ups');
    assert.deepEqual(page.zpErrors, []);
    await page.context().close();
  });

  test('the canvas context the page makes while it loads has the attributes the program asks for', async () => {
    // The program's getContext returns the page's context whatever it asks: the two must agree.
    const library = fs.readFileSync(path.join(process.env.ZP_ROOT, 'src/host/web/library_zephorandule.js'), 'utf8');
    const m = library.match(/getContext\('2d',\s*\{([^}]*)\}\)/);
    assert.ok(m, 'library_zephorandule.js makes no 2D context');
    const asked = Object.fromEntries(m[1].split(',').map((kv) => kv.split(':').map((x) => x.trim()))
      .map(([k, v]) => [k, v === 'true' ? true : v === 'false' ? false : v]));
    assert.ok(Object.keys(asked).length > 0);
    const page = await lib.openGame(browser, server.url);
    const got = await page.evaluate(() => document.getElementById('screen').getContext('2d').getContextAttributes());
    for (const [k, v] of Object.entries(asked)) assert.equal(got[k], v, `the canvas context's ${k}`);
    assert.deepEqual(page.zpErrors, []);
    await page.context().close();
  });

  test('the player\'s page: the first picture before its callbacks, which then come unasked; motion starts the board', async () => {
    const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    // Nothing but the page's own time: no input comes before the callbacks are there.
    await page.waitForFunction(() => window.Module && Module.zpWeb && Module.zpWeb.listening, null, { timeout: 5000 });
    const at = await page.evaluate(() => ({ picture: Module.zpWeb.firstFrameMs, listening: Module.zpWeb.listeningMs,
      width: document.getElementById('screen').width }));
    assert.ok(at.picture > 0 && at.listening >= at.picture,
      `the callbacks came at ${at.listening} ms, the first picture at ${at.picture} ms`);
    assert.equal(at.width, 720, 'the title is not on the canvas');
    // The title takes a motion once its opening pause is over: the mouse goes back and forth
    // until the board is there (the first motion only finds the mouse, whose place is unknown).
    const board = () => page.evaluate(() => document.getElementById('screen').width === 640);
    for (let i = 0; i < 25 && !(await board()); i++) {
      await page.mouse.move(100 + (i % 2) * 40, 100 + (i % 2) * 30);
      await page.waitForTimeout(200);
    }
    assert.ok(await board(), 'the pointer\'s motion never reached the game');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the fullscreen button never lies over the picture, at any shape of window', async () => {
    // [viewport, the button shown]: shown wherever a bar at the right or the top holds it.
    const shapes = [
      ['4:3', 640, 480, false], ['4:3 large', 1280, 960, false], ['4:3 odd', 1023, 767, false],
      ['a little wider', 660, 480, false], ['a little taller', 640, 500, false],
      ['wide enough', 720, 480, true], ['tall enough', 640, 560, true],
      ['wider', 1000, 600, true], ['16:9', 1920, 1080, true], ['taller', 500, 800, true],
      ['phone portrait', 390, 844, true], ['phone landscape', 844, 390, true],
    ];
    const page = await lib.openGame(browser, server.url, { viewport: { width: shapes[0][1], height: shapes[0][2] } });
    for (const [name, width, height, shown] of shapes) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(50);
      const r = await page.evaluate(() => {
        const box = (e) => { const b = e.getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
        const controls = [...document.querySelectorAll('button, a, input, select, [role=button], [tabindex]')]
          .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')
          .map((e) => ({ id: e.id || e.tagName, ...box(e) }));
        return { canvas: box(document.getElementById('screen')), controls, full: !document.getElementById('full').hidden };
      });
      assert.equal(r.full, shown, `${name} (${width}x${height}): the button ${shown ? 'is hidden' : 'is shown'}`);
      const c = r.canvas;
      for (const k of r.controls) {
        const overlaps = k.l < c.r && k.r > c.l && k.t < c.b && k.b > c.t;
        assert.ok(!overlaps, `${name} (${width}x${height}): ${k.id} at (${k.l}, ${k.t})-(${k.r}, ${k.b}) lies over ` +
          `the canvas (${c.l}, ${c.t})-(${c.r}, ${c.b})`);
      }
    }
    assert.deepEqual(page.zpErrors, []);
    await page.context().close();
    // Opened at a shape with bars (no resize to place it again), the first frame shows the button;
    // opened without bars, it never shows.
    for (const [width, height, shown] of [[1000, 600, true], [640, 480, false]]) {
      const opened = await lib.openGame(browser, server.url, { viewport: { width, height } });
      await opened.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.equal(await opened.evaluate(() => !document.getElementById('full').hidden), shown,
        `opened at ${width}x${height}: the button ${shown ? 'is hidden' : 'is shown'}`);
      await opened.context().close();
    }
  });
} else if (part === 'offline') {
  const tod = 33423.25;
  const buildOf = (page) => page.evaluate(() => document.querySelector('meta[name=zephorandule-build]').content);
  const cacheNames = (page) => page.evaluate(() => caches.keys());
  let context;
  let page;
  let build;
  before(async () => {
    await start([lib.TEST_SITE(), FIXTURES]); // menu.html beside the page while online
    context = await browser.newContext({ viewport: { width: 640, height: 480 } });
    page = await lib.openGame(browser, server.url, { tod, context });
    build = await buildOf(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { polling: 100 });
  });

  test('installed: the manifest parses, its icons load, the service worker keeps this build', async () => {
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest has errors');
    const m = JSON.parse(manifest.data);
    assert.equal(m.name, 'ZEPHORANDULE');
    assert.ok(['fullscreen', 'standalone'].includes(m.display));
    assert.equal(m.theme_color, '#000000');
    assert.equal(m.background_color, '#000000');
    assert.equal(m.orientation, 'landscape');
    const sizes = await page.evaluate(async (icons) => Promise.all(icons.map(async (i) => {
      const b = await createImageBitmap(await (await fetch(i.src)).blob());
      return `${i.sizes}=${b.width}x${b.height}`;
    })), m.icons);
    assert.deepEqual(sizes.sort(), ['192x192=192x192', '512x512=512x512']);
    // A navigation asks the network while the worker starts, not after.
    const preload = await page.evaluate(async () => (await navigator.serviceWorker.ready).navigationPreload.getState());
    assert.equal(preload.enabled, true, 'the worker leaves navigation preload off');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    // A browser context of its own is incognito, which no browser installs from.
    const errors = installabilityErrors.map((e) => e.errorId).filter((e) => e !== 'in-incognito');
    assert.deepEqual(errors, [], 'the page cannot be installed');
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller.state), 'activated');
    assert.deepEqual(await cacheNames(page), [`zephorandule-${build}`]);
    const cached = await page.evaluate(async (name) => (await (await caches.open(name)).keys())
      .map((r) => new URL(r.url).pathname.replace(/.*\//, '') + new URL(r.url).search), `zephorandule-${build}`);
    for (const f of ['index.html', `zephorandule.js?b=${build}`, `zephorandule.wasm?b=${build}`, 'icon-192.png',
      'icon-512.png', 'manifest.webmanifest']) {
      assert.ok(cached.includes(f), `${f} is not cached (${cached.join(' ')})`);
    }
    assert.ok(!cached.some((f) => f.startsWith('menu.html')), 'menu.html is cached');
  });

  test('offline: the page reloads and a whole board is played, and Esc finds no menu.html', async () => {
    const pieces = await firstLayout('offline-layout', tod, 'move 2.0 100 100');
    let script = titleAndBoard(tod, 'move 2.0 100 100');
    let t = 3;
    for (let k = 6; k >= 1; k--, t += 1) {
      const [x, y] = pieces[k - 1];
      script += `move ${t} ${x} ${y}\ndown ${t + 0.25} 0\nup ${t + 0.25} 0\n`;
      script += `move ${t + 0.5} ${DROP_X[k]} ${DROP_Y}\nsnap ${t + 0.6} carrying-${k}\n`;
      script += `down ${t + 0.75} 0\nup ${t + 0.75} 0\nsnap ${t + 0.9} dropped-${k}\n`;
    }
    script += 'snap 10.5 face\nkey 11.0 27 1\nsnap 11.5 report\n';
    const dir = lib.runReference('offline', script);
    await context.setOffline(true);
    assert.equal(await page.evaluate(() => fetch('menu.html', { method: 'HEAD' }).then(() => 'answered', () => 'cut')), 'cut');
    await page.reload();
    await lib.waitForGame(page, true);
    assert.equal(await buildOf(page), build);
    const snaps = new Map();
    await lib.play(page, script, async (name, frame) => { snaps.set(name, frame); });
    const names = ['title-a', 'title-b', 'board', 'face', 'report'];
    for (let k = 6; k >= 1; k--) names.push(`carrying-${k}`, `dropped-${k}`);
    checkSnaps(dir, snaps, names);
    assert.ok(new URL(page.url()).pathname.endsWith('/'), `the page left offline: ${page.url()}`);
    assert.deepEqual(page.zpErrors, []);
    await context.setOffline(false);
  });

  test('a new build served over the old one replaces its cache, and runs offline', async () => {
    const next = path.join(lib.WORK(), 'next');
    fs.cpSync(lib.TEST_SITE(), next, { recursive: true });
    const id = 'next-build';
    for (const f of ['index.html', 'sw.js']) {
      const file = path.join(next, f);
      const text = fs.readFileSync(file, 'utf8');
      assert.ok(text.includes(build), `${f} does not name the build`);
      fs.writeFileSync(file, text.split(build).join(id));
    }
    const port = new URL(server.url).port;
    await server.close();
    server = await lib.startServer([next, FIXTURES], port);
    await page.reload();
    await lib.waitForGame(page, true);
    assert.equal(await buildOf(page), id, 'online, the page is the new build');
    // The new build's worker installs its cache, then removes the old one.
    let names = [];
    for (let i = 0; i < 100; i++) {
      names = await cacheNames(page);
      if (names.join() === `zephorandule-${id}`) break;
      await page.waitForTimeout(100);
    }
    assert.deepEqual(names, [`zephorandule-${id}`], 'the caches after the new build was served');
    await context.setOffline(true);
    await page.reload();
    await lib.waitForGame(page, true);
    assert.equal(await buildOf(page), id, 'offline, the page is the new build');
    const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)
      .filter((n) => /zephorandule\.(js|wasm)/.test(n)).map((n) => n.replace(/.*\//, '')));
    assert.deepEqual(loaded.sort(), [`zephorandule.js?b=${id}`, `zephorandule.wasm?b=${id}`]);
    await page.evaluate(() => window.zpTest.advanceTo(500000));
    assert.equal((await lib.readCanvas(page)).width, 720, 'the title');
    assert.deepEqual(page.zpErrors, []);
  });
} else if (part === 'figures') {
  // Measured and reported, never asserted as times; what is asserted are counts of wake-ups,
  // which do not depend on the machine's speed.
  const seconds = Number(process.env.ZP_IDLE_SECONDS || 10);
  const figures = [];
  const report = (line) => {
    figures.push(line);
    console.log(`# ${line}`);
  };
  const hz = lib.clockTicksPerSecond();
  const stats = (page) => page.evaluate(() => JSON.parse(JSON.stringify(Module.zpWeb.stats)));
  // CPU of the whole browser and the program's wake-ups over `seconds` of real time.
  async function idle(page) {
    const s0 = await stats(page);
    const t0 = lib.browserTicks(server.pid);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const t1 = lib.browserTicks(server.pid);
    const s1 = await stats(page);
    return { cpu: (100 * (t1 - t0)) / hz / seconds, ticks: t1 - t0, waits: s1.waits - s0.waits,
      presents: s1.presents - s0.presents, pageFlips: s1.pageFlips - s0.pageFlips };
  }
  before(async () => {
    await start([lib.SITE()]);
  });
  after(() => {
    const out = path.join(lib.WORK(), 'web-figures.txt');
    fs.writeFileSync(out, figures.join('\n') + '\n');
    console.log(`# figures written to ${out}`);
  });

  test('page weight: wasm + js, gzipped', () => {
    let total = 0;
    for (const f of ['zephorandule.wasm', 'zephorandule.js']) {
      const bytes = fs.readFileSync(path.join(lib.SITE(), f));
      const gz = zlib.gzipSync(bytes, { level: 9 }).length;
      total += gz;
      report(`${f}: ${bytes.length} bytes, ${gz} gzipped`);
    }
    report(`page weight (wasm + js, gzip -9): ${total} bytes = ${(total / 1024).toFixed(1)} KiB`);
    assert.ok(total > 0);
  });

  // Read off Chromium's trace (first_frame.js): the navigation's start and a screenshot of every
  // frame drawn; nothing in the page measures. First its rule on a page whose picture shows at a
  // known moment: a status line before it is not the picture.
  test('the first frame is read off the trace: a page whose picture shows 250 ms after its load', async () => {
    const fixtures = await lib.startServer([FIXTURES]);
    const decoder = await (await browser.newContext()).newPage();
    try {
      const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
      const page = await context.newPage();
      const url = `${fixtures.url}first-frame/index.html`;
      const load = await firstFrame.measureLoad(browser, page, decoder, url);
      const drawn = await page.evaluate(() => window.drawnAt);
      await context.close();
      assert.ok(drawn >= 250, `the fixture drew at ${drawn} ms`);
      assert.ok(load.frames.some((f) => f.lit > 0 && f.ms < drawn), 'no frame showed the status line before the picture');
      assert.ok(load.firstFrameMs >= drawn && load.firstFrameMs < drawn + 1000,
        `the picture drawn at ${drawn.toFixed(1)} ms was found at ${load.firstFrameMs} ms ` +
        `(frames ${JSON.stringify(load.frames)})`);
    } finally {
      await decoder.context().close();
      await fixtures.close();
    }
  });

  test('load to first frame: navigation start to the first frame with the title (trace)', async () => {
    const decoder = await (await browser.newContext()).newPage();
    const loads = { first: [], second: [], js: [], wasm: [] };
    for (let i = 0; i < 10; i++) {
      const v = await firstFrame.measureVisits(browser, decoder, server.url, { width: 640, height: 480 });
      loads.first.push(v.first.firstFrameMs);
      loads.second.push(v.second.firstFrameMs);
      loads.js.push(v.first.js);
      loads.wasm.push(v.first.wasm);
    }
    await decoder.context().close();
    report(`navigation start -> first frame with the title (Chromium's trace), 10 loads: first visit ` +
      `${firstFrame.summary(loads.first)}; second visit ${firstFrame.summary(loads.second)}; ` +
      `the JS in at ${firstFrame.summary(loads.js)}, the wasm at ${firstFrame.summary(loads.wasm)}`);
    for (const key of ['first', 'second']) {
      assert.ok(loads[key].every((f) => Number.isFinite(f) && f > 0), `${key} visits: a load showed no picture`);
    }
  });

  test('idle at the title, hidden, and on the board: CPU of the whole browser', async () => {
    // Each measurement starts after the page has settled: the first seconds after a load or a
    // new screen include the engine's own compiling and collecting.
    const settle = 5000;
    const blank = await lib.idleBlank(browser, seconds, settle, server.pid);
    report(`about:blank beside it, ${seconds} s: ${blank.cpu.toFixed(2)}% of one core (${blank.ticks} ticks)`);
    const page = await lib.openGame(browser, server.url);
    await page.waitForTimeout(settle);
    const title = await idle(page);
    report(`idle at the title (blinking), ${seconds} s: ${title.cpu.toFixed(2)}% of one core ` +
      `(${title.ticks} ticks), ${title.waits} wake-ups, ${title.presents} presents, ${title.pageFlips} flips put by the page`);
    // The text blinks every 16/70 s: the page puts each flip itself, the program sleeps.
    const flips = Math.ceil(seconds * 70 / 16);
    assert.ok(title.pageFlips >= flips - 3 && title.pageFlips <= flips + 3,
      `${title.pageFlips} flips put by the page at the title in ${seconds} s, the blink flips ${flips} times`);
    assert.equal(title.waits, 0, 'the program woke at the title with only the blink due');

    // Hidden: headless Chromium never hides a page of its own accord, so the page is told it
    // is hidden the way a browser tells it when its tab goes to the background.
    const setHidden = (hide) => page.evaluate((h) => {
      if (h) {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      } else {
        delete document.hidden;
        delete document.visibilityState;
      }
      document.dispatchEvent(new Event('visibilitychange'));
    }, hide);
    await setHidden(true);
    await page.waitForTimeout(500);
    const hidden = await idle(page);
    report(`hidden page at the title, ${seconds} s: ${hidden.cpu.toFixed(2)}% of one core ` +
      `(${hidden.ticks} ticks), ${hidden.waits} wake-ups, ${hidden.presents} presents`);
    assert.equal(hidden.waits, 0, 'a hidden page woke up');
    await setHidden(false);
    await page.waitForTimeout(500);
    assert.ok((await stats(page)).presents > 0);
    const shown = await stats(page);
    await page.waitForTimeout(1000);
    const again = await stats(page);
    assert.ok(again.waits + again.pageFlips > shown.waits + shown.pageFlips + 2, 'shown again, the title blinks again');

    await page.mouse.move(100, 100);
    await page.mouse.move(120, 110);
    await page.waitForTimeout(settle);
    const board = await idle(page);
    report(`idle on the board, ${seconds} s: ${board.cpu.toFixed(2)}% of one core ` +
      `(${board.ticks} ticks), ${board.waits} wake-ups`);
    assert.equal(board.waits, 0, 'the board woke up with nothing to do');
    assert.deepEqual(page.zpErrors, []);
    await page.context().close();
  });

  test('pointer event to canvas updated', async () => {
    const page = await lib.openGame(browser, server.url, { metrics: true });
    await page.mouse.move(100, 100);
    await page.waitForTimeout(1500); // the board
    await page.evaluate(() => { Module.zpWeb.stats.latencies.length = 0; });
    const moves = 300;
    for (let i = 0; i < moves; i++) {
      // Along a loop over the floor: every move a new logical pixel.
      const a = (i / moves) * 2 * Math.PI;
      await page.mouse.move(320 + Math.round(200 * Math.cos(a)), 320 + Math.round(120 * Math.sin(a)));
      await page.waitForTimeout(16);
    }
    await page.waitForTimeout(200);
    const entries = await page.evaluate(() => Module.zpWeb.stats.latencies.slice());
    const pct = (xs, p) => xs[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
    const sorted = (f) => entries.map(f).filter((v) => v >= 0).sort((a, b) => a - b);
    const line = (what, xs) => `${what}, ${xs.length} moves: p50 ${pct(xs, 50).toFixed(2)} ms, ` +
      `p99 ${pct(xs, 99).toFixed(2)} ms, max ${xs[xs.length - 1].toFixed(2)} ms`;
    const put = sorted((e) => e.put - e.handled);
    report(line('pointer event handled -> canvas updated (putImageData done)', put));
    report(line('pointer event created (its timeStamp) -> canvas updated', sorted((e) => e.put - e.input)));
    report(line('pointer event created -> start of the animation frame that shows the update',
      sorted((e) => (e.frame > 0 ? e.frame - e.input : -1))) + ' (one frame: 16.7 ms)');
    assert.ok(put.length >= moves * 0.9, `only ${put.length} of ${moves} moves were presented`);
    await page.context().close();
  });
} else if (part === 'headful') {
  // Chromium in a window on a private Xvfb (run.sh): a tab that another tab covers is hidden by
  // the browser itself, and the idle figures are the whole browser's with its window on the screen.
  const seconds = Number(process.env.ZP_IDLE_SECONDS || 10);
  const figures = [];
  const report = (line) => {
    figures.push(line);
    console.log(`# ${line}`);
  };
  before(async () => {
    server = await lib.startServer([lib.SITE()]);
  });
  after(() => {
    const out = path.join(lib.WORK(), 'web-figures-headful.txt');
    fs.writeFileSync(out, figures.join('\n') + '\n');
    console.log(`# figures written to ${out}`);
  });

  test('a tab behind another sleeps: no wake-ups while hidden, the blinking title when shown again', async () => {
    // The X pointer stays off the browser's window (800x700 at the screen's top left): the
    // browser tells a page it is shown under the pointer with a mouse move, which the game takes
    // for the player's.
    const pointer = lib.holdPointer(1270, 1010);
    await new Promise((r) => setTimeout(r, 200));
    const chrome = await lib.launchPlainBrowser(server.url, path.join(lib.WORK(), 'profile'));
    try {
      const gameTarget = async () => {
        for (let i = 0; i < 100; i++) {
          const { targetInfos } = await chrome.send('Target.getTargets');
          const t = targetInfos.find((x) => x.type === 'page' && x.url.startsWith(server.url));
          if (t) return t.targetId;
          await new Promise((r) => setTimeout(r, 100));
        }
        throw new Error('the game\'s tab never opened');
      };
      const targetId = await gameTarget();
      const { sessionId } = await chrome.send('Target.attachToTarget', { targetId, flatten: true });
      const js = async (expression) => {
        const r = await chrome.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, sessionId);
        if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
        return r.result.value;
      };
      const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
      for (let i = 0; i < 100 && !(await js('!!(window.Module && Module.zpWeb && Module.zpWeb.firstFrameMs)')); i++) await sleep(100);
      // The canvas's picture as a hash of its pixels.
      const picture = () => js(`(() => { const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let h = 2166136261;
        for (let i = 0; i < d.length; i++) h = Math.imul(h ^ d[i], 16777619) >>> 0; return c.width + 'x' + h; })()`);
      const stats = () => js('JSON.parse(JSON.stringify(Module.zpWeb.stats))');
      // The title's own pause is over by then: from there on only the blink wakes the page.
      await sleep(3000);
      const phases = new Set();
      for (let i = 0; i < 40 && phases.size < 2; i++) {
        phases.add(await picture());
        await sleep(50);
      }
      assert.equal(phases.size, 2, 'the title does not blink before the tab is covered');
      assert.equal(await js('document.visibilityState'), 'visible');
      const other = await chrome.send('Target.createTarget', { url: 'about:blank' });
      for (let i = 0; i < 100 && (await js('document.visibilityState')) !== 'hidden'; i++) await sleep(100);
      assert.equal(await js('document.visibilityState'), 'hidden', 'the tab behind another is not hidden');
      await sleep(500);
      const s0 = await stats();
      await sleep(5000);
      const s1 = await stats();
      report(`hidden behind another tab, 5 s: ${s1.waits - s0.waits} wake-ups (${s1.timerWakes - s0.timerWakes} by the timer, ` +
        `${s1.otherWakes - s0.otherWakes} by the page), ${s1.presents - s0.presents} presents`);
      assert.equal(s1.waits - s0.waits, 0, 'the hidden page woke up');
      assert.equal(s1.presents - s0.presents, 0, 'the hidden page drew');
      await chrome.send('Target.closeTarget', { targetId: other.targetId });
      await chrome.send('Target.activateTarget', { targetId });
      for (let i = 0; i < 100 && (await js('document.visibilityState')) !== 'visible'; i++) await sleep(100);
      assert.equal(await js('document.visibilityState'), 'visible', 'the tab is not shown again');
      // Shown again: only the title's two pictures, and both within a second (it blinks again).
      const seen = new Set();
      for (let i = 0; i < 20; i++) {
        const p = await picture();
        assert.ok(phases.has(p), 'shown again, the canvas is neither of the title\'s pictures');
        seen.add(p);
        await sleep(50);
      }
      assert.equal(seen.size, 2, 'shown again, the title does not blink');
      assert.ok((await stats()).presents > s1.presents);
    } finally {
      await chrome.close();
      await pointer.release();
    }
  });

  // The figures come from the idle meter (tools/measure-page-idle.js --headful), which starts
  // Chromium itself with the page in its first tab and drives nothing but the reading of the
  // game's counters: no emulated viewport or focus, so what it measures is what reaches the
  // screen, which it reads back off the X server.
  test('idle in a window, by the idle meter: about:blank, the blinking title on the screen, the board', () => {
    const json = path.join(lib.WORK(), 'idle.json');
    execFileSync(process.execPath, [path.join(__dirname, '../../tools/measure-page-idle.js'), '--headful',
      '--seconds', String(seconds), '--rounds', '1', '--json', json,
      'blank', `title=${lib.SITE()}`, `board=${lib.SITE()}:board`], { stdio: ['ignore', 'inherit', 'inherit'] });
    const [blank, title, board] = JSON.parse(fs.readFileSync(json, 'utf8')).results.headful.map((r) => r[0]);
    const cpu = (r) => `${r.cpu.whole.toFixed(2)}% of one core (${Object.keys(r.cpu).filter((k) => k !== 'whole').sort()
      .map((k) => `${k} ${r.cpu[k].toFixed(2)}`).join(', ')})`;
    report(`headful: about:blank, ${seconds} s: ${cpu(blank)}`);
    report(`headful: idle at the title (blinking), ${seconds} s: ${cpu(title)}, ${title.game.waits} wake-ups, ` +
      `${title.game.presents} presents, ${title.game.pageFlips} flips put by the page`);
    report(`headful: idle on the board, ${seconds} s: ${cpu(board)}, ${board.game.waits} wake-ups`);
    for (const [name, r] of [['the title', title], ['the board', board]]) {
      assert.equal(r.status, '', `${name}: the page says "${r.status}"`);
      assert.equal(r.visibility, 'visible', `${name}: the page was not shown`);
      assert.ok(r.screen.lit > 0, `${name}: the window on the screen is black`);
    }
    // The text blinks every 16/70 s: the page puts each flip while the program sleeps, and both
    // phases reach the screen; the board does nothing and shows one picture.
    const flips = Math.ceil(seconds * 70 / 16);
    assert.ok(title.game.pageFlips >= flips - 3 && title.game.pageFlips <= flips + 3,
      `${title.game.pageFlips} flips put by the page at the title in ${seconds} s, the blink flips ${flips} times`);
    assert.equal(title.game.waits, 0, 'the program woke at the title with only the blink due');
    assert.equal(title.screen.pictures, 2, 'the screen does not show the title blinking');
    assert.equal(board.game.waits, 0, 'the board woke up with nothing to do');
    assert.equal(board.screen.pictures, 1, 'the board on the screen changed with nothing to do');
  });
} else {
  console.error('usage: node browser_test.js game|touch|report|page|offline|figures|headful');
  process.exit(2);
}
