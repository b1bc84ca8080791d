// The web page's server (tools/serve-web.js) against hostile files and clients, on loopback only:
// links out of the roots, unreadable files, no descriptor left, aborted downloads.
// Run: node --test tests/tools/serve_web_test.js (as root the server runs as nobody, so that
// file permissions mean something).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const SOURCE = path.join(__dirname, '..', '..', 'tools', 'serve-web.js');
const asRoot = process.getuid() === 0;
const NOBODY = 65534;

// The server run is a copy in the test's own folder: as nobody it may not read the checkout (a
// clone in a private temporary folder).
let work, site, outside, SERVER;

before(() => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'zp-serve-web-'));
  fs.chmodSync(work, 0o755);
  SERVER = path.join(work, 'serve-web.js');
  fs.copyFileSync(SOURCE, SERVER);
  fs.chmodSync(SERVER, 0o644);
  site = path.join(work, 'site');
  outside = path.join(work, 'outside');
  fs.mkdirSync(site);
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(site, 'index.html'), '<p>the page</p>\n');
  fs.writeFileSync(path.join(site, 'small.txt'), 'small\n');
  // Large enough that a download the client stops reading holds its file open on the server.
  fs.writeFileSync(path.join(site, 'big.bin'), Buffer.alloc(32 << 20, 7));
  fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret\n');
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'secret.txt'));
  fs.symlinkSync(outside, path.join(site, 'out'));
  fs.symlinkSync('small.txt', path.join(site, 'alias.txt'));
  fs.writeFileSync(path.join(site, 'locked.txt'), 'locked\n', { mode: 0o000 });
  fs.chmodSync(path.join(site, 'locked.txt'), 0o000);
});

after(() => fs.rmSync(work, { recursive: true, force: true }));

// Starts the server on a free port with at most `files` descriptors (ulimit -n); resolves to
// { port, proc, exited } once it listens.
function startServer(files) {
  const script = `${files ? `ulimit -n ${files} && ` : ''}exec "$0" "$@"`;
  const proc = spawn('/bin/sh', ['-c', script, process.execPath, SERVER, '0', site], {
    stdio: ['ignore', 'pipe', 'pipe'],
    ...(asRoot ? { uid: NOBODY, gid: NOBODY } : {}),
  });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  return new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (d) => {
      text += d;
      const m = text.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ port: Number(m[1]), proc, exited, alive: () => proc.exitCode === null && proc.signalCode === null });
    });
    exited.then((e) => reject(new Error(`the server ended (${e.code ?? e.signal}): ${e.stderr}`)));
  });
}

// One request on a connection of its own; resolves to { status, body } or rejects on a
// connection error. A 5 s bound keeps a hanging server from hanging the test.
function get(port, urlPath, method = 'GET') {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no answer to ${urlPath} in 5 s`));
    }, 5000);
    socket.on('connect', () => socket.write(`${method} ${urlPath} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
    socket.on('data', (d) => (text += d));
    socket.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    socket.on('close', () => {
      clearTimeout(timer);
      const m = text.match(/^HTTP\/1\.1 (\d+)/);
      if (!m) return reject(new Error(`no status line for ${urlPath}: '${text.slice(0, 80)}'`));
      resolve({ status: Number(m[1]), body: text.slice(text.indexOf('\r\n\r\n') + 4) });
    });
  });
}

// A download of big.bin the client starts and then stops reading: resolves to the socket and
// the status once the answer's first bytes came (the server has the file open by then).
function stalledDownload(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error('no answer to a download in 5 s'));
    }, 5000);
    socket.on('connect', () => socket.write('GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n'));
    socket.once('data', (d) => {
      clearTimeout(timer);
      socket.pause();
      const m = String(d).match(/^HTTP\/1\.1 (\d+)/);
      resolve({ socket, status: m ? Number(m[1]) : 0 });
    });
    socket.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    socket.on('close', () => {
      clearTimeout(timer);
      reject(new Error('closed before any answer'));
    });
  });
}

// The descriptors of process pid open on files named `name` (none where /proc is missing).
function openFiles(pid, name) {
  const dir = `/proc/${pid}/fd`;
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((fd) => {
    try {
      return path.basename(fs.readlinkSync(path.join(dir, fd))) === name;
    } catch {
      return false;
    }
  });
}

const stop = async (server) => {
  server.proc.kill();
  await server.exited;
};

test('paths: served inside the roots, never outside, not even through a link', async () => {
  const server = await startServer();
  try {
    const cases = [
      ['/', 200, '<p>the page</p>\n'],
      ['/small.txt', 200, 'small\n'],
      ['/alias.txt', 200, 'small\n'], // a link that stays inside
      ['/secret.txt', 404, null], // a link to a file outside
      ['/out/secret.txt', 404, null], // a linked folder outside
      ['/%2e%2e/outside/secret.txt', 404, null],
      ['/../outside/secret.txt', 404, null],
      ['/missing.txt', 404, null],
      ['/%zz', 404, null],
    ];
    for (const [urlPath, status, body] of cases) {
      const got = await get(server.port, urlPath);
      assert.strictEqual(got.status, status, urlPath);
      if (body !== null) assert.strictEqual(got.body, body, urlPath);
      assert.ok(!got.body.includes('secret'), `${urlPath} gave the secret`);
    }
  } finally {
    await stop(server);
  }
});

test('an unreadable file: 403, and the server goes on', async () => {
  const server = await startServer();
  try {
    for (const method of ['GET', 'HEAD']) {
      assert.strictEqual((await get(server.port, '/locked.txt', method)).status, 403, method);
    }
    assert.strictEqual((await get(server.port, '/small.txt')).status, 200);
    assert.ok(server.alive());
  } finally {
    await stop(server);
  }
});

test('aborted downloads close their files: many more than descriptors allowed', async () => {
  const server = await startServer(64);
  try {
    for (let i = 0; i < 100; i++) {
      const { socket, status } = await stalledDownload(server.port);
      assert.strictEqual(status, 200, `download ${i}`);
      socket.destroy();
      await new Promise((r) => socket.on('close', r));
    }
    // Give the server a moment to see the last aborts: then no file of theirs is open.
    await new Promise((r) => setTimeout(r, 300));
    assert.deepStrictEqual(openFiles(server.proc.pid, 'big.bin'), [], 'files left open by aborted downloads');
    assert.strictEqual((await get(server.port, '/small.txt')).status, 200);
    assert.ok(server.alive());
  } finally {
    await stop(server);
  }
});

test('no descriptor left: 500, the server goes on, and serves again once they are back', async () => {
  const server = await startServer(64);
  const held = [];
  try {
    // A connection kept open that needs no new socket for its requests.
    const keep = net.connect(server.port, '127.0.0.1');
    await new Promise((r, j) => keep.on('connect', r).on('error', j));
    let pending = null;
    let buffered = '';
    keep.on('data', (d) => {
      buffered += d;
      const m = buffered.match(/^HTTP\/1\.1 (\d+)[^]*?\r\n\r\n/);
      if (!m) return;
      const length = Number((buffered.match(/Content-Length: (\d+)/i) || [0, 0])[1]);
      if (buffered.length < m[0].length + length) return;
      buffered = buffered.slice(m[0].length + length);
      const p = pending;
      pending = null;
      p(Number(m[1]));
    });
    const ask = () =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no answer in 5 s')), 5000);
        pending = (s) => {
          clearTimeout(timer);
          resolve(s);
        };
        keep.write('GET /small.txt HTTP/1.1\r\nHost: x\r\n\r\n');
      });
    assert.strictEqual(await ask(), 200);
    // Downloads held open until the server has no descriptor left for another one.
    let refused = false;
    for (let i = 0; i < 100 && !refused; i++) {
      try {
        const d = await stalledDownload(server.port);
        held.push(d.socket);
        refused = d.status !== 200;
      } catch {
        refused = true; // the connection itself could not be taken
      }
    }
    assert.ok(refused, 'the descriptors never ran out');
    assert.ok(server.alive(), 'the server died when the descriptors ran out');
    assert.strictEqual(await ask(), 500);
    for (const s of held) s.destroy();
    await new Promise((r) => setTimeout(r, 300));
    assert.strictEqual(await ask(), 200);
    assert.strictEqual((await get(server.port, '/small.txt')).status, 200);
    assert.ok(server.alive());
    keep.destroy();
  } finally {
    for (const s of held) s.destroy();
    await stop(server);
  }
});
