// Stored exactly: every keystroke of the BIOS table (tests/data/bios_keys.tsv)
// and of the German and French DOS layouts (ui/console/dos_layouts/gr.tsv,
// fr.tsv) sent to build-web/keylog.html, the logger that writes each word the
// BIOS buffer receives; the words compared with the tables'. Each keystroke
// is followed by F12 (8600h), which closes its words, and, after a dead key
// alone, is the key the tables measured the accent with. Misses beyond
// known_misses.tsv fail, with the list of them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  DATA,
  KEYLOG_PAGE,
  QmnPage,
  ROOT,
  fileUrl,
  hexWords,
  launch,
  readTsv,
  tableWords,
} from './harness.js';
import { keyFor, keyForBiosName, keyForDosName } from './keys.js';
import { keyValue } from './keysyms.js';

const MARKER = 0x8600; // F12
const HERE = path.dirname(new URL(import.meta.url).pathname);

const words = tableWords;
const hex = hexWords;

// ---- The keystrokes: each a label, its steps and the words it should store.
// A step is one key: { code, key, mods, caps, num, keyCode }, caps and num the
// lock states the browser reports for it (undefined: as they are).

function biosKeystrokes() {
  const strokes = [];
  const leftOut = [];
  for (const row of readTsv(path.join(DATA, 'bios_keys.tsv'))) {
    const name = row.key_name;
    const mods = row.modifiers === 'none' ? [] : [row.modifiers];
    const label = (mods.length ? mods[0] + '+' : '') + name +
      (row.numlock !== 'any' ? ` (NumLock ${row.numlock})` : '');
    const want = row.enhanced_ax === 'none' ? [] : [parseInt(row.enhanced_ax, 16)];
    const compose = /^Alt-compose (\d+)$/.exec(name);
    if (compose) {
      // Alt held over the keypad digits; the character comes at Alt's release.
      const digits = [...compose[1]].map((d) => ({ code: 'Numpad' + d, key: d, num: true }));
      strokes.push({ label, want, steps: digits, held: ['Alt'] });
      continue;
    }
    const k = keyForBiosName(name);
    if (!k) throw new Error('no browser code for ' + name);
    if (k.pad && row.modifiers === 'Alt') {
      // Alt and a keypad digit start an Alt-compose entry: the Alt-compose rows.
      leftOut.push(label);
      continue;
    }
    let key = row.modifiers === 'Shift' ? k.shift : k.key;
    let num;
    if (k.pad) {
      // The browser's key value is what its NumLock (and Shift) made of the
      // key: the digit when NumLock and Shift differ, as the BIOS has it.
      num = row.numlock === 'any' ? true : row.numlock === 'on';
      const digit = row.modifiers === 'Ctrl' ? num : num !== (row.modifiers === 'Shift');
      key = digit ? k.pad.digit : k.pad.off;
      strokes.push({ label, want, steps: [{ code: k.code, key, mods, num,
        keyCode: digit ? k.vk : k.pad.offVk }] });
      continue;
    }
    strokes.push({ label, want, steps: [{ code: k.code, key, mods }] });
  }
  return { strokes, leftOut };
}

const LEVEL = {
  plain: { mods: [], caps: false },
  shift: { mods: ['Shift'], caps: false },
  altgr: { mods: ['AltGr'], caps: false },
  shift_altgr: { mods: ['Shift', 'AltGr'], caps: false },
  ctrl: { mods: ['Ctrl'], caps: false },
  alt: { mods: ['Alt'], caps: false },
  caps: { mods: [], caps: true },
  shift_caps: { mods: ['Shift'], caps: true },
};

function dosKeystrokes(layout) {
  const rows = readTsv(path.join(ROOT, 'ui', 'console', 'dos_layouts', layout + '.tsv'));
  const stored = Object.keys(rows[0]).at(-1); // the code page the layout is compiled in
  const alone = new Map();
  for (const row of rows) if (row.dead === '-') alone.set(`${row.key}/${row.level}`, row);
  const step = (row) => {
    const k = keyForDosName(row.key);
    if (!k) throw new Error(`${layout}: no browser code for ${row.key}`);
    const key = keyValue(row.keysym);
    const letter = /^[A-Za-z]$/.test(key) ? key.toUpperCase().charCodeAt(0) : undefined;
    return { code: k.code, key, mods: LEVEL[row.level].mods, caps: LEVEL[row.level].caps, keyCode: letter };
  };
  const strokes = [];
  for (const row of rows) {
    const want = words(row[stored]);
    if (row.dead === '-') {
      strokes.push({ label: `${row.key} ${row.level}`, want, steps: [step(row)], group: 'alone' });
      continue;
    }
    const dead = alone.get(row.dead);
    if (!dead) throw new Error(`${layout}: no dead key ${row.dead}`);
    strokes.push({
      label: `${row.dead.replace('/', ' ')} then ${row.key} ${row.level}`,
      want,
      steps: [step(dead), step(row)],
      group: 'after a dead key',
    });
  }
  return strokes;
}

// ---- The logger in the page.

class Keylog {
  constructor(q) {
    this.q = q;
    this.consumed = 0; // the words read so far
    this.caps = false;
    this.num = false;
  }

  static async start(context, layout) {
    const q = await QmnPage.open(context, fileUrl(KEYLOG_PAGE));
    const log = new Keylog(q);
    await q.start({ args: ['--layout', layout, '/dev/stdout'] });
    try {
      await q.page.waitForFunction(() => window.qmnkeys.stdout.includes('READY'), null, { timeout: 10000 });
    } catch {
      throw new Error(`keylog.html wrote no READY on stdout (does its qmnkeys.start take ` +
        `arguments?); stdout: ${JSON.stringify(await q.stdout())}`);
    }
    return log;
  }

  // A lock key pressed, the browser's state for it turned between its keydown
  // and its keyup (as X reports it).
  async lock(code, name, on) {
    await this.q.sendKey({ code, key: code, release: false });
    await this.q.setModifierState(name, on);
    await this.q.dispatch({ type: 'keyUp', code, key: code, windowsVirtualKeyCode: keyFor(code).vk });
  }

  async locks({ caps, num }) {
    if (caps !== undefined && caps !== this.caps) await this.lock('CapsLock', 'CapsLock', (this.caps = caps));
    if (num !== undefined && num !== this.num) await this.lock('NumLock', 'NumLock', (this.num = num));
  }

  // The words one keystroke stores: those before its F12.
  async measure(stroke) {
    await this.send(stroke);
    return this.read(stroke.want);
  }

  async send(stroke) {
    const held = stroke.held ?? [];
    // A lock key would end an Alt-compose entry: the locks come first.
    if (held.length) await this.locks(stroke.steps[0]);
    for (const name of held) await this.q.modifierDown(name);
    for (const s of stroke.steps) {
      await this.locks(s);
      await this.q.sendKey(s);
    }
    for (const name of [...held].reverse()) await this.q.modifierUp(name);
    await this.locks({ caps: false });
  }

  // The words since the last read, up to F12's, sent now; want: what should
  // be there, for F12's own word among them (F12 itself).
  async read(want) {
    await this.q.sendKey({ code: 'F12', key: 'F12' });
    const needed = 1 + want.filter((w) => w === MARKER).length;
    const list = await this.q.page.evaluate(
      ({ from, needed, marker }) =>
        new Promise((resolve) => {
          const started = Date.now();
          const poll = () => {
            const out = window.qmnkeys.stdout;
            const words = out.slice(out.indexOf('READY') + 6).split('\n')
              .filter((l) => /^[0-9A-F]{4}$/.test(l)).map((l) => parseInt(l, 16));
            const markers = words.slice(from).filter((w) => w === marker).length;
            if (markers >= needed || Date.now() - started > 1000) resolve(words);
            else setTimeout(poll, 1);
          };
          poll();
        }),
      { from: this.consumed, needed, marker: MARKER },
    );
    let end = this.consumed - 1;
    for (let found = 0; found < needed; ++found) {
      end = list.indexOf(MARKER, end + 1);
      if (end < 0) break;
    }
    const from = this.consumed;
    if (end < 0) {
      // The marker never came: the keystroke left the keyboard waiting.
      this.consumed = list.length;
      return { got: list.slice(from), lost: true };
    }
    this.consumed = end + 1;
    return { got: list.slice(from, end) };
  }
}

function knownMisses() {
  const file = path.join(HERE, 'known_misses.tsv');
  const known = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    const [table, label, reason] = line.split('\t');
    known.set(`${table}\t${label}`, reason);
  }
  return known;
}

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function storedExactly(table, layout, strokes) {
  const log = await Keylog.start(browser.context, layout);
  const known = knownMisses();
  const groups = new Map();
  const unexpected = [];
  const misses = [];
  // The strokes the page says a browser keeps outside full screen: CDP's
  // events reach the page all the same, a user's only with the keyboard locked.
  const keptText = await log.q.page.evaluate(() => document.querySelector('#kept-keys')?.textContent ?? '');
  const keptNames = new Set(keptText.match(/Ctrl\+(?:Shift\+)?\w+/g) ?? []);
  const kept = strokes.filter((s) => keptNames.has(s.label)).map((s) => s.label);
  try {
    for (const stroke of strokes) {
      const { got, lost } = await log.measure(stroke);
      const group = stroke.group ?? 'all';
      if (!groups.has(group)) groups.set(group, { exact: 0, total: 0 });
      const counts = groups.get(group);
      ++counts.total;
      if (!lost && hex(got) === hex(stroke.want)) {
        ++counts.exact;
        continue;
      }
      const line = `${stroke.label}: stored ${lost ? 'nothing, and F12 was not read' : hex(got)}, ` +
        `want ${hex(stroke.want)}`;
      const reason = known.get(`${table}\t${stroke.label}`);
      misses.push(`  ${line}${reason ? ' (known: ' + reason + ')' : ''}`);
      if (!reason) unexpected.push(line);
    }
  } finally {
    await log.q.page.close();
  }
  for (const [group, { exact, total }] of groups)
    console.log(`${table}${group === 'all' ? '' : ' (' + group + ')'}: stored exactly ${exact} of ${total}`);
  if (kept.length)
    console.log(`${table}: ${kept.length} of them reach a page only in full screen with the keyboard ` +
      `locked (#kept-keys: "${keptText}"): ${kept.join(', ')}`);
  if (misses.length) console.log(`${table} misses:\n${misses.join('\n')}`);
  assert.deepEqual(unexpected, [], `${table}: misses not in known_misses.tsv`);
}

describe('stored exactly in Chromium', () => {
  test('the US table (bios_keys.tsv): every keystroke a browser delivers', async () => {
    const { strokes, leftOut } = biosKeystrokes();
    console.log(`bios_keys.tsv: ${leftOut.length} rows left out: Alt and a keypad digit begin an ` +
      `Alt-compose entry (its own rows): ${leftOut.join(', ')}`);
    await storedExactly('us', 'us', strokes);
  });
  for (const layout of ['gr', 'fr'])
    test(`the DOS layout ${layout} (${layout}.tsv): every key, level and dead key`, () =>
      storedExactly(layout, layout, dosKeystrokes(layout)));
});

describe('held keys', () => {
  // Windows browsers give AltGr as Ctrl and Alt held, with AltGraph; Linux
  // ones as AltGraph alone (as the tables above are sent).
  test('AltGr as Windows browsers send it types the AltGr word', async () => {
    const log = await Keylog.start(browser.context, 'gr');
    try {
      const { q } = log;
      const altRight = { code: 'AltRight', key: 'AltGraph', windowsVirtualKeyCode: 0x12, location: 2 };
      await q.modifierDown('Ctrl');
      await q.dispatch({ type: 'rawKeyDown', ...altRight, modifiers: 3 });
      await q.setModifierState('AltGraph', true);
      await q.sendKey({ code: 'KeyQ', key: '@', text: '@' });
      await q.setModifierState('AltGraph', false);
      await q.dispatch({ type: 'keyUp', ...altRight, modifiers: 2 });
      await q.modifierUp('Ctrl');
      // gr.tsv: q altgr, at, 1040.
      assert.deepEqual(await log.read([0x1040]), { got: [0x1040] });
    } finally {
      await log.q.page.close();
    }
  });

  // A key let go in another window sends its keyup there: what was held
  // when the page lost the focus does not stick.
  test('Shift held when the window loses the focus is let go', async () => {
    const log = await Keylog.start(browser.context, 'us');
    try {
      const { q } = log;
      assert.deepEqual(await log.measure({ steps: [{ code: 'KeyA', key: 'A', mods: ['Shift'] }], want: [] }),
        { got: [0x1e41] });
      await q.dispatch({ type: 'rawKeyDown', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 0x10, modifiers: 8 });
      await q.page.evaluate(() => window.dispatchEvent(new Event('blur')));
      await q.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      assert.deepEqual(await log.measure({ steps: [{ code: 'KeyA', key: 'a' }], want: [] }), { got: [0x1e61] });
    } finally {
      await log.q.page.close();
    }
  });
});
