// The page with a gamepad: a scripted navigator.getGamepads stands in for a pad; a board is played
// with the pad alone on the test clock, and on the real clock nothing wakes the page without one.
// Usage (through tests/web/run.sh): node gamepad_test.js
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const lib = require('./lib');

const FIXTURES = path.join(__dirname, 'fixtures');
// A pointer position that drops piece k (1..6) into its hole; the pieces' half squares.
const DROP_X = [0, 32, 96, 184, 288, 408, 552];
const DROP_Y = 80;
const HALF = [0, 24, 32, 40, 48, 56, 64];

let browser;
let server; // the test page (its clock and zpTest) and menu.html
let player; // the page web.sh serves, on the real clock
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (player) player.close();
});

// Before the page's own script: navigator.getGamepads answers window.__pads, and
// window.__pad(state) connects, changes or (null) disconnects the one scripted pad.
function scriptedGamepads() {
  window.__pads = [];
  navigator.getGamepads = () => window.__pads;
  window.__pad = (s) => {
    const was = window.__pads.length > 0;
    if (s === null) {
      window.__pads = [];
    } else {
      const buttons = [];
      for (let i = 0; i < 17; i++) buttons.push({ pressed: (s.buttons || []).includes(i), value: 0 });
      window.__pads = [{ id: 'scripted', index: 0, connected: true, mapping: 'standard',
        axes: [s.x || 0, s.y || 0, 0, 0], buttons }];
    }
    const is = window.__pads.length > 0;
    if (was !== is) window.dispatchEvent(new Event(is ? 'gamepadconnected' : 'gamepaddisconnected'));
  };
}

async function openPage(query, from = server) {
  const context = await browser.newContext({ viewport: { width: 640, height: 480 } });
  const page = await context.newPage();
  page.zpErrors = [];
  page.on('pageerror', (e) => page.zpErrors.push(e.message));
  await page.addInitScript(scriptedGamepads);
  await page.goto(from.url + query);
  return page;
}

// The standard layout's buttons.
const A = 0, START = 9, UP = 12, DOWN = 13, LEFT = 14, RIGHT = 15;

// The next d-pad step from `at` along one axis, onto the next multiple of 8.
function stepFrom(at, dir) {
  const cell = Math.floor(at / 8);
  if (dir > 0) return (cell + 1) * 8;
  return (cell * 8 === at ? cell - 1 : cell) * 8;
}

// Where the canvas shows the pointer: the cross (not carrying: exact), or the carried piece's
// white square, whose left side is a white run 2h or 2h + 1 long (carrying: the pointer rounded
// down to 8). The board's own white frame is neither. Nothing when neither shows.
async function locate(page, half) {
  const f = await lib.readCanvas(page);
  const white = (x, y) => {
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return false;
    const i = (y * f.width + x) * 4;
    return f.data[i] === 255 && f.data[i + 1] === 255 && f.data[i + 2] === 255;
  };
  for (let x = 0; x < f.width; x++) {
    for (let y = 0; y < f.height; y++) {
      if (!white(x, y)) continue;
      if (half) {
        if (white(x, y - 1)) continue;
        let n = 0;
        while (white(x, y + n)) n++;
        if (n === 2 * half || n === 2 * half + 1) return { x: x + half, y: y + half, exact: false };
        continue;
      }
      let cross = true;
      for (let d = -7; d <= 7 && cross; d++) cross = white(x + d, y) && white(x, y + d);
      if (cross) return { x, y, exact: true };
    }
  }
  return null;
}

// The game's pointer steered to (tx, ty), multiples of 8, on the test clock: the stick most of
// the way, then single d-pad steps from where the canvas shows it.
async function steerTo(page, clock, tx, ty, half) {
  const at = async (us) => { clock.t = us; await page.evaluate((t) => window.zpTest.advanceTo(t), us); };
  const pad = async (s, hold) => { await page.evaluate((st) => window.__pad(st), s); await at(clock.t + hold); };
  let p = await locate(page, half);
  assert.ok(p, 'the pointer does not show');
  const dx = tx - p.x, dy = ty - p.y, d = Math.hypot(dx, dy);
  if (d > 40) {
    await pad({ x: dx / d, y: dy / d }, Math.round(0.75 * d / 800 * 1e6));
    await pad({}, 50000);
    p = await locate(page, half);
  }
  let x = p.x, y = p.y;
  if (!p.exact) {  // carrying: one step right and down lands on known multiples of 8
    await pad({ buttons: [RIGHT, DOWN] }, 40000);
    await pad({}, 40000);
    x += 8; y += 8;
  }
  for (let n = 0; n < 200 && (x !== tx || y !== ty); n++) {
    const buttons = [];
    if (x !== tx) { buttons.push(tx > x ? RIGHT : LEFT); x = stepFrom(x, tx > x ? 1 : -1); }
    if (y !== ty) { buttons.push(ty > y ? DOWN : UP); y = stepFrom(y, ty > y ? 1 : -1); }
    await pad({ buttons }, 40000);
    await pad({}, 40000);
  }
  const q = await locate(page, half);
  const want = half ? [tx - (tx % 8), ty - (ty % 8)] : [tx, ty];
  assert.deepEqual(q && [q.x, q.y], want, `steered to ${tx},${ty}`);
}

// Pieces read off the canvas: each lies below the board as a disc of the pieces' colour, its
// bounding box 2h - 2r... wide; the size tells which piece it is.
async function readPieces(page) {
  const f = await lib.readCanvas(page);
  const seen = new Map();
  for (let y = 168; y < f.height; y++) {
    for (let x = 0; x < f.width; x++) {
      const i = (y * f.width + x) * 4;
      const c = (f.data[i] << 16) | (f.data[i + 1] << 8) | f.data[i + 2];
      if (c === 0 || c === 0xffffff) continue;
      seen.set(c, (seen.get(c) || 0) + 1);
    }
  }
  const colour = [...seen.entries()].sort((a, b) => b[1] - a[1])[0][0];
  // Columns and rows of that colour, grouped into discs by flood fill.
  const mark = new Uint8Array(f.width * f.height);
  const pieces = [];
  for (let y = 168; y < f.height; y++) {
    for (let x = 0; x < f.width; x++) {
      const i = y * f.width + x;
      const c = (f.data[i * 4] << 16) | (f.data[i * 4 + 1] << 8) | f.data[i * 4 + 2];
      if (mark[i] || c !== colour) continue;
      let minX = x, maxX = x, minY = y, maxY = y;
      const stack = [i];
      mark[i] = 1;
      while (stack.length) {
        const j = stack.pop();
        const jx = j % f.width, jy = (j - jx) / f.width;
        minX = Math.min(minX, jx); maxX = Math.max(maxX, jx); minY = Math.min(minY, jy); maxY = Math.max(maxY, jy);
        for (const [nx, ny] of [[jx + 1, jy], [jx - 1, jy], [jx, jy + 1], [jx, jy - 1]]) {
          if (nx < 0 || ny < 168 || nx >= f.width || ny >= f.height) continue;
          const k = ny * f.width + nx;
          const kc = (f.data[k * 4] << 16) | (f.data[k * 4 + 1] << 8) | f.data[k * 4 + 2];
          if (!mark[k] && kc === colour) { mark[k] = 1; stack.push(k); }
        }
      }
      pieces.push({ x: Math.round((minX + maxX) / 2), y: Math.round((minY + maxY) / 2), w: maxX - minX + 1 });
    }
  }
  pieces.sort((a, b) => a.w - b.w);
  return pieces.map((p) => ({ x: p.x - (p.x % 8), y: p.y - (p.y % 8) }));
}

before(async () => {
  browser = await lib.launchBrowser();
  server = await lib.startServer([lib.TEST_SITE(), FIXTURES]);
  player = await lib.startServer([lib.SITE()]);
});

test('a board played with a gamepad alone, the face, and Start hands over to menu.html', async () => {
  const page = await openPage('?tod=33423.25');
  await page.waitForFunction(() => window.zpTest !== undefined);
  await page.evaluate(() => window.zpTest.settled());
  const clock = { t: 0 };
  const at = async (us) => { clock.t = us; await page.evaluate((t) => window.zpTest.advanceTo(t), us); };
  const pad = async (s, hold) => { await page.evaluate((st) => window.__pad(st), s); await at(clock.t + hold); };
  await at(1500000);
  await pad({}, 100000);  // connected, at rest
  await pad({ x: 1 }, 100000);  // the stick starts the game
  await pad({}, 1000000);
  const pieces = await readPieces(page);
  assert.equal(pieces.length, 6, `six pieces below the board: ${JSON.stringify(pieces)}`);
  for (let k = 6; k >= 1; k--) {
    const { x, y } = pieces[k - 1];
    await steerTo(page, clock, x, y, 0);
    await pad({ buttons: [A] }, 40000);
    await pad({}, 40000);
    await steerTo(page, clock, DROP_X[k], DROP_Y, HALF[k]);
    await pad({ buttons: [A] }, 40000);
    await pad({}, 100000);
    const p = await locate(page, 0);
    assert.ok(p && p.exact, `piece ${k}: the pointer shows again after the drop`);
  }
  await at(clock.t + 1500000);  // the pause, then the face with the pointer below it
  const face = await locate(page, 0);
  const f = await lib.readCanvas(page);
  const white = (x, y) => f.data[(y * f.width + x) * 4] === 255 && f.data[(y * f.width + x) * 4 + 2] === 255;
  assert.ok(white(320, 165) && white(245, 240) && white(395, 240), 'the face shows after six drops');
  assert.ok(face, 'the pointer shows at the face');
  await pad({ y: -1 }, 250000);  // the stick into the face: the next board
  await pad({}, 1000000);
  assert.equal((await readPieces(page)).length, 6, 'the next board');
  const game = page.url();
  // Start is Esc: the page looks the launcher up and leaves (the evaluation may meet it going).
  await pad({ buttons: [START] }, 100000).catch(() => {});
  if (page.url() === game) await pad({}, 100000).catch(() => {});
  await page.waitForURL(/menu\.html\?ica=09[0-9a-f]{30}$/, { timeout: 10000 });
  assert.deepEqual(page.zpErrors, []);
});

test('no wake-ups without a pad; polled while one is connected, and not after it is gone', async () => {
  const page = await openPage('', player);
  await page.waitForFunction(() => window.Module && Module.zpWeb && Module.zpWeb.listening);
  await page.mouse.move(100, 100);
  await page.waitForTimeout(1500);
  await page.mouse.move(110, 120);  // the board
  await page.waitForTimeout(1500);
  const wakes = () => page.evaluate(() => ({ ...Module.zpWeb.stats, latencies: 0 }));
  const a = await wakes();
  await page.waitForTimeout(2000);
  const b = await wakes();
  assert.equal(b.timerWakes - a.timerWakes, 0, 'no timer wake-ups on the board without a pad');
  assert.equal(b.otherWakes - a.otherWakes, 0, 'no other wake-ups on the board without a pad');
  await page.evaluate(() => window.__pad({}));
  await page.waitForTimeout(1000);
  const c = await wakes();
  assert.ok(c.timerWakes - b.timerWakes > 20, `a connected pad is read (${c.timerWakes - b.timerWakes} wake-ups in 1 s)`);
  await page.evaluate(() => window.__pad(null));
  await page.waitForTimeout(300);
  const d = await wakes();
  await page.waitForTimeout(2000);
  const e = await wakes();
  assert.equal(e.timerWakes - d.timerWakes, 0, 'no timer wake-ups once the pad is gone');
  console.log(`# wake-ups in 1 s with a pad connected at rest: ${c.timerWakes - b.timerWakes}`);
  assert.deepEqual(page.zpErrors, []);
});

test('keys=1: the arrow keys start the game and step the pointer, Space picks up', async () => {
  const page = await openPage('?tod=33423.25&keys=1');
  await page.waitForFunction(() => window.zpTest !== undefined);
  await page.evaluate(() => window.zpTest.settled());
  let t = 0;
  const at = async (us) => { t = us; await page.evaluate((v) => window.zpTest.advanceTo(v), us); };
  const key = async (name) => {
    await page.keyboard.press(name);
    await page.evaluate(() => window.zpTest.settled());
    await at(t + 50000);
  };
  await at(1500000);
  await key('ArrowRight');  // the title: the pointer moves, the game starts
  await at(t + 1000000);
  const pieces = await readPieces(page);
  assert.equal(pieces.length, 6, 'an arrow key starts the game from the title');
  const p = await locate(page, 0);
  assert.ok(p, 'the pointer shows on the board');
  await key('ArrowDown');
  await key('ArrowLeft');
  const q = await locate(page, 0);
  assert.deepEqual([q.x, q.y], [stepFrom(p.x, -1), stepFrom(p.y, 1)], 'one step down, one left');
  // Onto the smallest piece by steps, and Space picks it up.
  let x = q.x, y = q.y;
  const [tx, ty] = [pieces[0].x, pieces[0].y];
  for (let n = 0; n < 200 && (x !== tx || y !== ty); n++) {
    if (x !== tx) { await key(tx > x ? 'ArrowRight' : 'ArrowLeft'); x = stepFrom(x, tx > x ? 1 : -1); }
    if (y !== ty) { await key(ty > y ? 'ArrowDown' : 'ArrowUp'); y = stepFrom(y, ty > y ? 1 : -1); }
  }
  await key(' ');
  const carried = await locate(page, HALF[1]);
  assert.deepEqual(carried && [carried.x, carried.y], [tx, ty], 'Space picked the piece up');
  assert.deepEqual(page.zpErrors, []);
});
