// The PC's keys as a browser names them: KeyboardEvent.code, the Windows
// virtual key code Chromium reports, the US key values, and the names the
// repo's tables use (tests/data/bios_keys.tsv, ui/console/dos_layouts/*.tsv).

// [code, virtual key, US key, US shifted key, bios_keys.tsv name, DOS table name]
const KEYS = [
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').map((c) => [
    'Key' + c, c.charCodeAt(0), c.toLowerCase(), c, c, c.toLowerCase(),
  ]),
  ...'1234567890'.split('').map((d, i) => [
    'Digit' + d, d.charCodeAt(0), d, '!@#$%^&*()'[i], d, 'digit_' + d,
  ]),
  ['Backquote', 0xc0, '`', '~', '`', 'grave'],
  ['Minus', 0xbd, '-', '_', '-', 'minus'],
  ['Equal', 0xbb, '=', '+', '=', 'equals'],
  ['BracketLeft', 0xdb, '[', '{', '[', 'left_bracket'],
  ['BracketRight', 0xdd, ']', '}', ']', 'right_bracket'],
  ['Backslash', 0xdc, '\\', '|', '\\', 'backslash'],
  ['Semicolon', 0xba, ';', ':', ';', 'semicolon'],
  ['Quote', 0xde, "'", '"', "'", 'apostrophe'],
  ['Comma', 0xbc, ',', '<', ',', 'comma'],
  ['Period', 0xbe, '.', '>', '.', 'period'],
  ['Slash', 0xbf, '/', '?', '/', 'slash'],
  ['IntlBackslash', 0xe2, '\\', '|', 'Extra \\ (102-key)', 'extra_backslash'],
  ['Space', 0x20, ' ', ' ', 'Space', 'space'],
  ['Tab', 0x09, 'Tab', 'Tab', 'Tab', 'tab'],
  ['Enter', 0x0d, 'Enter', 'Enter', 'Enter', 'enter'],
  ['Backspace', 0x08, 'Backspace', 'Backspace', 'Backspace', 'backspace'],
  ['Escape', 0x1b, 'Escape', 'Escape', 'Esc', 'esc'],
  ...Array.from({ length: 12 }, (_, i) => [
    'F' + (i + 1), 0x70 + i, 'F' + (i + 1), 'F' + (i + 1), 'F' + (i + 1), 'f' + (i + 1),
  ]),
  ['Insert', 0x2d, 'Insert', 'Insert', 'Gray Ins', 'gray_insert'],
  ['Delete', 0x2e, 'Delete', 'Delete', 'Gray Del', 'gray_delete'],
  ['Home', 0x24, 'Home', 'Home', 'Gray Home', 'gray_home'],
  ['End', 0x23, 'End', 'End', 'Gray End', 'gray_end'],
  ['PageUp', 0x21, 'PageUp', 'PageUp', 'Gray PgUp', 'gray_page_up'],
  ['PageDown', 0x22, 'PageDown', 'PageDown', 'Gray PgDn', 'gray_page_down'],
  ['ArrowUp', 0x26, 'ArrowUp', 'ArrowUp', 'Gray Up', 'gray_up'],
  ['ArrowDown', 0x28, 'ArrowDown', 'ArrowDown', 'Gray Down', 'gray_down'],
  ['ArrowLeft', 0x25, 'ArrowLeft', 'ArrowLeft', 'Gray Left', 'gray_left'],
  ['ArrowRight', 0x27, 'ArrowRight', 'ArrowRight', 'Gray Right', 'gray_right'],
  ['NumpadMultiply', 0x6a, '*', '*', 'Pad *', 'pad_star'],
  ['NumpadSubtract', 0x6d, '-', '-', 'Pad -', 'pad_minus'],
  ['NumpadAdd', 0x6b, '+', '+', 'Pad +', 'pad_plus'],
  ['NumpadDivide', 0x6f, '/', '/', 'Pad /', 'pad_slash'],
  ['NumpadEnter', 0x0d, 'Enter', 'Enter', 'Pad Enter', 'pad_enter'],
  ['PrintScreen', 0x2c, 'PrintScreen', 'PrintScreen', 'PrtScr', 'print_screen'],
  ['Pause', 0x13, 'Pause', 'Pause', 'Pause', 'pause'],
  ['CapsLock', 0x14, 'CapsLock', 'CapsLock', null, 'caps_lock'],
  ['NumLock', 0x90, 'NumLock', 'NumLock', null, 'num_lock'],
  ['ScrollLock', 0x91, 'ScrollLock', 'ScrollLock', null, 'scroll_lock'],
];

// The keypad's digits and point: their key value and virtual key code with
// NumLock on, and with it off (the cursor key they are then).
// [code, digit, key with NumLock off, its virtual key, bios name, DOS table name]
const PAD = [
  ['Numpad7', '7', 'Home', 0x24, 'Pad 7', 'pad_7'],
  ['Numpad8', '8', 'ArrowUp', 0x26, 'Pad 8', 'pad_8'],
  ['Numpad9', '9', 'PageUp', 0x21, 'Pad 9', 'pad_9'],
  ['Numpad4', '4', 'ArrowLeft', 0x25, 'Pad 4', 'pad_4'],
  ['Numpad5', '5', 'Clear', 0x0c, 'Pad 5', 'pad_5'],
  ['Numpad6', '6', 'ArrowRight', 0x27, 'Pad 6', 'pad_6'],
  ['Numpad1', '1', 'End', 0x23, 'Pad 1', 'pad_1'],
  ['Numpad2', '2', 'ArrowDown', 0x28, 'Pad 2', 'pad_2'],
  ['Numpad3', '3', 'PageDown', 0x22, 'Pad 3', 'pad_3'],
  ['Numpad0', '0', 'Insert', 0x2d, 'Pad 0', 'pad_0'],
  ['NumpadDecimal', '.', 'Delete', 0x2e, 'Pad .', 'pad_dot'],
];

const byCode = new Map();
const byBios = new Map();
const byDos = new Map();
for (const [code, vk, key, shift, bios, dos] of KEYS) {
  const k = { code, vk, key, shift, bios, dos };
  byCode.set(code, k);
  if (bios) byBios.set(bios, k);
  byDos.set(dos, k);
}
for (const [code, digit, off, offVk, bios, dos] of PAD) {
  const vk = code === 'NumpadDecimal' ? 0x6e : 0x60 + Number(digit);
  const k = { code, vk, key: digit, shift: digit, bios, dos, pad: { digit, off, offVk } };
  byCode.set(code, k);
  byBios.set(bios, k);
  byDos.set(dos, k);
}

export function keyFor(code) {
  return byCode.get(code);
}
export function keyForBiosName(name) {
  return byBios.get(name);
}
export function keyForDosName(name) {
  return byDos.get(name);
}

// The modifier keys as CDP sends them.
export const MODIFIER_KEYS = {
  Shift: { code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 0x10, location: 1 },
  Ctrl: { code: 'ControlLeft', key: 'Control', windowsVirtualKeyCode: 0x11, location: 1 },
  Alt: { code: 'AltLeft', key: 'Alt', windowsVirtualKeyCode: 0x12, location: 1 },
  AltGr: { code: 'AltRight', key: 'AltGraph', windowsVirtualKeyCode: 0xe1, location: 2 },
  Meta: { code: 'MetaLeft', key: 'Meta', windowsVirtualKeyCode: 0x5b, location: 1 },
};
