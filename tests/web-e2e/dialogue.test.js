// The whole dialogue in the page, as a user goes through it: the screens
// against the terminal's golden screens, the keys sent as physical codes and
// characters, and the file the page saves against the one the native dialogue
// saves for the same keys (tests/data/web_saved_*.cfg, written by
// ./make-fixtures from build/qmnkeys).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { CP437 } from './cp437.js';
import {
  BUILD,
  PAGE,
  QmnPage,
  byteDifference,
  cellPicture,
  countWakeups,
  fileUrl,
  golden,
  launch,
  readData,
  rowDifferences,
  serve,
  validFile,
} from './harness.js';

const HELP_PROMPT = 'Press any key to continue...';
const LIST_PROMPT = 'Use ↑↓ to scroll through key definitions, press Enter to change item.';
const CAPTURE_PROMPT = 'Press desired key to active this command. Escape for no change';
const SAVE_QUESTION = 'Do you wish to save your changes (y/n) ?';
const COMPLETE = 'Quillmarten ≡ Keyboard definition program complete.';
const ABORTED = 'Quillmarten ≡ Keyboard definition program Aborted.';
const F5 = { code: 'F5', key: 'F5' };
const firstCommandRow = (shown) => 'Change file attributes' + ' '.repeat(46) + shown;

// A German keyboard's layout map as Chromium reports it: QWERTZ, the umlauts
// where the US keyboard has its punctuation.
const GERMAN_MAP = {
  ...Object.fromEntries('abcdefghijklmnopqrstuvwx'.split('').map((c) => ['Key' + c.toUpperCase(), c])),
  KeyY: 'z', KeyZ: 'y',
  ...Object.fromEntries('1234567890'.split('').map((d) => ['Digit' + d, d])),
  Minus: 'ß', Equal: '´', BracketLeft: 'ü', BracketRight: '+', Backslash: '#', Semicolon: 'ö',
  Quote: 'ä', Backquote: '^', Comma: ',', Period: '.', Slash: '-', IntlBackslash: '<',
};
function fakeLayoutMap(entries) {
  localStorage.removeItem('qmnkeys.layout');
  const map = new Map(Object.entries(entries));
  Object.defineProperty(navigator, 'keyboard', {
    configurable: true,
    value: { getLayoutMap: async () => map, lock: async () => {}, unlock() {} },
  });
}

let browser;
let server;
before(async () => {
  browser = await launch();
  server = await serve(BUILD);
});
after(async () => {
  server?.close();
  await browser?.close();
});

// Every frame's #screen-text checked against its cells, in the page from
// its first script on (and again after a reload).
function watchTextAgainstCells(table) {
  window.qmnTextMismatches = [];
  addEventListener('qmn-frame', () => {
    const cells = window.qmnkeys.cells();
    const rows = window.qmnkeys.screenText().split('\n');
    for (let row = 0; row < 25; ++row) {
      let text = '';
      for (let column = 0; column < 80; ++column) text += table[cells[(row * 80 + column) * 2]];
      if (rows.length !== 25 || (rows[row] ?? '').trimEnd() !== text.trimEnd()) {
        window.qmnTextMismatches.push(`frame ${window.qmnkeys.frames} row ${row + 1}: ` +
          `${JSON.stringify(rows[row])} for cells ${JSON.stringify(text)}`);
        break;
      }
    }
  });
}

// The page, its text checked against its cells and every download kept.
async function openPage(url, init) {
  const q = await QmnPage.open(browser.context, url, {
    init: [{ fn: watchTextAgainstCells, arg: CP437 }, ...(init ? [init] : [])],
  });
  q.downloads = [];
  q.page.on('download', (d) => q.downloads.push(d));
  return q;
}

async function closePage(q) {
  const mismatches = await q.page.evaluate(() => window.qmnTextMismatches);
  const errors = q.errors;
  await q.page.close();
  assert.deepEqual(mismatches, [], '#screen-text differs from the cells');
  assert.deepEqual(errors, [], 'errors in the page');
}

async function withPage(url, body, init) {
  const q = await openPage(url, init);
  try {
    await body(q);
  } finally {
    await closePage(q);
  }
}

// Past the help screen (any key) and the keyboard type screen (Enter).
async function toList(q) {
  await q.waitForRow(25, HELP_PROMPT);
  await q.sendKey({ code: 'KeyX', key: 'x' });
  await q.waitForRow(4, 'Keyboard Type');
  await q.press('Enter');
  await q.waitForRow(22, LIST_PROMPT);
}

// On the list: the first command's key captured, F1, Y (typed where the
// layout has it); the run ends "complete." and the page has saved the file.
async function captureAndSave(q, keystroke, shown, yes = { code: 'KeyY', key: 'y' }) {
  await q.press('Enter');
  await q.waitForRow(22, CAPTURE_PROMPT);
  await q.sendKey(keystroke);
  await q.waitForRow(5, firstCommandRow(shown));
  await q.press('F1');
  await q.waitForRow(22, SAVE_QUESTION);
  await q.sendKey(yes);
  assert.equal(await q.waitForExit(), 0);
  assert.equal((await q.rows())[0].trimEnd(), COMPLETE);
  await q.page.waitForFunction(() => window.qmnkeys.saved !== null, null, { timeout: 5000 });
  return q.saved();
}

async function downloadedBytes(q) {
  if (q.downloads.length === 0) await q.page.waitForEvent('download', { timeout: 5000 });
  assert.equal(q.downloads.length, 1, 'one download');
  const download = q.downloads[0];
  const path = await download.path();
  const { readFileSync } = await import('node:fs');
  return { name: download.suggestedFilename(), bytes: Array.from(readFileSync(path)) };
}

// Nothing written once the run has ended: no saved file, no download.
async function expectNothingSaved(q) {
  await q.page.waitForTimeout(300);
  assert.equal(await q.saved(), null, 'qmnkeys.saved');
  assert.equal(q.downloads.length, 0, 'downloads');
}

function expectScreen(actualText, cells, name) {
  const want = golden(name);
  const text = actualText.map((r) => r.trimEnd());
  const fromCells = cellPicture(cells);
  const differences = [
    rowDifferences(`${name} #screen-text`, text, want.text),
    rowDifferences(`${name} cell text`, fromCells.text, want.text),
    rowDifferences(`${name} attribute`, fromCells.attributes, want.attributes),
  ].filter(Boolean);
  assert.equal(actualText.length, 25, '#screen-text has 25 rows');
  assert.equal(differences.join('\n'), '');
}

const origins = [
  { name: 'opened from disk', url: () => fileUrl(PAGE) },
  { name: 'served over http', url: () => server.url + 'qmnkeys.html' },
];

for (const origin of origins) {
  describe(`the page ${origin.name}`, () => {
    test('the help, keyboard type and list screens are the terminal\'s golden screens', () =>
      withPage(origin.url(), async (q) => {
        await q.start({ layout: 'us' });
        await q.waitForRow(25, HELP_PROMPT);
        expectScreen(await q.rows(), await q.cells(), 'dialogue_help.txt');
        await q.sendKey({ code: 'Space', key: ' ' });
        await q.waitForRow(4, 'Keyboard Type');
        expectScreen(await q.rows(), await q.cells(), 'dialogue_keyboard_type.txt');
        await q.press('Enter');
        await q.waitForRow(22, LIST_PROMPT);
        expectScreen(await q.rows(), await q.cells(), 'dialogue_list.txt');
        assert.equal((await q.page.evaluate(() => window.qmnkeys.cursor())).visible, false,
          'no cursor on the list');
        await q.press('Escape');
        assert.equal(await q.waitForExit(), 2);
      }));

    test('factory settings, F5 captured, F1, Y: the download is the native dialogue\'s file', () =>
      withPage(origin.url(), async (q) => {
        await q.start({ layout: 'us' });
        await toList(q);
        const saved = await captureAndSave(q, F5, 'F5');
        const want = readData('web_saved_f5.cfg');
        assert.equal(saved.name, 'QMN.CFG');
        assert.equal(saved.how, 'download');
        assert.equal(byteDifference(saved.bytes, want), '', 'qmnkeys.saved');
        const downloaded = await downloadedBytes(q);
        assert.equal(downloaded.name, 'QMN.CFG');
        assert.equal(byteDifference(downloaded.bytes, want), '', 'the download');
        // The program's own line names the file as the user knows it, not by
        // its place in the page's memory.
        assert.match(await q.status(), /qmnkeys: keys saved in QMN\.CFG$/m);
      }));
  });
}

describe('the German layout', () => {
  // KeyY types z there; German DOS stores it with the scan code of the US Z
  // key (2C7Ah), and the dialogue upper-cases it: 2C5Ah.
  const ways = [
    { name: 'chosen: gr', layout: 'gr', source: null },
    { name: 'from the browser\'s layout map', layout: undefined, source: 'layout map',
      init: [fakeLayoutMap, GERMAN_MAP] },
  ];
  for (const way of ways) {
    test(`${way.name}: KeyY typing z is stored as German DOS's Z`, () =>
      withPage(fileUrl(PAGE), async (q) => {
        await q.start({ layout: way.layout });
        const layout = await q.page.evaluate(() => window.qmnkeys.layout());
        assert.equal(layout.code, 'gr');
        if (way.source) assert.equal(layout.source, way.source);
        await toList(q);
        // Y is on KeyZ there.
        const saved = await captureAndSave(q, { code: 'KeyY', key: 'z' }, 'Z', { code: 'KeyZ', key: 'y' });
        assert.equal(byteDifference(saved.bytes, readData('web_saved_gr_z.cfg')), '');
      }, way.init && { fn: way.init[0], arg: way.init[1] }));
  }
});

describe('a file of the user\'s', () => {
  // The two ways a file comes without a handle to write back to.
  const ways = [
    {
      name: 'chosen in #file-input',
      open: (q, name, bytes) =>
        q.page.setInputFiles('#file-input', {
          name,
          mimeType: 'application/octet-stream',
          buffer: Buffer.from(bytes),
        }),
    },
    {
      name: 'dropped on the page',
      open: (q, name, bytes) =>
        q.page.evaluate(
          ([name, bytes]) => {
            const data = new DataTransfer();
            data.items.add(new File([new Uint8Array(bytes)], name));
            for (const type of ['dragenter', 'dragover', 'drop'])
              document.body.dispatchEvent(
                new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }),
              );
          },
          [name, bytes],
        ),
    },
  ];
  for (const way of ways) {
    test(`${way.name}: downloaded under its own name, only the key bytes changed`, () =>
      withPage(fileUrl(PAGE), async (q) => {
        const original = validFile(0x5a);
        await way.open(q, 'qmn.cfg', original);
        await q.page.focus('#screen');
        await toList(q);
        // The file's own first key, Alt+Q, replaced by F5.
        const saved = await captureAndSave(q, F5, 'F5');
        const want = [...original];
        want[77] = 0x00;
        want[78] = 0x3f;
        assert.equal(byteDifference(saved.bytes, want), '', 'qmnkeys.saved');
        const downloaded = await downloadedBytes(q);
        assert.equal(downloaded.name, 'qmn.cfg');
        assert.equal(byteDifference(downloaded.bytes, want), '', 'the download');
      }));
  }

  // Keys defined and not saved are the user's work: another file chosen
  // asks first, and a No keeps the run.
  test('another file chosen while keys are defined asks before it replaces them', () =>
    withPage(fileUrl(PAGE), async (q) => {
      await q.start({ layout: 'us' });
      await toList(q);
      await q.press('Enter');
      await q.waitForRow(22, CAPTURE_PROMPT);
      await q.sendKey(F5);
      await q.waitForRow(5, firstCommandRow('F5'));
      const answers = [false, true];
      const asked = [];
      q.page.on('dialog', (dialog) => {
        asked.push(dialog.message());
        return answers.shift() ? dialog.accept() : dialog.dismiss();
      });
      const other = { name: 'other.cfg', mimeType: 'application/octet-stream', buffer: Buffer.from(validFile(0x11)) };
      await q.page.setInputFiles('#file-input', other);
      await q.page.waitForTimeout(300);
      assert.equal(asked.length, 1, 'asked');
      assert.equal((await q.rows())[4].trimEnd(), firstCommandRow('F5'), 'the run goes on after No');
      assert.equal(await q.page.evaluate(() => window.qmnkeys.state), 'running');
      await q.page.setInputFiles('#file-input', other);
      await q.waitForRow(25, HELP_PROMPT);
      assert.equal(asked.length, 2);
      await expectNothingSaved(q);
    }));

  test('opened by its handle: saved in place, no download', () =>
    // OPFS needs an origin: file:// pages have none to store under.
    withPage(server.url + 'qmnkeys.html', async (q) => {
      const original = validFile(0x33);
      await q.page.evaluate(async (bytes) => {
        const dir = await navigator.storage.getDirectory();
        const handle = await dir.getFileHandle('QMN.CFG', { create: true });
        const writable = await handle.createWritable();
        await writable.write(new Uint8Array(bytes));
        await writable.close();
        await window.qmnkeys.openHandle(handle);
      }, original);
      await q.page.focus('#screen');
      await toList(q);
      const saved = await captureAndSave(q, F5, 'F5');
      assert.equal(saved.how, 'in place');
      const want = [...original];
      want[77] = 0x00;
      want[78] = 0x3f;
      const stored = await q.page.evaluate(async () => {
        const dir = await navigator.storage.getDirectory();
        const file = await (await dir.getFileHandle('QMN.CFG')).getFile();
        return Array.from(new Uint8Array(await file.arrayBuffer()));
      });
      assert.equal(byteDifference(stored, want), '', 'the file in place');
      await q.page.waitForTimeout(300);
      assert.equal(q.downloads.length, 0, 'no download');
    }));
});

describe('nothing is written unless the user answers Y', () => {
  const notConfig = readData('web_not_config.cfg');
  // The native program's warning for a whole record that is not a
  // configuration, then its help screen.
  async function pastWarning(q) {
    await q.waitForRow(6, 'Invalid configuration file found...');
    await q.waitForRow(7, '...Defaults are now set...Press any key to continue...');
    await q.sendKey({ code: 'KeyX', key: 'x' });
  }
  const files = [
    { name: 'a configuration', bytes: validFile(0x5a), warned: false },
    { name: 'a file that is not a configuration', bytes: notConfig, warned: true },
  ];
  const endings = [
    { name: 'Esc on the list', status: 2, title: ABORTED, keys: [{ code: 'Escape', key: 'Escape' }] },
    { name: 'F1 then N', status: 0, title: COMPLETE,
      keys: [{ code: 'F1', key: 'F1' }, { code: 'KeyN', key: 'n' }] },
    // Ctrl+Break asks in a box on row 14; its Y ends the run with status 1.
    { name: 'Ctrl+Break then Y', status: 1, title: null,
      keys: [{ code: 'Pause', key: 'Pause', mods: ['Ctrl'] }, { code: 'KeyY', key: 'y' }] },
  ];
  for (const file of files) {
    for (const ending of endings) {
      test(`${file.name}, F5 captured, ${ending.name}: nothing saved`, () =>
        withPage(fileUrl(PAGE), async (q) => {
          await q.start({ name: 'QMN.CFG', bytes: file.bytes, layout: 'us' });
          if (file.warned) await pastWarning(q);
          await toList(q);
          await q.press('Enter');
          await q.waitForRow(22, CAPTURE_PROMPT);
          await q.sendKey(F5);
          await q.waitForRow(5, firstCommandRow('F5'));
          for (const key of ending.keys) {
            await q.sendKey(key);
            if (key.code === 'F1') await q.waitForRow(22, SAVE_QUESTION);
            if (key.code === 'Pause')
              await q.page.waitForFunction(() => window.qmnkeys.screenText().split('\n')[13]
                .includes('Abort Program (y/n) ?'), null, { timeout: 5000 });
          }
          assert.equal(await q.waitForExit(), ending.status);
          if (ending.title) assert.equal((await q.rows())[0].trimEnd(), ending.title);
          await expectNothingSaved(q);
          assert.match(await q.status(), /keys not saved/i);
        }));
    }
  }

  test('a file that is not a configuration, F5, F1, Y: the factory record the native program saves', () =>
    withPage(fileUrl(PAGE), async (q) => {
      await q.start({ name: 'QMN.CFG', bytes: notConfig, layout: 'us' });
      await pastWarning(q);
      await toList(q);
      const saved = await captureAndSave(q, F5, 'F5');
      // The bytes past the record are the file's own, kept.
      assert.equal(byteDifference(saved.bytes, readData('web_saved_not_config.cfg')), '');
    }));
});

describe('the layout', () => {
  test('the choice in #layout-choice is remembered over a reload', () =>
    withPage(fileUrl(PAGE), async (q) => {
      await q.page.selectOption('#layout-choice', 'fr');
      await q.page.reload();
      await q.page.evaluate(() => window.qmnkeys.ready);
      assert.equal(await q.page.inputValue('#layout-choice'), 'fr');
      await q.start({});
      assert.deepEqual(await q.page.evaluate(() => window.qmnkeys.layout()), { code: 'fr', source: 'choice' });
      await q.page.selectOption('#layout-choice', 'auto');
    }));
});

describe('keys the browser keeps', () => {
  const CTRL_W = 'Ctl∙W        Scan:17  (0x11)   Ascii:23  (0x17)';
  const NOTE = 'The browser keeps this key';
  test('Ctrl+W is noted on row 25 outside full screen, and not once the keyboard is locked', () =>
    withPage(server.url + 'qmnkeys.html', async (q) => {
      await q.start({ layout: 'us' });
      await toList(q);
      await q.sendKey({ code: 'KeyW', key: 'w', mods: ['Ctrl'] });
      await q.waitForRow(25, `${CTRL_W} ${NOTE}`);
      await q.sendKey({ code: 'KeyA', key: 'a' });
      await q.waitForRow(25, 'A            Scan:30  (0x1e)   Ascii:65  (0x41)');

      await q.page.click('#fullscreen');
      const locked = await q.page.waitForFunction(() => document.fullscreenElement !== null, null,
        { timeout: 3000 }).then(() => true, () => false);
      assert.ok(locked, "full screen from the #fullscreen button");
      await q.page.focus('#screen');
      await q.sendKey({ code: 'KeyW', key: 'w', mods: ['Ctrl'] });
      await q.waitForRow(25, CTRL_W);
      await q.page.evaluate(() => document.exitFullscreen());
      await q.page.waitForFunction(() => document.fullscreenElement === null);
      await q.page.focus('#screen');
      await q.sendKey({ code: 'KeyA', key: 'a' });
      await q.waitForRow(25, 'A            Scan:30  (0x1e)   Ascii:65  (0x41)');
      await q.sendKey({ code: 'KeyW', key: 'w', mods: ['Ctrl'] });
      await q.waitForRow(25, `${CTRL_W} ${NOTE}`);
    }));
});

describe('sound', () => {
  // Every oscillator the page starts: its frequency, and whether it was stopped.
  function recordTones() {
    window.qmnTones = [];
    const start = OscillatorNode.prototype.start;
    const stop = OscillatorNode.prototype.stop;
    OscillatorNode.prototype.start = function (...args) {
      this.qmnTone = { hertz: this.frequency.value, stopped: false };
      window.qmnTones.push(this.qmnTone);
      return start.apply(this, args);
    };
    OscillatorNode.prototype.stop = function (...args) {
      if (this.qmnTone) this.qmnTone.stopped = true;
      return stop.apply(this, args);
    };
  }
  const tones = (q) => q.page.evaluate(() => window.qmnTones);

  test('a clash at F1 rings the bell; the save question sounds 500 Hz, and both stop', () =>
    withPage(fileUrl(PAGE), async (q) => {
      await q.start({ layout: 'us' });
      await toList(q);
      // Ctrl+Left is the last command's from the factory: F1 refuses it.
      await q.press('Enter');
      await q.waitForRow(22, CAPTURE_PROMPT);
      await q.sendKey({ code: 'ArrowLeft', key: 'ArrowLeft', mods: ['Ctrl'] });
      await q.waitForRow(22, LIST_PROMPT);
      assert.deepEqual(await tones(q), [], 'the capture is silent');
      await q.press('F1');
      await q.waitForRow(25, 'Conflicting commands: No duplicates allowed.');
      const bell = await tones(q);
      assert.equal(bell.length, 1, JSON.stringify(bell));
      assert.notEqual(bell[0].hertz, 500, "the bell is not the question's tone");
      // The first command (the bar went on to the second) given F5 instead.
      await q.press('ArrowUp');
      await q.press('Enter');
      await q.waitForRow(22, CAPTURE_PROMPT);
      await q.sendKey(F5);
      await q.waitForRow(5, firstCommandRow('F5'));
      await q.press('F1');
      await q.waitForRow(22, SAVE_QUESTION);
      await q.page.waitForTimeout(200);
      const heard = await tones(q);
      assert.deepEqual(heard.map((t) => t.hertz).slice(1), [500], JSON.stringify(heard));
      assert.deepEqual(heard.map((t) => t.stopped), [true, true], 'none left sounding');
      await q.sendKey({ code: 'KeyN', key: 'n' });
      assert.equal(await q.waitForExit(), 0);
    }, { fn: recordTones }));
});

describe('the drawn screen', () => {
  // The PC's 16 text colours.
  const PALETTE = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];
  // The canvas's device pixels: its size against its size on the screen, and
  // for each text row the colours in its band.
  function canvasColours() {
    const canvas = document.querySelector('#screen');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      const colours = new Set();
      const top = Math.floor((row * copy.height) / 25);
      const bottom = Math.floor(((row + 1) * copy.height) / 25);
      for (let y = top; y < bottom; ++y)
        for (let x = 0; x < copy.width; ++x) {
          const i = (y * copy.width + x) * 4;
          colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
        }
      rows.push([...colours]);
    }
    const box = canvas.getBoundingClientRect();
    return { width: canvas.width, shownWidth: box.width * devicePixelRatio, rows };
  }

  for (const ratio of [1, 1.5, 2]) {
    test(`device pixel ratio ${ratio}: one canvas pixel a device pixel, only the PC's colours`, () =>
      withPage(fileUrl(PAGE), async (q) => {
        await q.cdp.send('Emulation.setDeviceMetricsOverride', {
          width: 1400, height: 1000, deviceScaleFactor: ratio, mobile: false,
        });
        await q.start({ layout: 'us' });
        await q.waitForRow(25, HELP_PROMPT);
        await q.page.waitForTimeout(100);
        const seen = await q.page.evaluate(canvasColours);
        assert.ok(Math.abs(seen.width - seen.shownWidth) < 1,
          `canvas ${seen.width} pixels wide, shown on ${seen.shownWidth} device pixels`);
        const hex = (c) => c.toString(16).padStart(6, '0');
        const foreign = [...new Set(seen.rows.flat())].filter((c) => !PALETTE.includes(c));
        assert.deepEqual(foreign.map(hex), [], 'colours no PC shows (blurred edges)');
        // Each row's colours are those its cells give: every background, and
        // the foreground of every cell with a glyph; the cursor (it blinks)
        // may add its cell's foreground.
        const want = golden('dialogue_help.txt');
        const cursor = await q.page.evaluate(() => window.qmnkeys.cursor());
        for (let row = 0; row < 25; ++row) {
          const expected = new Set();
          let cursorColour = null;
          const glyphs = [...want.text[row].padEnd(80)];
          for (let column = 0; column < 80; ++column) {
            const attribute = parseInt(want.attributes[row].substr(column * 2, 2), 16);
            expected.add(PALETTE[(attribute >> 4) & 7]);
            if (glyphs[column] !== ' ' && glyphs[column] !== '\u00A0') expected.add(PALETTE[attribute & 15]);
            if (cursor.visible && cursor.row === row && cursor.column === column) cursorColour = PALETTE[attribute & 15];
          }
          const got = seen.rows[row].filter((c) => c !== cursorColour || expected.has(c));
          assert.deepEqual(got.map(hex).sort(), [...expected].map(hex).sort(), `row ${row + 1}`);
        }
      }));
  }
});

describe('an idle page', () => {
  const wakeups = (q) => q.page.evaluate(() => ({ ...window.qmnWakeups, frames: window.qmnkeys.frames }));

  test('waiting at the help screen and at the list, nothing runs', () =>
    withPage(fileUrl(PAGE), async (q) => {
      await q.start({ layout: 'us' });
      await q.waitForRow(25, HELP_PROMPT);
      for (const where of ['the help screen', 'the list']) {
        if (where === 'the list') {
          await q.sendKey({ code: 'KeyX', key: 'x' });
          await q.waitForRow(4, 'Keyboard Type');
          await q.press('Enter');
          await q.waitForRow(22, LIST_PROMPT);
        }
        await q.page.waitForTimeout(500);
        const before = await wakeups(q);
        await q.page.waitForTimeout(2000);
        assert.deepEqual(await wakeups(q), before, `timers, animation frames or frames at ${where}`);
      }
    }, { fn: countWakeups }));
});
