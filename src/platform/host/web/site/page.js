// SPDX-License-Identifier: MIT
// The page around the program: the address's parameters as its command line, the
// folder kept in the browser's storage, the keys, the canvas, the sources the
// browser offers (a decoded file, the microphone) and the audio output. The
// program calls in through Module.page (host/web/page.cpp).
'use strict';

const folder = '/vuly';
const $ = (id) => document.getElementById(id);
const consoleText = [];
let lastError = '';
let heapF32 = null;

function say(text) { $('message').textContent = text; }

function out(text) {
  consoleText.push(text);
  $('console').textContent = consoleText.join('\n');
}

// ---- Cross-origin isolation ---------------------------------------------------------

// Served without the headers of cross-origin isolation, the page installs a
// service worker of its own that adds them (isolate-worker.js), and starts
// again once, under it, unless a key was typed meanwhile. The program runs at
// once all the same.
let keyTyped = false;
if (!self.crossOriginIsolated && self.isSecureContext && navigator.serviceWorker) {
  const hadController = !!navigator.serviceWorker.controller;
  navigator.serviceWorker.register('isolate-worker.js').then(() => {
    if (hadController) return;  // under the worker already: the server's headers say otherwise
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!keyTyped && !sessionStorage.getItem('vuly-isolating')) {
        sessionStorage.setItem('vuly-isolating', '1');
        location.reload();
      }
    });
  }, () => {});
}

// ---- The command line -----------------------------------------------------------

// ?source=demo&keys=...&F=512&LA&settings=MY.INI: a name of capitals (or ?) is a
// switch of the program (-F512, -LA), settings the settings file, any other a
// host option by the same name (--source=demo, --fast).
function commandLine(search) {
  const params = new URLSearchParams(search);
  const host = [];
  const program = [];
  let settings = null;
  let source = null;
  for (const [name, value] of params) {
    if (/^([A-Z]{1,2}|\?)$/.test(name)) program.push('-' + name + value);
    else if (name === 'settings') settings = value;
    else {
      if (name === 'source') source = value;
      host.push(value === '' ? '--' + name : '--' + name + '=' + value);
    }
  }
  // The page starts on the demo: nothing is asked before it runs.
  if (source === null) host.unshift('--source=demo');
  return { args: host.concat(settings !== null ? [settings] : [], program), source: source || 'demo' };
}

const line = commandLine(location.search);

function reloadWith(change) {
  const params = new URLSearchParams(location.search);
  for (const [name, value] of Object.entries(change)) {
    if (value === null) params.delete(name);
    else params.set(name, value);
  }
  location.search = params.toString().replace(/=(?=&|$)/g, '');
}

// ---- Timing, for the tests and --stats ------------------------------------------

const figures = { firstFrameMs: null, frames: 0, exitCode: null };

// ---- The canvas -------------------------------------------------------------------

const canvas = $('screen');
const context2d = canvas.getContext('2d', { alpha: false });

// The frame stays in the program's memory: the image is a view of it, made again
// only when that memory grew (and so moved), and only the rows that changed go.
let image = null;
function present(rgba, first, last) {
  if (!image || image.data.buffer !== rgba.buffer)
    image = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), 640, 480);
  context2d.putImageData(image, 0, 0, 0, first, 640, last - first);
  if (figures.firstFrameMs === null) figures.firstFrameMs = performance.now();
  ++figures.frames;
}

function showScreen(open) {
  canvas.parentElement.style.display = open ? 'flex' : 'none';
  $('console').style.display = open ? 'none' : 'block';
  if (open) canvas.focus();
}

function fullScreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (canvas.requestFullscreen) canvas.requestFullscreen().catch(() => {});
}

// ---- Keys ---------------------------------------------------------------------------

const ext = (scan) => 0x100 | scan;
// Plain, Ctrl and Alt scan codes of the cursor keys (0: the BIOS has none).
const cursorKeys = {
  ArrowLeft: [0x4B, 0x73, 0x9B], ArrowRight: [0x4D, 0x74, 0x9D],
  ArrowUp: [0x48, 0x8D, 0x98], ArrowDown: [0x50, 0x91, 0xA0],
  Home: [0x47, 0x77, 0x97], End: [0x4F, 0x75, 0x9F],
  PageUp: [0x49, 0x84, 0x99], PageDown: [0x51, 0x76, 0xA1],
  Insert: [0x52, 0, 0], Delete: [0x53, 0, 0],
};

// What a key does: a BIOS key code, or one of the page's own actions; null for
// a key the page leaves to the browser.
function keyAction(e) {
  const shift = e.shiftKey, ctrl = e.ctrlKey, alt = e.altKey;
  if (e.key === 'F12') return 'screenshot';
  if ((e.key === 'F11' && !shift && !ctrl && !alt) || (alt && e.key === 'Enter')) return 'fullscreen';
  if (e.key === 'Pause' || e.key === 'Cancel' || (ctrl && e.key === 'ScrollLock')) return 'break';
  switch (e.key) {
    case 'Enter': return 13;
    case 'Escape': return 27;
    case 'Backspace': return 8;
    case 'Tab': return shift ? ext(0x0F) : 9;
  }
  const f = /^F([1-9]|1[01])$/.exec(e.key);
  if (f) {
    const n = Number(f[1]);
    if (n <= 10) return ext((alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B) + n - 1);
    return ext(alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85);
  }
  const c = cursorKeys[e.key];
  if (c) {
    const scan = alt ? c[2] : ctrl ? c[1] : c[0];
    return scan ? ext(scan) : null;
  }
  // AltGr, which types @ or a backslash on many layouts, comes as Ctrl and Alt together.
  const altGraph = e.getModifierState && e.getModifierState('AltGraph');
  if (ctrl && !alt && !altGraph && /^[a-zA-Z]$/.test(e.key)) return e.key.toUpperCase().charCodeAt(0) - 64;
  if ((altGraph || (!ctrl && !alt)) && e.key.length === 1) {
    const code = e.key.charCodeAt(0);
    if (code >= 0x20 && code < 0x7F) return code;
  }
  return null;
}

function onKey(e) {
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement) return;
  const action = keyAction(e);
  if (action === null) return;
  e.preventDefault();
  keyTyped = true;
  resumeAudio();
  if (!Module.calledRun) return;
  if (action === 'screenshot') Module._vuly_web_screenshot();
  else if (action === 'fullscreen') fullScreen();
  else if (action === 'break') Module._vuly_web_break();
  else Module._vuly_web_key(action);
}
window.addEventListener('keydown', onKey);

// ---- Yielding to the page ---------------------------------------------------------

// A message comes back after the tasks already waiting, with no clamp; a timer is
// set from such a message, at nesting level one, so it is not stretched to 4 ms.
const channel = new MessageChannel();
const resumes = [];
channel.port1.onmessage = () => resumes.shift()();
function wait(ms) {
  return new Promise((resolve) => {
    resumes.push(ms > 0 ? () => setTimeout(resolve, ms) : resolve);
    channel.port2.postMessage(0);
  });
}

// ---- The folder in the browser's storage -----------------------------------------

let listed = '';

function syncFolder() {
  FS.syncfs(false, () => {});
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The folder's files, each a link that downloads it; kept in storage whenever
// something changed.
function listFolder() {
  if (typeof FS === 'undefined') return;
  // Its folders too (--dir names one): each file by its path in the folder.
  const entries = [];
  const walk = (at) => {
    for (const name of FS.readdir(folder + at).filter((n) => n !== '.' && n !== '..').sort()) {
      const st = FS.stat(folder + at + name);
      if (FS.isDir(st.mode)) walk(at + name + '/');
      else if (FS.isFile(st.mode))
        entries.push({ name: at.slice(1) + name, stamp: at + name + ':' + st.size + ':' + st.mtime.getTime() });
    }
  };
  try { walk('/'); } catch (e) { return; }
  const now = entries.map((e) => e.stamp).join('|');
  if (now === listed) return;
  listed = now;
  syncFolder();
  const box = $('files');
  box.textContent = entries.length ? 'Files kept by the page: ' : '';
  for (const e of entries) {
    const a = document.createElement('a');
    a.href = '#';
    a.textContent = e.name;
    a.onclick = (ev) => {
      ev.preventDefault();
      download(e.name.replace(/.*\//, ''), FS.readFile(folder + '/' + e.name), 'application/octet-stream');
    };
    box.appendChild(a);
  }
}

// A name of the folder in any case, as the program finds it.
function folderName(name) {
  try {
    const hit = FS.readdir(folder).find((n) => n.toLowerCase() === name.toLowerCase());
    return hit ? folder + '/' + hit : null;
  } catch (e) { return null; }
}

// ---- file:NAME, decoded before the program starts ---------------------------------

const decoded = { samples: null, rate: 0, error: 'no file was decoded' };

// The rate that a WAV or FLAC file states, so that it is decoded at that rate;
// the browser's 48 kHz for the others.
function statedRate(bytes) {
  const v = new DataView(bytes);
  const tag = (at) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  try {
    if (tag(0) === 'RIFF' && tag(8) === 'WAVE') {
      for (let at = 12; at + 8 <= bytes.byteLength; at += 8 + v.getUint32(at + 4, true) + (v.getUint32(at + 4, true) & 1))
        if (tag(at) === 'fmt ') return v.getUint32(at + 12, true);
    }
    if (tag(0) === 'fLaC') return (v.getUint32(18) >>> 12);
  } catch (e) { /* a short or odd header: the default */ }
  return 48000;
}

async function decodeFile(name) {
  let bytes;
  const path = folderName(name);
  if (path) {
    bytes = FS.readFile(path).slice().buffer;
  } else {
    const response = await fetch(name);
    if (!response.ok) throw new Error('No such file or directory');
    bytes = await response.arrayBuffer();
  }
  let rate = statedRate(bytes);
  if (!(rate >= 3000 && rate <= 768000)) rate = 48000;
  const offline = new OfflineAudioContext(1, 1, rate);
  const buffer = await offline.decodeAudioData(bytes);
  const mono = new Float32Array(buffer.length);
  for (let c = 0; c < buffer.numberOfChannels; ++c) {
    const data = buffer.getChannelData(c);
    for (let i = 0; i < mono.length; ++i) mono[i] += data[i];
  }
  if (buffer.numberOfChannels > 1) for (let i = 0; i < mono.length; ++i) mono[i] /= buffer.numberOfChannels;
  decoded.samples = mono;
  decoded.rate = buffer.sampleRate;
}

// raw:NAME that the folder does not have, fetched from the page's server into
// memory, where the program's argument then points.
const fetched = '/fetched';
async function fetchRaw(name) {
  try {
    const response = await fetch(name);
    if (!response.ok) return;  // the program says that there is no such file
    FS.mkdirTree(fetched + '/' + name.replace(/[^/]*$/, ''));
    FS.writeFile(fetched + '/' + name, new Uint8Array(await response.arrayBuffer()));
    // In place: the runtime took the array itself when it started.
    const at = Module.arguments.indexOf('--source=raw:' + name);
    if (at >= 0) Module.arguments[at] = '--source=raw:' + fetched + '/' + name;
  } catch (e) { /* as above */ }
}

// ---- Audio: the output for --play and the microphone ---------------------------------

let audio = null;
let playAt = 0;

function audioContext() {
  if (!audio) audio = new AudioContext({ latencyHint: 'interactive' });
  return audio;
}
function resumeAudio() { if (audio && audio.state === 'suspended') audio.resume(); }
window.addEventListener('pointerdown', resumeAudio);

// Each run of samples is played after the one before; a run that comes after a
// gap starts a little ahead, and one that would play later than half a second
// (the page's audio is not allowed to start yet) is dropped.
function play(samples, rate) {
  const ctx = audioContext();
  if (ctx.state !== 'running') return;
  const lead = 0.04;
  if (playAt < ctx.currentTime + 0.005) playAt = ctx.currentTime + lead;
  if (playAt > ctx.currentTime + 0.5) return;
  const buffer = ctx.createBuffer(1, samples.length, rate);
  buffer.copyToChannel(samples, 0);
  const node = ctx.createBufferSource();
  node.buffer = buffer;
  node.connect(ctx.destination);
  node.start(playAt);
  playAt += samples.length / rate;
}

function playLatencyMs() {
  if (!audio || audio.state !== 'running') return -1;
  return (Math.max(0, playAt - audio.currentTime) + (audio.outputLatency || audio.baseLatency || 0)) * 1000;
}

function captureFailed(why) {
  say(why);
  const size = lengthBytesUTF8(why) + 1;
  const at = _malloc(size);
  stringToUTF8(why, at, size);
  Module._vuly_web_capture_failed(at);
  _free(at);
}

// The inputs the browser offers, to choose from, once it lets the page see them.
async function listDevices(inUse) {
  const devices = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput');
  const select = $('devices');
  select.textContent = '';
  for (const d of devices) {
    const option = document.createElement('option');
    option.value = d.label;
    option.textContent = d.label || 'input ' + (select.length + 1);
    option.selected = d.label === inUse;
    select.appendChild(option);
  }
  select.hidden = devices.length < 2;
  select.onchange = () => reloadWith({ source: 'capture:' + select.value });
  return devices;
}

// capture:NAME: the input whose label is NAME, or else holds it, in any case.
function matching(devices, name) {
  const n = name.toLowerCase();
  const exact = devices.filter((d) => d.label.toLowerCase() === n);
  return exact.length ? exact : devices.filter((d) => d.label.toLowerCase().includes(n));
}

async function startCapture(name) {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    captureFailed('the browser offers no microphone to this page (it needs https or localhost)');
    return;
  }
  const plain = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ audio: plain });
    if (name) {
      const devices = await listDevices('');
      const fit = matching(devices, name);
      if (fit.length !== 1) {
        stream.getTracks().forEach((t) => t.stop());
        captureFailed(fit.length ? '"' + name + '" fits several inputs: ' + fit.map((d) => d.label).join(', ')
                                 : 'no input fits "' + name + '"');
        return;
      }
      stream.getTracks().forEach((t) => t.stop());
      stream = await navigator.mediaDevices.getUserMedia({ audio: { ...plain, deviceId: { exact: fit[0].deviceId } } });
    }
  } catch (e) {
    captureFailed(e.name === 'NotAllowedError' ? 'the microphone was not allowed (permission refused)'
                : e.name === 'NotFoundError' ? 'no microphone' : String(e.message || e));
    return;
  }
  const track = stream.getAudioTracks()[0];
  const label = track ? track.label : '';
  listDevices(label).catch(() => {});
  const ctx = audioContext();
  let input, node;
  try {
    await ctx.audioWorklet.addModule('capture-worklet.js');
    input = ctx.createMediaStreamSource(stream);
    node = new AudioWorkletNode(ctx, 'vuly-capture');
  } catch (e) {
    captureFailed('the browser cannot hand this page its input\'s samples (no AudioWorklet: ' + (e.message || e) + ')');
    return;
  }
  const mute = ctx.createGain();
  mute.gain.value = 0;
  input.connect(node).connect(mute).connect(ctx.destination);
  resumeAudio();
  const labelText = label || 'the default input';
  const size = lengthBytesUTF8(labelText) + 1;
  const at = _malloc(size);
  stringToUTF8(labelText, at, size);
  Module._vuly_web_capture_started(ctx.sampleRate, at);
  _free(at);
  document.title = 'vuly \u2014 capture: ' + labelText;
  node.port.onmessage = (e) => {
    const samples = e.data;
    const to = Module._vuly_web_capture_buffer(samples.length);
    heapF32().set(samples, to >> 2);
    Module._vuly_web_captured(samples.length);
  };
}

// ---- Files dropped or chosen ----------------------------------------------------------

const settingsName = /\.(ini|txt|cfg)$/i;

// A settings file goes into the folder and the page starts again with it; an
// audio file too, and the page starts again playing it in a loop.
async function take(file) {
  const name = file.name.replace(/[\\/]/g, '_');
  const bytes = new Uint8Array(await file.arrayBuffer());
  FS.writeFile(folder + '/' + name, bytes);
  FS.syncfs(false, () => {
    if (settingsName.test(name)) reloadWith({ settings: name });
    else reloadWith({ source: 'file:' + name, loop: '' });
  });
}

$('open').addEventListener('change', (e) => { if (e.target.files[0]) take(e.target.files[0]); });
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  const file = e.dataTransfer.files[0];
  if (file) take(file);
});
$('microphone').onclick = () => reloadWith({ source: 'capture', loop: null });
$('demo').onclick = () => reloadWith({ source: 'demo', loop: null });
$('fullscreen').onclick = fullScreen;

// ---- The module -------------------------------------------------------------------------

var Module = {
  arguments: line.args,
  thisProgram: 'vuly',
  print: out,
  printErr: (text) => { lastError = text; out(text); console.error(text); },
  preRun: [() => {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.chdir(folder);
    addRunDependency('folder');
    FS.syncfs(true, (error) => {
      if (error) say('The browser keeps no files for this page: the folder lasts until the page is closed.');
      // dir=NAME: a folder inside the page's own, made when it is missing.
      const dir = new URLSearchParams(location.search).get('dir');
      if (dir && !dir.startsWith('/')) try { FS.mkdirTree(folder + '/' + dir); } catch (e) { /* the program says why */ }
      const raw = /^raw:(.+)$/.exec(line.source);
      if (raw && !folderName(raw[1])) {
        fetchRaw(raw[1]).finally(() => removeRunDependency('folder'));
        return;
      }
      const m = /^file:(.+)$/.exec(line.source);
      if (!m) {
        removeRunDependency('folder');
        return;
      }
      say('Decoding ' + m[1] + '\u2026');
      decodeFile(m[1]).then(() => say(''), (e) => {
        decoded.error = String(e.message || e);
      }).finally(() => removeRunDependency('folder'));
    });
  }],
  onRuntimeInitialized: () => { setInterval(listFolder, 1000); },
  page: {
    bind: (heap) => { heapF32 = heap; },
    wait, present, showScreen, download,
    setTitle: (title) => { document.title = title; },
    fileLength: () => (decoded.samples ? decoded.samples.length : -1),
    fileRate: () => decoded.rate,
    fileCopy: (to) => to.set(decoded.samples),
    fileError: () => decoded.error,
    play, playLatencyMs,
    startCapture: (name) => { startCapture(name); },
    // The program's end, told by its tear-down: the folder is kept once more.
    ended: (code) => {
      figures.exitCode = code;
      listFolder();
      syncFolder();
      say(code ? lastError.replace(/^vuly: /, '') + ' (exit code ' + code + '). Reload the page, press Demo, or drop a file.'
               : 'vuly ended: reload the page to start it again.');
      showScreen(false);
    },
  },
};

// What the tests look at: the program's figures so far, read-only.
window.vuly = Object.freeze({
  stats: () => Object.assign({}, figures, Module.calledRun && figures.exitCode === null
    ? JSON.parse(UTF8ToString(Module._vuly_web_stats())) : {}),
  console: () => consoleText.join('\n'),
});

window.addEventListener('pagehide', syncFolder);
// The program's end unwinds its stack by a throw, which reaches the page's loop
// when the program ends after a wait: that is no error of the page.
window.addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});
if (typeof WebAssembly !== 'object') say('This browser has no WebAssembly: vuly cannot run in it.');
