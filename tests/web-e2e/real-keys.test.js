// The page as a keyboard drives it: Chromium in a window on an X server of
// its own (Xvfb), the X keymap set as a user sets it (setxkbmap us, de, fr),
// keys typed by X key code with xdotool, so that every event, its key value,
// its lock states and the layout map are Chromium's own, not sent through CDP.
// The words the logger stores are checked against the tables; the dialogue is
// gone through once on a German keyboard.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  DATA,
  KEYLOG_PAGE,
  PAGE,
  QmnPage,
  ROOT,
  byteDifference,
  fileUrl,
  hexWords,
  launch,
  readData,
  readTsv,
  tableWords,
} from './harness.js';

// X key codes (evdev + 8) by the names of the tables' keys.
const KEYCODE = {
  ...Object.fromEntries([...'1234567890'].map((d, i) => ['digit_' + d, 10 + i])),
  ...Object.fromEntries(
    [['qwertyuiop', 24], ['asdfghjkl', 38], ['zxcvbnm', 52]].flatMap(([row, first]) =>
      [...row].map((c, i) => [c, first + i])),
  ),
  grave: 49, equals: 21, left_bracket: 34, semicolon: 47, enter: 36, caps_lock: 66,
  num_lock: 77, pad_8: 80, f1: 67, f5: 71, f12: 96, left_shift: 50, altgr: 108,
};
const X_LAYOUT = { us: 'us', gr: 'de', fr: 'fr' }; // as the tables were measured
const MARKER = 0x8600; // F12, typed after each keystroke to close its words

const toWords = tableWords;
const hex = hexWords;

// What the tables say a keystroke stores.
const BIOS = readTsv(path.join(DATA, 'bios_keys.tsv'));
function bios(name, modifiers = 'none', numlock = 'any') {
  const row = BIOS.find((r) => r.key_name === name && r.modifiers === modifiers && r.numlock === numlock);
  if (!row) throw new Error(`bios_keys.tsv has no ${modifiers} ${name} (NumLock ${numlock})`);
  return toWords(row.enhanced_ax);
}
function dos(layout, key, level, dead = '-') {
  const rows = readTsv(path.join(ROOT, 'ui', 'console', 'dos_layouts', layout + '.tsv'));
  const row = rows.find((r) => r.dead === dead && r.key === key && r.level === level);
  if (!row) throw new Error(`${layout}.tsv has no ${key} ${level} after ${dead}`);
  return toWords(Object.values(row).at(-1)); // the code page the layout is compiled in
}

// xdotool's key specs: a key by its code, with modifiers held over it.
const key = (name) => String(KEYCODE[name]);
const shift = (name) => 'shift+' + key(name);
const ctrl = (name) => 'ctrl+' + key(name);
const altgr = (name) => key('altgr') + '+' + key(name);
const capsLocked = (name) => [key('caps_lock'), key(name), key('caps_lock')];
const numLocked = (name) => [key('num_lock'), key(name), key('num_lock')];

// Per layout: [what is typed, xdotool's keys, the words stored]. NumLock and
// CapsLock are off at the start of each (as X starts).
const KEYSTROKES = {
  us: [
    ['A', [key('a')], bios('A')],
    ['Shift+2', [shift('digit_2')], bios('2', 'Shift')],
    ['CapsLock, A', capsLocked('a'), bios('A', 'Shift')],
    ['Ctrl+A', [ctrl('a')], bios('A', 'Ctrl')],
    // The US keymap has no AltGr: the right Alt is Alt.
    ['right Alt+Q', [altgr('q')], bios('Q', 'Alt')],
    ['F1', [key('f1')], bios('F1')],
    ['Shift+F5', [shift('f5')], bios('F5', 'Shift')],
    ['Pad 8, NumLock off', [key('pad_8')], bios('Pad 8', 'none', 'off')],
    ['Pad 8, NumLock on', numLocked('pad_8'), bios('Pad 8', 'none', 'on')],
  ],
  gr: [
    ['Y key (z)', [key('y')], dos('gr', 'y', 'plain')],
    ['Z key (y)', [key('z')], dos('gr', 'z', 'plain')],
    ['Semicolon key (ö)', [key('semicolon')], dos('gr', 'semicolon', 'plain')],
    ['AltGr+Q (@)', [altgr('q')], dos('gr', 'q', 'altgr')],
    ['Shift+2 (")', [shift('digit_2')], dos('gr', 'digit_2', 'shift')],
    ['CapsLock, A', capsLocked('a'), dos('gr', 'a', 'caps')],
    ['Ctrl+Y key', [ctrl('y')], dos('gr', 'y', 'ctrl')],
    ['dead ^, A (â)', [key('grave'), key('a')], dos('gr', 'a', 'plain', 'grave/plain')],
    ['dead ´, E (é)', [key('equals'), key('e')], dos('gr', 'e', 'plain', 'equals/plain')],
    ['F1', [key('f1')], bios('F1')],
    ['Pad 8, NumLock off', [key('pad_8')], bios('Pad 8', 'none', 'off')],
    ['Pad 8, NumLock on', numLocked('pad_8'), bios('Pad 8', 'none', 'on')],
  ],
  fr: [
    ['Q key (a)', [key('q')], dos('fr', 'q', 'plain')],
    ['A key (q)', [key('a')], dos('fr', 'a', 'plain')],
    ['2 key (é)', [key('digit_2')], dos('fr', 'digit_2', 'plain')],
    ['Shift+2', [shift('digit_2')], dos('fr', 'digit_2', 'shift')],
    ['AltGr+0 (@)', [altgr('digit_0')], dos('fr', 'digit_0', 'altgr')],
    ['CapsLock, Q key', capsLocked('q'), dos('fr', 'q', 'caps')],
    ['Ctrl+Q key', [ctrl('q')], dos('fr', 'q', 'ctrl')],
    ['dead ^, Q key (â)', [key('left_bracket'), key('q')], dos('fr', 'q', 'plain', 'left_bracket/plain')],
    ['F1', [key('f1')], bios('F1')],
    ['Pad 8, NumLock on', numLocked('pad_8'), bios('Pad 8', 'none', 'on')],
  ],
};

// ---- The X server, its keymap, and keys typed into it.

let xvfb;
let display;
const x = (command, ...args) =>
  execFileSync(command, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 10000 });
const type = (...keys) => x('xdotool', 'key', '--delay', '15', ...keys);

before(async () => {
  // -noreset: the keymap set stays when setxkbmap disconnects.
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-nolisten', 'tcp', '-screen', '0', '1280x800x24'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let log = '';
  xvfb.stderr.on('data', (chunk) => (log += chunk));
  display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display in 10 s: ' + log)), 10000);
    xvfb.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(':' + out.trim());
      }
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${log}`)));
  });
});
after(() => xvfb?.kill());

function setKeymap(layout) {
  x('setxkbmap', '-model', 'pc105', '-layout', X_LAYOUT[layout]);
  const query = x('setxkbmap', '-query');
  assert.match(query, new RegExp(`^layout:\\s+${X_LAYOUT[layout]}$`, 'm'), 'the X keymap was not set');
}

// Every key event the page sees, as Chromium reports it.
function recordKeys() {
  window.realKeys = [];
  for (const type of ['keydown', 'keyup']) {
    addEventListener(type, (e) => window.realKeys.push({
      type, code: e.code, key: e.key, ctrl: e.ctrlKey, alt: e.altKey,
      caps: e.getModifierState('CapsLock'), num: e.getModifierState('NumLock'),
      altgraph: e.getModifierState('AltGraph'),
    }), true);
  }
}

async function openPage(context, file) {
  const q = await QmnPage.open(context, fileUrl(file), { init: [{ fn: recordKeys }] });
  await q.page.evaluate(() => localStorage.removeItem('qmnkeys.layout'));
  return q;
}

// X's focus on the window and the page's on #screen: a click on the screen,
// then a Shift typed once, which must arrive.
async function focusScreen(q) {
  await q.page.bringToFront();
  const [left, top] = await q.page.evaluate(() => {
    const r = document.querySelector('#screen').getBoundingClientRect();
    // No window manager: the window's frame is the browser's own bars.
    return [screenX + r.x + r.width / 2, screenY + outerHeight - innerHeight + r.y + r.height / 2].map(Math.round);
  });
  x('xdotool', 'mousemove', String(left), String(top), 'click', '1');
  await q.page.focus('#screen');
  await q.page.evaluate(() => (window.realKeys.length = 0));
  type(key('left_shift'));
  try {
    await q.page.waitForFunction(() => window.realKeys.some((e) => e.type === 'keyup' && e.code === 'ShiftLeft'),
      null, { timeout: 5000 });
  } catch {
    throw new Error(`keys typed on ${display} do not reach the page (X focus: ` +
      `${x('xdotool', 'getwindowfocus', 'getwindowname').trim()})`);
  }
  await q.page.evaluate(() => (window.realKeys.length = 0));
}

async function startKeylog(q, layout) {
  await q.page.evaluate((layout) => window.qmnkeys.start({ arguments: ['--layout', layout, '/dev/stdout'] }), layout);
  try {
    await q.page.waitForFunction(() => window.qmnkeys.stdout.includes('READY\n'), null, { timeout: 10000 });
  } catch {
    throw new Error('keylog.html wrote no READY; stdout: ' + JSON.stringify(await q.stdout()));
  }
  await focusScreen(q);
}

// The words stored since READY.
async function loggedWords(q) {
  const out = await q.stdout();
  return out.slice(out.indexOf('READY\n') + 6).split('\n').filter((l) => /^[0-9A-F]{4}$/.test(l))
    .map((l) => parseInt(l, 16));
}

// The words each keystroke stores: the keystroke, then F12, then its words
// are those up to F12's.
async function measure(q, keys) {
  const from = (await loggedWords(q)).length;
  type(...keys, key('f12'));
  try {
    await q.page.waitForFunction(
      ({ from, marker }) => {
        const out = window.qmnkeys.stdout;
        return out.slice(out.indexOf('READY\n') + 6).split('\n').filter((l) => /^[0-9A-F]{4}$/.test(l))
          .slice(from).includes(marker.toString(16).toUpperCase());
      },
      { from, marker: MARKER },
      { timeout: 5000 },
    );
  } catch {
    throw new Error(`no F12 stored after ${keys.join(' ')}; since: ${hex((await loggedWords(q)).slice(from))}`);
  }
  const words = (await loggedWords(q)).slice(from);
  return words.slice(0, words.indexOf(MARKER));
}

for (const layout of ['us', 'gr', 'fr']) {
  describe(`typed under the X keymap ${X_LAYOUT[layout]}`, { timeout: 40000 }, () => {
    let browser;
    before(async () => {
      setKeymap(layout);
      browser = await launch({ display });
    });
    after(async () => browser?.close());

    test(`the page takes the layout ${layout} from Chromium's layout map`, async () => {
      const q = await openPage(browser.context, PAGE);
      await q.page.evaluate(() => window.qmnkeys.start({}));
      const layoutMap = await q.page.evaluate(async () => {
        const map = await navigator.keyboard.getLayoutMap();
        return ['KeyQ', 'KeyY', 'KeyZ', 'Semicolon', 'Digit2'].map((c) => `${c}=${map.get(c)}`).join(' ');
      });
      assert.deepEqual(await q.page.evaluate(() => window.qmnkeys.layout()),
        { code: layout, source: 'layout map' }, 'for the layout map ' + layoutMap);
      await q.page.close();
    });

    test(`the logger stores the ${layout} table's words`, async () => {
      const q = await openPage(browser.context, KEYLOG_PAGE);
      await startKeylog(q, layout);
      const misses = [];
      for (const [label, keys, want] of KEYSTROKES[layout]) {
        const got = await measure(q, keys);
        if (hex(got) !== hex(want)) misses.push(`${label} (xdotool key ${keys.join(' ')}): ${hex(got)}, want ${hex(want)}`);
      }
      assert.deepEqual(misses, [], `${layout}: ${misses.length} of ${KEYSTROKES[layout].length} keystrokes stored otherwise`);
      assert.deepEqual(q.errors, [], 'errors in the page');
      await q.page.close();
    });

    if (layout !== 'gr') return;

    // What Chromium on X reports, which the page's lock and AltGr handling
    // rests on: a lock's new state from its keyup on, and after its second
    // press still the old one until the next key (X reports the state before
    // each event); AltGr as AltGraph with no Ctrl or Alt; a dead key as "Dead",
    // the letter after it as itself.
    test('Chromium reports the locks, AltGr and a dead key as the page expects', async () => {
      const q = await openPage(browser.context, KEYLOG_PAGE);
      await startKeylog(q, 'gr');
      type(...numLocked('pad_8'), key('caps_lock'), key('caps_lock'), altgr('q'), key('grave'), key('a'));
      await q.page.waitForFunction(() => window.realKeys.filter((e) => e.code === 'KeyA').length === 2, null,
        { timeout: 5000 }).catch(() => {}); // the comparison below shows what came
      const events = await q.page.evaluate(() => window.realKeys);
      const seen = events.filter((e) => e.type === 'keydown' || /Lock$/.test(e.code)).map((e) =>
        `${e.type} ${e.code} ${e.key}` + ['ctrl', 'alt', 'caps', 'num', 'altgraph'].filter((m) => e[m]).map((m) => ' ' + m).join(''));
      assert.deepEqual(seen, [
        'keydown NumLock NumLock',
        'keyup NumLock NumLock num',
        'keydown Numpad8 8 num',
        'keydown NumLock NumLock num',
        'keyup NumLock NumLock num',
        'keydown CapsLock CapsLock',
        'keyup CapsLock CapsLock caps',
        'keydown CapsLock CapsLock caps',
        'keyup CapsLock CapsLock caps',
        'keydown AltRight AltGraph',
        'keydown KeyQ @ altgraph',
        'keydown Backquote Dead',
        'keydown KeyA a',
      ]);
      // And what the logger made of them: the digit, @, â.
      const words = await loggedWords(q);
      assert.equal(hex(words), hex([...bios('Pad 8', 'none', 'on'), ...dos('gr', 'q', 'altgr'),
        ...dos('gr', 'a', 'plain', 'grave/plain')]));
      await q.page.close();
    });

    // The dialogue on real keys: help, keyboard type, the first command's key
    // captured (KeyY, which types z), F1, and Y typed where German has it.
    test('the dialogue end to end, saving what the native program saves', async () => {
      const q = await openPage(browser.context, PAGE);
      await q.page.evaluate(() => window.qmnkeys.start({}));
      await focusScreen(q);
      await q.waitForRow(25, 'Press any key to continue...');
      type(key('x'));
      await q.waitForRow(4, 'Keyboard Type');
      type(key('enter'));
      await q.waitForRow(22, 'Use ↑↓ to scroll through key definitions, press Enter to change item.');
      type(key('enter'));
      await q.waitForRow(22, 'Press desired key to active this command. Escape for no change');
      type(key('y'));
      await q.waitForRow(5, 'Change file attributes' + ' '.repeat(46) + 'Z');
      type(key('f1'));
      await q.waitForRow(22, 'Do you wish to save your changes (y/n) ?');
      type(key('z'));
      assert.equal(await q.waitForExit(), 0);
      await q.page.waitForFunction(() => window.qmnkeys.saved !== null, null, { timeout: 5000 });
      const saved = await q.saved();
      assert.equal(byteDifference(saved.bytes, readData('web_saved_gr_z.cfg')), '');
      assert.deepEqual(q.errors, [], 'errors in the page');
      await q.page.close();
    });
  });
}
