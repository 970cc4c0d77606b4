// SPDX-License-Identifier: MIT
// The page in a real Chromium, driven by puppeteer-core, from the local server
// (scripts/serve-web.py) and from a plain static one (python3 -m http.server):
// the demo's first frame, tones through the fake microphone in their bins, keys
// typed into the page against the Linux build's screenshots of the same run,
// the spectrum export and the settings file against the Linux build's files, a
// dropped FLAC file, and a refused microphone.
//
//   node browser_test.js --vuly BUILD/vuly --site build-web/site --work DIR
'use strict';

const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const chromium = options.chromium || '/usr/bin/chromium';
const work = options.work;
fs.mkdirSync(work, { recursive: true });

// The card's rate at the default sampling rate (a time constant of 22 us), and
// the column of a frequency's bin at N 1024 on the linear axis.
const cardRate = 1e6 / 22;
const columnOf = (hz) => 64 + Math.round((hz * 1024) / cardRate);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Files the runs hear ------------------------------------------------------------

function wavFile(file, hz, rate, seconds) {
  const n = Math.round(rate * seconds);
  const data = Buffer.alloc(n * 2);
  for (let i = 0; i < n; ++i) data.writeInt16LE(Math.round(16000 * Math.sin((2 * Math.PI * hz * i) / rate)), 2 * i);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);  // PCM
  header.writeUInt16LE(1, 22);  // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([header, data]));
}

// The converter's bytes of two tones (near 2 kHz and 7 kHz), played in a loop.
// They repeat every 1025 samples, which a transfer at N 1024 takes in fast mode:
// every block holds the same samples, so that the live screen is the same at
// whichever block a typed key comes.
function rawInput() {
  const period = 1025;
  const bytes = Buffer.alloc(20 * period);
  for (let i = 0; i < bytes.length; ++i) {
    const t = (2 * Math.PI * (i % period)) / period;
    bytes[i] = Math.max(0, Math.min(255, Math.round(128 + 60 * Math.sin(45 * t) + 30 * Math.sin(158 * t))));
  }
  return bytes;
}

// ---- PNG, decoded to RGB ----------------------------------------------------------

function decodePng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', 'a PNG signature');
  let width = 0, height = 0, depth = 0, type = 0, palette = null;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const tag = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (tag === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      assert.equal(body[12], 0, 'not interlaced');
    } else if (tag === 'PLTE') palette = body;
    else if (tag === 'IDAT') idat.push(body);
    at += 12 + length;
  }
  assert.equal(depth, 8, 'eight bits a sample');
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) palette.copy(rgb, 3 * i, 3 * rows[i], 3 * rows[i] + 3);
    else if (type === 0 || type === 4) rgb.fill(rows[i * channels], 3 * i, 3 * i + 3);
    else rows.copy(rgb, 3 * i, i * channels, i * channels + 3);
  }
  return { width, height, rgb };
}

// The same pixels, but for those where skip(x, y) holds.
function samePixels(got, want, what, skip = () => false) {
  assert.equal(got.width, want.width, what + ': width');
  assert.equal(got.height, want.height, what + ': height');
  let differ = 0, first = -1;
  for (let i = 0; i < got.width * got.height; ++i) {
    if (skip(i % got.width, Math.floor(i / got.width))) continue;
    if (got.rgb[3 * i] !== want.rgb[3 * i] || got.rgb[3 * i + 1] !== want.rgb[3 * i + 1] || got.rgb[3 * i + 2] !== want.rgb[3 * i + 2]) {
      if (first < 0) first = i;
      ++differ;
    }
  }
  if (differ) {
    fs.writeFileSync(path.join(work, what.replace(/\W+/g, '_') + '.rgb'), got.rgb);
    assert.fail(`${what}: ${differ} pixels differ, the first at (${first % got.width}, ${Math.floor(first / got.width)})`);
  }
}

// The tallest bar of a frame: the column (64..576) whose topmost pixel in the
// graph colour (RGB 121,142,243) lies highest in the spectrum area (rows 100..380).
function tallestBar(frame) {
  let best = -1, bestTop = 381;
  for (let x = 64; x <= 576; ++x) {
    for (let y = 100; y <= 380 && y < bestTop; ++y) {
      const i = 3 * (y * frame.width + x);
      if (frame.rgb[i] === 121 && frame.rgb[i + 1] === 142 && frame.rgb[i + 2] === 243) {
        best = x;
        bestTop = y;
        break;
      }
    }
  }
  return { column: best, top: bestTop };
}

// ---- The Linux build, for the same runs --------------------------------------------

function linuxRun(name, keys, extra = [], files = {}, source = ['--loop', '--source=raw:IN.RAW']) {
  const dir = path.join(work, 'linux-' + name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(work, 'IN.RAW'), path.join(dir, 'IN.RAW'));
  for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), bytes);
  execFileSync(options.vuly, ['--headless', '--fast', ...source, '--keys=' + keys, ...extra],
               { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'], timeout: 30000 });
  return dir;
}

// ---- Servers and browsers -----------------------------------------------------------

// A server started on a free port; resolves with its address once it listens.
function startServer(command, args, pattern) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    const look = (chunk) => {
      text += chunk;
      const m = pattern.exec(text);
      if (m) resolve({ child, url: 'http://localhost:' + m[1] });
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    child.on('exit', (code) => reject(new Error(`${command} ended (${code}): ${text}`)));
  });
}

let profiles = 0;
function launch(extra = []) {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required',
                '--user-data-dir=' + path.join(work, 'profile-' + ++profiles), ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, args, headless: true, timeout: 30000 });
}

// Waits for a page's condition, through the page's own reloads.
async function until(page, what, fn, arg, ms = 15000) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await page.evaluate(fn, arg);
      if (last) return last;
    } catch (e) { /* the page was navigating */ }
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}

const stats = (page) => page.evaluate(() => window.vuly && window.vuly.stats());

// A new tab at the page's address with these parameters, once the program runs
// (and, served plainly, once the page is isolated under its own worker).
async function open(browser, base, params = {}, isolated = false) {
  const page = await browser.newPage();
  // The program's end unwinds the page's call as an ExitStatus: not an error.
  page.on('pageerror', (e) => { if (!/ExitStatus/.test(e.message)) console.error('page error:', e.message); });
  const query = new URLSearchParams(params).toString();
  await page.goto(base + '/' + (query ? '?' + query : ''), { waitUntil: 'load' });
  if (isolated) await until(page, 'cross-origin isolation', () => self.crossOriginIsolated);
  await until(page, 'the program', () => window.vuly && window.Module && Module.calledRun);
  return page;
}

// The frame on the canvas, as RGB.
async function canvasFrame(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  });
  return { width: 640, height: 480, rgb: Buffer.from(data, 'base64') };
}

async function readFolder(page, name) {
  const b64 = await page.evaluate((n) => {
    try {
      const bytes = FS.readFile('/vuly/' + n);
      let s = '';
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    } catch (e) { return null; }
  }, name);
  return b64 === null ? null : Buffer.from(b64, 'base64');
}

async function writeFolder(page, name, bytes) {
  await page.evaluate(async (n, b64) => {
    FS.writeFile('/vuly/' + n, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
    await new Promise((resolve) => FS.syncfs(false, resolve));
  }, name, bytes.toString('base64'));
}

// Presses keys as puppeteer names them; "Control+ArrowRight" holds Ctrl.
async function press(page, keys) {
  for (const key of keys) {
    const parts = key.split('+');
    for (const m of parts.slice(0, -1)) await page.keyboard.down(m);
    await page.keyboard.press(parts[parts.length - 1]);
    for (const m of parts.slice(0, -1).reverse()) await page.keyboard.up(m);
  }
}

// F12's download, once the screen has settled.
async function screenshot(page, folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  // No frame shown for a while, or the same screen again and again (live, the
  // input repeats each block): the last frame shown is the screen.
  let frames = -1;
  for (const settled = Date.now() + 1000; Date.now() < settled;) {
    await sleep(150);
    const now = (await stats(page)).frames;
    if (now === frames) break;
    frames = now;
  }
  await press(page, ['F12']);
  const deadline = Date.now() + 10000;
  for (;;) {
    const names = fs.readdirSync(folder).filter((n) => n.endsWith('.png'));
    if (names.length) return decodePng(fs.readFileSync(path.join(folder, names[0])));
    if (Date.now() > deadline) throw new Error('no PNG was downloaded');
    await sleep(50);
  }
}

// A page whose script took eight blocks of the raw input, and froze or not.
async function afterEight(browser, base, script = '@8 Space') {
  const page = await open(browser, base, { source: 'raw:IN.RAW', fast: '', loop: '', keys: script });
  await until(page, 'eight blocks', () => window.vuly.stats().blocks >= 8);
  return page;
}
const frozen = (browser, base) => afterEight(browser, base);

// ---- The cases ----------------------------------------------------------------------

const failures = [];
async function check(name, body) {
  if (options.only && !name.includes(options.only)) return;  // --only TEXT: the cases whose names hold it
  const started = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failures.push(name);
    console.log(`FAIL ${name}: ${e.message}`);
  }
}

// Keys typed into the page after a script of eight blocks (and Space), and the
// same keys in the Linux build's script. Live, the page goes on taking blocks
// after the keys, and so does the Linux run for two more (a block reloads the
// background's DAC register, which B had turned black).
const keyCases = [
  { name: 'frozen', script: '@8 Space', typed: [], same: '' },
  { name: 'cursor', script: '@8 Space', typed: ['k', 'k', 'L', 'Control+ArrowRight', 'End', 'j'],
    same: 'k k L Ctrl-Right End j' },
  { name: 'help page 1', script: '@8', typed: ['?'], same: '?' },
  { name: 'help page 2', script: '@8', typed: ['?', '/'], same: '? /' },
  { name: 'axes and window', script: '@8 Space', typed: ['x', 'Y', 'w', 'ArrowUp', 'Control+ArrowDown'],
    same: 'x Y w Up Ctrl-Down' },
  { name: 'live axis', script: '@8', typed: ['Control+ArrowRight', 'ArrowRight', 'Alt+ArrowUp', 'd'],
    same: 'Ctrl-Right Right Alt-Up d' },
  { name: 'black-and-white', script: '@8 Space', typed: ['B'], same: 'B' },
  { name: 'live black-and-white', script: '@8', typed: ['B'], same: 'B' },
];

async function runAgainst(server, base, isolated, linux) {
  // A fake input, so that a refusal is one of permission, not of a missing device.
  const browser = await launch(['--use-fake-device-for-media-stream']);
  try {
    const cdp = await browser.target().createCDPSession();

    await check(`${server}: the demo's first frame`, async () => {
      const page = await open(browser, base, {}, isolated);
      await until(page, 'a frame', () => window.vuly.stats().frames > 0);
      const s = await stats(page);
      assert.equal(s.exitCode, null, 'the program runs');
      assert.ok(await page.evaluate(() => document.getElementById('console').style.display === 'none'),
                'the canvas is shown, not the console');
      await until(page, 'bars', () => window.vuly.stats().blocks >= 5);
      const frame = await canvasFrame(page);
      const bar = tallestBar(frame);
      assert.ok(bar.column >= 64 && bar.top < 380, `a bar stands in the spectrum (${JSON.stringify(bar)})`);
      // All but the bars, which the demo moves, as the Linux build draws them.
      samePixels(frame, linux.demo, 'the demo', (x, y) => x >= 64 && x <= 576 && y >= 100 && y <= 380);
      await page.close();
    });

    // The raw input in the page's folder, for the runs that compare with Linux.
    const setup = await open(browser, base, {}, isolated);
    await writeFolder(setup, 'IN.RAW', fs.readFileSync(path.join(work, 'IN.RAW')));
    await setup.close();

    for (const c of keyCases) {
      await check(`${server}: keys, ${c.name}, as the Linux build's screenshot`, async () => {
        const page = await afterEight(browser, base, c.script);
        await press(page, c.typed);
        const got = await screenshot(page, path.join(work, 'downloads'));
        samePixels(got, linux.shots[c.name], c.name);
        await page.close();
      });
    }

    await check(`${server}: the export, line for line as on Linux`, async () => {
      const page = await frozen(browser, base);
      await press(page, ['k', 'Enter']);
      await page.keyboard.type('OUT.TXT');
      await press(page, ['Enter']);
      const got = await until(page, 'OUT.TXT', () => { try { return FS.stat('/vuly/OUT.TXT').size > 0; } catch (e) { return false; } });
      assert.ok(got);
      const lines = (await readFolder(page, 'OUT.TXT')).toString('latin1').split('\n');
      const want = linux.export.toString('latin1').split('\n');
      assert.equal(lines.length, want.length, 'as many lines');
      for (let i = 0; i < want.length; ++i) assert.equal(lines[i], want[i], `line ${i + 1}`);
      await page.evaluate(() => FS.unlink('/vuly/OUT.TXT'));
      await page.close();
    });

    await check(`${server}: S writes the settings file, which the page reads after a reload`, async () => {
      let page = await open(browser, base, { source: 'raw:IN.RAW', fast: '', loop: '', keys: '@3' });
      await press(page, ['x', 'w', 'Control+ArrowRight', 'S', 'Enter']);
      await until(page, 'VULY.INI', () => { try { return FS.stat('/vuly/VULY.INI').size > 0; } catch (e) { return false; } });
      assert.equal((await readFolder(page, 'VULY.INI')).toString('latin1'), linux.settings.toString('latin1'));
      await page.evaluate(() => new Promise((resolve) => FS.syncfs(false, resolve)));
      await page.close();
      page = await frozen(browser, base);
      samePixels(await screenshot(page, path.join(work, 'downloads')), linux.shots.settings, 'the settings read at start');
      await page.evaluate(() => { FS.unlink('/vuly/VULY.INI'); return new Promise((resolve) => FS.syncfs(false, resolve)); });
      await page.close();
    });

    await check(`${server}: a dropped FLAC file shows its tone in its bin`, async () => {
      const page = await open(browser, base, {}, false);
      const flac = fs.readFileSync(path.join(work, 'tone-2000.flac')).toString('base64');
      await Promise.all([
        page.waitForNavigation({ waitUntil: 'load' }),
        page.evaluate((b64) => {
          const file = new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'tone.flac', { type: 'audio/flac' });
          const dt = new DataTransfer();
          dt.items.add(file);
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
        }, flac),
      ]);
      assert.match(page.url(), /source=file%3Atone\.flac/);
      await until(page, 'the file playing', () => window.Module && Module.calledRun && window.vuly.stats().blocks >= 10);
      const bar = tallestBar(await canvasFrame(page));
      assert.ok(Math.abs(bar.column - columnOf(2000)) <= 1, `the bar at column ${bar.column}, expected ${columnOf(2000)}`);
      await page.evaluate(() => { FS.unlink('/vuly/tone.flac'); return new Promise((resolve) => FS.syncfs(false, resolve)); });
      await page.close();
    });

    await check(`${server}: --play keeps its output near the screen after a freeze`, async () => {
      const page = await open(browser, base, { source: 'tone:1000', play: '' }, false);
      await until(page, 'blocks', () => window.vuly.stats().blocks >= 10);
      await press(page, ['Space']);
      await sleep(1500);
      await press(page, ['Space']);
      const resumed = (await stats(page)).blocks;
      await until(page, 'blocks after the freeze', (b) => window.vuly.stats().blocks >= b + 20, resumed);
      const ahead = await page.evaluate(() => Module.page.playLatencyMs());
      assert.ok(ahead >= 0, "the page's output runs");
      // What went by while frozen is past: the output is not that far behind.
      assert.ok(ahead < 400, `the output ${ahead.toFixed(0)} ms ahead of the present`);
      await page.close();
    });

    await check(`${server}: a refused microphone is told on the page`, async () => {
      await cdp.send('Browser.setPermission', { origin: base, permission: { name: 'microphone' }, setting: 'denied' });
      const page = await open(browser, base, { source: 'capture' }, false);
      // The program ends (the source cannot be opened) and the page shows why.
      const shown = await until(page, 'the end', () => window.vuly.stats().exitCode !== null && document.body.innerText);
      assert.equal((await stats(page)).exitCode, 2);
      assert.ok(shown.includes('the microphone was not allowed (permission refused)'), 'the page says: ' + shown);
      await page.close();
    });
  } finally {
    await browser.close();
  }

  for (const hz of [1000, 3000]) {
    await check(`${server}: a ${hz} Hz WAV through the microphone, in its bin`, async () => {
      const mic = await launch(['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
                                '--use-file-for-fake-audio-capture=' + path.join(work, `tone-${hz}.wav`)]);
      try {
        const page = await open(mic, base, { source: 'capture' }, isolated);
        await until(page, 'blocks from the microphone', () => window.vuly.stats().blocks >= 20);
        let bar;
        const deadline = Date.now() + 5000;
        do {  // the fake input may start with a moment of silence
          bar = tallestBar(await canvasFrame(page));
          if (Math.abs(bar.column - columnOf(hz)) <= 1 && bar.top < 350) break;
          await sleep(100);
        } while (Date.now() < deadline);
        assert.ok(Math.abs(bar.column - columnOf(hz)) <= 1 && bar.top < 350,
                  `the tallest bar at column ${bar.column} (top ${bar.top}), expected ${columnOf(hz)}`);
      } finally {
        await mic.close();
      }
    });
  }
}

async function main() {
  fs.writeFileSync(path.join(work, 'IN.RAW'), rawInput());
  for (const hz of [1000, 3000]) wavFile(path.join(work, `tone-${hz}.wav`), hz, 48000, 3);
  wavFile(path.join(work, 'tone-2000.wav'), 2000, 44100, 2);
  execFileSync('flac', ['--silent', '--force', '-o', path.join(work, 'tone-2000.flac'), path.join(work, 'tone-2000.wav')]);

  // The Linux build's runs: its screenshot where the page's F12 is taken (the end
  // of the script), the spectrum export, the settings file S wrote.
  const linux = { shots: {} };
  for (const c of keyCases) {
    const live = !c.script.includes('Space');
    const dir = linuxRun('shot', [c.script, c.same, live ? '@2' : ''].join(' ').trim(), ['--screenshot=shot.png']);
    linux.shots[c.name] = decodePng(fs.readFileSync(path.join(dir, 'shot.png')));
  }
  linux.demo = decodePng(fs.readFileSync(path.join(linuxRun('demo', '@5', ['--screenshot=shot.png'], {}, ['--source=demo']),
                                                    'shot.png')));
  // Each case's keys change the screen, or its comparison would prove nothing.
  for (const c of keyCases.slice(1)) {
    assert.notDeepEqual(linux.shots[c.name].rgb, linux.shots.frozen.rgb, c.name + ' changes the screen');
  }
  linux.export = fs.readFileSync(path.join(linuxRun('export', '@8 Space k Enter "OUT.TXT" Enter'), 'OUT.TXT'));
  linux.settings = fs.readFileSync(path.join(linuxRun('settings', '@3 x w Ctrl-Right S Enter'), 'VULY.INI'));
  const withSettings = linuxRun('read', '@8 Space', ['--screenshot=shot.png'], { 'VULY.INI': linux.settings });
  linux.shots.settings = decodePng(fs.readFileSync(path.join(withSettings, 'shot.png')));

  const servers = [];
  try {
    const local = await startServer(options.serve, [options.site, '--port', '0'], /localhost:(\d+)/);
    servers.push(local.child);
    await runAgainst('serve-web', local.url, false, linux);
    const plain = await startServer('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', options.site],
                                    /port (\d+)/);
    servers.push(plain.child);
    await runAgainst('plain server', plain.url, true, linux);
  } finally {
    for (const s of servers) s.kill();
  }
  if (failures.length) {
    console.log(`${failures.length} failed: ${failures.join('; ')}`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
