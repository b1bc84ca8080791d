#!/usr/bin/env node
// A small static file server for the web page, on 127.0.0.1 only: GET and HEAD, nothing cached.
// Nothing outside the roots is served, not even through a symbolic link; a file that cannot be
// read is answered 403, 404 or 500 and the server goes on; an aborted download closes its file.
// Usage: serve-web.js [--or-any] PORT ROOT [ROOT...]   (PORT 0: any free port; --or-any: any
// free port when PORT is taken)
// A path is looked up in each ROOT in turn. Prints "serving http://127.0.0.1:PORT/" once
// listening; exit status 2 on a wrong command line, 1 when it cannot listen.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const { pipeline } = require('stream');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

function usage(message) {
  process.stderr.write(`serve-web: ${message}\nusage: serve-web.js [--or-any] PORT ROOT [ROOT...]\n`);
  process.exit(2);
}

const argv = process.argv.slice(2);
const orAny = argv[0] === '--or-any';
if (orAny) argv.shift();
const [portText, ...roots] = argv;
const port = Number(portText);
if (portText === undefined || !Number.isInteger(port) || port < 0 || port > 65535) {
  usage(`'${portText === undefined ? '' : portText}' is not a port (0..65535)`);
}
if (roots.length === 0) usage('no folder to serve');
for (const root of roots) {
  if (!fs.existsSync(root) || !fs.statSync(root).isDirectory()) usage(`'${root}' is not a folder`);
}

// The root folders as they really are (their own symbolic links resolved).
const realRoots = roots.map((root) => fs.realpathSync(root));

function inside(file, base) {
  return file === base || file.startsWith(base + path.sep);
}

// The real path of the file for a URL path, or null: never outside the roots, even through a
// symbolic link in them; a link that stays inside is followed.
async function find(urlPath) {
  let rel;
  try {
    rel = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (rel.includes('\0')) return null;
  if (rel.endsWith('/')) rel += 'index.html';
  for (const base of realRoots) {
    const file = path.resolve(base, '.' + rel);
    if (!inside(file, base)) return null;
    let real;
    try {
      real = await fs.promises.realpath(file);
    } catch {
      continue; // not in this root
    }
    if (inside(real, base)) return real;
  }
  return null;
}

// The status for a failure to open or read a file: 403 when it may not be read, 404 when it is
// gone, else 500 (no descriptor left, an I/O error).
function statusFor(error) {
  if (error && (error.code === 'EACCES' || error.code === 'EPERM')) return 403;
  if (error && (error.code === 'ENOENT' || error.code === 'ENOTDIR' || error.code === 'ELOOP')) return 404;
  return 500;
}

const REASONS = { 403: 'forbidden\n', 404: 'not found\n', 500: 'cannot read the file\n' };

function answer(req, res, status) {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  const body = REASONS[status];
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}

// Opens the file found without following a link again and without waiting on a pipe; its
// descriptor, once it is known to be a regular file, with its size. Throws the open's error.
async function openFile(real) {
  const handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  try {
    const st = await handle.stat();
    if (!st.isFile()) throw Object.assign(new Error('not a regular file'), { code: 'ENOENT' });
    return { handle, size: st.size };
  } catch (e) {
    await handle.close().catch(() => {});
    throw e;
  }
}

async function serve(req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, { Allow: 'GET, HEAD' });
    res.end();
    return;
  }
  const real = await find(req.url || '/');
  if (!real) {
    answer(req, res, 404);
    return;
  }
  let opened;
  try {
    opened = await openFile(real);
  } catch (e) {
    answer(req, res, statusFor(e));
    return;
  }
  const { handle, size } = opened;
  res.writeHead(200, {
    'Content-Type': TYPES[path.extname(real)] || 'application/octet-stream',
    'Content-Length': size,
    'Cache-Control': 'no-cache',
  });
  if (req.method === 'HEAD') {
    await handle.close().catch(() => {});
    res.end();
    return;
  }
  // The pipeline closes the file when the download ends, fails or is aborted by the client.
  pipeline(handle.createReadStream({ autoClose: true }), res, () => {});
}

const server = http.createServer((req, res) => {
  serve(req, res).catch(() => answer(req, res, 500));
});
server.on('error', (e) => {
  if (orAny && e.code === 'EADDRINUSE' && port !== 0) {
    process.stderr.write(`serve-web: port ${port} is taken; using a free one\n`);
    server.listen(0, '127.0.0.1');
    return;
  }
  process.stderr.write(`serve-web: cannot listen on 127.0.0.1:${port}: ${e.message}\n`);
  process.exit(1);
});
server.on('listening', () => {
  process.stdout.write(`serving http://127.0.0.1:${server.address().port}/\n`);
});
server.listen(port, '127.0.0.1');
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
