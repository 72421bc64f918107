// The page in Debian's Chromium through playwright-core: the browser, the
// page's window.qmnkeys, keys sent as CDP key events, the golden screens.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

import { CP437 } from './cp437.js';
import { keyFor, MODIFIER_KEYS } from './keys.js';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const DATA = path.join(ROOT, 'tests', 'data');
export const BUILD = process.env.QMN_WEB_BUILD || path.join(ROOT, 'build-web');
export const PAGE = path.join(BUILD, 'qmnkeys.html');
export const KEYLOG_PAGE = path.join(BUILD, 'keylog.html');

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// An init script: what wakes an idle page, its timers and animation frames,
// counted in window.qmnWakeups.
export function countWakeups() {
  const counts = (window.qmnWakeups = { setTimeout: 0, setInterval: 0, requestAnimationFrame: 0 });
  for (const name of Object.keys(counts)) {
    const real = window[name];
    window[name] = function (...args) {
      ++counts[name];
      return real.apply(this, args);
    };
  }
}

// Playwright adds --no-sandbox itself for root, and --headless.
export const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A browser with a profile of its own, removed again at close(). With
// display (":N"), a window on that X server instead of headless, its size the
// window's, for keys typed through X.
export async function launch({ display } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qmn-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: !display,
    ...(display && { env: { ...process.env, DISPLAY: display }, viewport: null }),
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    chromiumSandbox: process.getuid?.() !== 0,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page served as a static host serves it: python3's http.server on a
// free port, as make serve-web runs it.
export async function serve(dir) {
  const server = spawn(
    'python3',
    ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', dir, '0'],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const port = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('http.server did not start: ' + out)), 10000);
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /port (\d+)/.exec(out);
      if (found) {
        clearTimeout(timer);
        resolve(Number(found[1]));
      }
    });
    server.on('exit', (code) => reject(new Error(`http.server ended (${code}): ${out}`)));
  });
  server.stderr.resume();
  return {
    url: `http://127.0.0.1:${port}/`,
    close() {
      server.kill();
    },
  };
}

export function fileUrl(file) {
  return pathToFileURL(file).href;
}

// CDP's modifier bits.
const CDP_MODIFIER = { Alt: 1, Ctrl: 2, Meta: 4, Shift: 8 };

// One page of the program, its keys sent through a CDP session.
export class QmnPage {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.bits = 0; // CDP modifier bits of the modifier keys held
    this.held = [];
  }

  // init: scripts ({fn, arg}) run before the page's own (the faked layout
  // map, ...).
  static async open(context, url, { init } = {}) {
    const page = await context.newPage();
    await page.addInitScript(() => {
      const real = KeyboardEvent.prototype.getModifierState;
      const state = (window.__qmnModifierState = {});
      KeyboardEvent.prototype.getModifierState = function (name) {
        return name in state ? state[name] : real.call(this, name);
      };
    });
    for (const script of init ?? []) await page.addInitScript(script.fn, script.arg);
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(url);
    await page.waitForFunction(() => window.qmnkeys && window.qmnkeys.ready, null, {
      timeout: 20000,
    });
    await page.evaluate(() => window.qmnkeys.ready);
    const cdp = await context.newCDPSession(page);
    const qmn = new QmnPage(page, cdp);
    qmn.errors = errors;
    return qmn;
  }

  // A run: options as qmnkeys.start takes them, bytes an array of numbers.
  async start({ name, bytes, layout, args } = {}) {
    await this.page.evaluate(
      async ({ name, bytes, layout, args }) => {
        const options = { name, layout };
        if (bytes) options.bytes = new Uint8Array(bytes);
        if (args) options.arguments = args;
        await window.qmnkeys.start(options);
      },
      { name, bytes, layout, args },
    );
    await this.page.focus('#screen');
  }

  // One keystroke with explicit code, key, text, virtual key code and
  // modifiers, as a keyboard gives it: the modifier keys not held yet go
  // down first and up last. mods: names from MODIFIER_KEYS ("Shift", "Ctrl",
  // "Alt", "AltGr", "Meta"). AltGr is sent as Linux's Chromium gives it: the
  // right Alt key with key "AltGraph", the keys under it with
  // getModifierState("AltGraph") and without the Ctrl and Alt flags.
  async sendKey({ code, key, mods = [], text, keyCode, keypad = false, release = true }) {
    const pressed = mods.filter((name) => !this.held.includes(name));
    for (const name of pressed) await this.modifierDown(name);
    const event = {
      code,
      key,
      windowsVirtualKeyCode: keyCode ?? keyFor(code)?.vk ?? 0,
      modifiers: this.bits,
      isKeypad: keypad || code.startsWith('Numpad'),
    };
    // A character is typed only without Ctrl, Alt and Meta, as a browser types it.
    const typing = !(this.bits & (CDP_MODIFIER.Ctrl | CDP_MODIFIER.Alt | CDP_MODIFIER.Meta));
    if (text === undefined && typing && [...key].length === 1) text = key;
    await this.dispatch(
      text
        ? { type: 'keyDown', ...event, text, unmodifiedText: text }
        : { type: 'rawKeyDown', ...event },
    );
    if (release) await this.dispatch({ type: 'keyUp', ...event });
    for (const name of pressed.reverse()) await this.modifierUp(name);
  }

  async modifierDown(name) {
    const m = MODIFIER_KEYS[name];
    if (!m) throw new Error('unknown modifier ' + name);
    this.bits |= CDP_MODIFIER[name] || 0;
    this.held.push(name);
    await this.dispatch({ type: 'rawKeyDown', ...m, modifiers: this.bits });
    if (name === 'AltGr') await this.setModifierState('AltGraph', true);
  }

  async modifierUp(name) {
    if (name === 'AltGr') await this.setModifierState('AltGraph', false);
    this.bits &= ~(CDP_MODIFIER[name] || 0);
    this.held = this.held.filter((n) => n !== name);
    await this.dispatch({ type: 'keyUp', ...MODIFIER_KEYS[name], modifiers: this.bits });
  }

  // What the page's KeyboardEvent.getModifierState(name) answers from now
  // on ("AltGraph", "CapsLock", "NumLock"): CDP cannot set these, a real
  // keyboard's events carry them.
  async setModifierState(name, on) {
    await this.page.evaluate(([name, on]) => (window.__qmnModifierState[name] = on), [name, on]);
  }

  // A key by its code with the US key value: press("Enter"), press("F5"),
  // press("KeyX").
  async press(code, mods = []) {
    const k = keyFor(code);
    if (!k) throw new Error('no key for code ' + code);
    const shifted = mods.includes('Shift');
    await this.sendKey({ code, key: shifted ? k.shift : k.key, mods });
  }

  async dispatch(params) {
    await this.cdp.send('Input.dispatchKeyEvent', params);
  }

  async rows() {
    return (await this.page.evaluate(() => window.qmnkeys.screenText())).split('\n');
  }

  async screen() {
    return (await this.rows()).map((r) => r.trimEnd()).join('\n');
  }

  // Waits until row (1-based) reads text (trailing blanks cut); fails with
  // the screen.
  async waitForRow(row, text, timeout = 10000) {
    try {
      await this.page.waitForFunction(
        ({ row, text }) => {
          const rows = window.qmnkeys.screenText().split('\n');
          return rows.length >= row && rows[row - 1].trimEnd() === text;
        },
        { row, text },
        { timeout, polling: 20 },
      );
    } catch {
      throw new Error(`row ${row} is not ${JSON.stringify(text)}; the screen:\n${await this.screen()}`);
    }
  }

  async waitForExit(timeout = 10000) {
    try {
      await this.page.waitForFunction(() => window.qmnkeys.state === 'ended', null, {
        timeout,
        polling: 20,
      });
    } catch {
      throw new Error(`the run did not end; the screen:\n${await this.screen()}`);
    }
    return this.page.evaluate(() => window.qmnkeys.exitStatus);
  }

  async cells() {
    return Array.from(await this.page.evaluate(() => Array.from(window.qmnkeys.cells())));
  }

  async saved() {
    return this.page.evaluate(() => {
      const s = window.qmnkeys.saved;
      return s && { name: s.name, how: s.how, bytes: Array.from(s.bytes) };
    });
  }

  async stdout() {
    return this.page.evaluate(() => window.qmnkeys.stdout);
  }

  async status() {
    return this.page.evaluate(() => document.querySelector('#status')?.textContent ?? '');
  }
}

// A golden screen: its 25 text rows and 25 rows of attribute hex.
export function golden(name) {
  const lines = fs.readFileSync(path.join(DATA, name), 'utf8').split('\n');
  return { text: lines.slice(0, 25), attributes: lines.slice(26, 51) };
}

// Cells (char, attribute, ...) as the golden files write them: each row's
// characters through code page 437, trailing blanks cut, and its attributes
// in hex.
export function cellPicture(cells) {
  const text = [];
  const attributes = [];
  for (let row = 0; row < 25; ++row) {
    let t = '';
    let a = '';
    for (let column = 0; column < 80; ++column) {
      const i = (row * 80 + column) * 2;
      t += CP437[cells[i]];
      a += cells[i + 1].toString(16).toUpperCase().padStart(2, '0');
    }
    text.push(t.trimEnd());
    attributes.push(a);
  }
  return { text, attributes };
}

// Differences between two lists of rows, one line each, for a failure
// message; empty when equal.
export function rowDifferences(what, actual, expected) {
  const lines = [];
  for (let i = 0; i < Math.max(actual.length, expected.length); ++i) {
    if (actual[i] !== expected[i])
      lines.push(`${what} row ${i + 1}:\n  got  ${JSON.stringify(actual[i])}\n  want ${JSON.stringify(expected[i])}`);
  }
  return lines.join('\n');
}

// A valid QMN.CFG with the manager's own settings in it: every byte but the
// signature, the trailer, the keyboard type and the keys is fill; the keys are
// the 26 Alt+letters row by row (Alt+Q ... Alt+M), none of them a factory key.
export function validFile(fill) {
  const bytes = new Array(140).fill(fill);
  let scan = 0x10;
  for (let i = 0; i < 26; ++i, ++scan) {
    scan = scan === 0x1a ? 0x1e : scan === 0x27 ? 0x2c : scan;
    bytes[77 + 2 * i] = 0x00;
    bytes[78 + 2 * i] = scan;
  }
  const signature = 'Quillmarten Config File ';
  for (let i = 0; i < signature.length; ++i) bytes[i] = signature.charCodeAt(i);
  bytes[24] = 0;
  bytes[135] = bytes[136] = bytes[137] = 0xb0;
  bytes[138] = 0;
  bytes[31] = 'N'.charCodeAt(0);
  return bytes;
}

// A table of tests/data or the layouts: '#' lines left out, the first line
// the column names; each row an object by them.
export function readTsv(file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  const header = lines[0].split('\t');
  return lines.slice(1).map((line) => {
    const fields = line.split('\t');
    return Object.fromEntries(header.map((h, i) => [h, fields[i]]));
  });
}
// A table's words field ("1E61", "585E 8600", '-' for none) and back.
export const tableWords = (field) =>
  field === '-' || field === 'none' ? [] : field.split(' ').map((w) => parseInt(w, 16));
export const hexWords = (list) =>
  list.length ? list.map((w) => w.toString(16).toUpperCase().padStart(4, '0')).join(' ') : '-';

export function readData(name) {
  return Array.from(fs.readFileSync(path.join(DATA, name)));
}

// The first byte where two byte lists differ, for a failure message.
export function byteDifference(actual, expected) {
  if (!actual) return 'nothing saved';
  for (let i = 0; i < Math.max(actual.length, expected.length); ++i) {
    if (actual[i] !== expected[i])
      return `${actual.length} bytes (want ${expected.length}); first difference at offset ${i}: ` +
        `${actual[i]?.toString(16)} (want ${expected[i]?.toString(16)})`;
  }
  return '';
}
