// Terminal input decoding, pure: bytes and elapsed time in, PC keystrokes out.
// TermDecoder turns the bytes a terminal sends into key events (PC key,
// modifiers, text); the BIOS keyboard turns those into the words it stores.
// No reads, clocks or globals: the terminal console owns those.
//
// Understood at all times, whatever was negotiated: legacy xterm, rxvt, Linux
// console and tmux sequences (normal and application cursor/keypad modes;
// rxvt's $ ^ @ suffixes for Shift, Ctrl, Ctrl+Shift; the numbers rxvt and the
// Linux console give different keys follow the dialect),
// Alt as an ESC prefix, xterm modifyOtherKeys (CSI 27;m;c~ and CSI c;m u), the
// kitty keyboard protocol (CSI code[:shifted[:base]];mods[:event];text u),
// win32-input-mode (CSI Vk;Sc;Uc;Kd;Cs;Rc _), UTF-8 text, and the replies to
// the kitty query (CSI ? flags u), to DA1 (CSI ? ... c) and to a cursor
// position query on row 2 or below (CSI row ; column R). Any other
// well-formed CSI, SS3, OSC, DCS, APC, PM or SOS sequence is swallowed whole.
//
// How the events reach the DOS keyboard (apply_term_event; the terminal
// console first places keys on the user's layout, layout_input.h):
//   key               -> DosKeyboard::key(keystroke): the word dos_stored_word
//                        gives, if any (typed text keeps its character; Ins
//                        toggles the insert bit)
//   ctrl_break        -> DosKeyboard::ctrl_break() (the toolkit reads 0000h and
//                        opens the Ctrl-Break box)
//   shift_state       -> shift byte = (byte & ~shift_mask) | shift_flags, then
//                        byte ^= shift_toggle; it always comes before the key it
//                        belongs to, so the key sees the new lock state
//   win32_record      -> apply_win32_record (win32_keys.h), as the Windows
//                        console applies its own records
//   kitty_flags       -> negotiation only: the terminal speaks the kitty protocol
//   device_attributes -> negotiation only: the DA1 reply that ends every query
//   cursor_report     -> negotiation only: where a probe left the cursor
// Shift state comes from: kitty modifier-key reports (their bit), kitty lock-key
// reports (a toggle), every kitty CSI u key (Ctrl, Alt, Shift-released, Caps and
// Num Lock from its modifier field), the kitty lock bits 64/128 on other
// sequences, and win32-input-mode's records (their control state).
// Everything else leaves the shift byte alone.
//
// Where one byte string stands for several keystrokes, the decoder gives the
// one that usually sends it: Tab (not Ctrl+I), Enter (not Ctrl+M or Pad Enter),
// the gray keys (not the NumLock-off keypad), the main digits (not the NumLock-on
// keypad), Ctrl+H for 08h, Backspace for 7Fh, Ctrl+2 for 00h, F1-F4 for SS3 P-S,
// and F3 for CSI 1;m R (so the console asks for cursor position reports only
// with the cursor below row 1).
// tests/data/decoder_choices.tsv names the choice for every such byte string
// measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console/dos_keyboard.h"
#include "ui/console/key_event.h"
#include "ui/console/win32_keys.h"

// How long a lone ESC waits for a following byte before it counts as Esc, in
// legacy encodings. Protocols that make Esc unambiguous need no wait.
inline constexpr unsigned esc_wait_ms = 40;

// The most bytes an unfinished sequence may hold; a longer one is garbage and
// is dropped, so a stream that never terminates a string cannot grow memory.
inline constexpr std::size_t max_pending_bytes = 4096;

struct TermEvent {
  enum Kind : std::uint8_t {
    key,                // a PC key pressed (or repeated), with modifiers and typed text
    ctrl_break,         // Ctrl-C, Ctrl-Break: the BIOS Ctrl-Break keystroke
    shift_state,        // modifier or lock state reported by the terminal
    win32_record,       // a win32-input-mode key record, key-ups included
    kitty_flags,        // reply to the kitty keyboard query: value = flags
    device_attributes,  // DA1 reply: value = its first parameter
    cursor_report,      // cursor position report from row 2 on: value = its column
  } kind = key;
  // key: the keystroke; its key is none only for typed text that no US-layout
  // key types. ctrl_break: the key and modifiers that sent it.
  KeyEvent keystroke;
  // key: the terminal named the key itself (a CSI u report, or a cursor,
  // editing or function key's sequence), not a character sent as bytes.
  // Under the kitty protocol that is the key pressed: report_key is the key
  // at the position the report names (its base-layout key, or its code where
  // it gives none; the US PC-102 layout's <, unshifted, is the 102nd key),
  // none where that is no key, and report_modifiers the modifiers it says are
  // held. keystroke reads the code as bytes are read: a shifted US character
  // (<, &) is that US key with Shift. xterm's and tmux's CSI c;m u name a
  // character, not a position.
  bool from_key_report = false;
  PcKey report_key = PcKey::none;
  unsigned report_modifiers = mod_none;
  Win32KeyRecord record;          // win32_record; ctrl_break from one
  std::uint8_t shift_flags = 0;   // shift_state: new values of the bits in shift_mask
  std::uint8_t shift_mask = 0;    // shift_state: which bits the report sets
  std::uint8_t shift_toggle = 0;  // shift_state: bits flipped afterwards (a lock key pressed)
  unsigned value = 0;             // kitty_flags, device_attributes, cursor_report
};

// Which terminal's meaning to give the sequences that two terminals send for
// different keys: rxvt-unicode sends Shift+F1-F10 as F11-F20 (CSI 23~ ... 34~)
// where the Linux console sends Shift+F1-F8 as CSI 25~ ... 34~.
enum class TermDialect : std::uint8_t {
  standard,  // xterm, kitty, tmux, the Linux console and the rest
  rxvt,
};
// From what identifies the terminal: TERM when it names rxvt or the Linux
// console (TERM wins: it is what the user's terminal says of itself, and a
// terminal behind a multiplexer answers DA1 with the multiplexer's reply);
// otherwise the first parameter of the DA1 reply, 1 (a VT100 with advanced
// video, as rxvt-unicode answers) meaning rxvt. 0 means no reply.
TermDialect dialect_for(std::string_view term, unsigned da1_first_parameter);

class TermDecoder {
 public:
  void set_dialect(TermDialect dialect) { dialect_ = dialect; }
  // Bytes as they arrive; complete events are appended to out. A sequence cut
  // between two reads waits for the rest.
  void feed(std::string_view bytes, std::vector<TermEvent>& out);
  // Time passed with no new byte. Once esc_wait_ms have passed since the last
  // byte, what is still pending is decoded as what it is: a lone ESC as Esc,
  // ESC and a byte as Alt and that key, a cut UTF-8 character dropped.
  void elapsed(unsigned milliseconds, std::vector<TermEvent>& out);
  // True while bytes wait for more (the caller then wakes up after esc_wait_ms).
  bool pending() const { return !pending_.empty(); }
  std::size_t pending_bytes() const { return pending_.size(); }

 private:
  // Decodes s from its start; returns how many bytes it used.
  std::size_t decode(std::string_view s, bool timed_out, std::vector<TermEvent>& out);

  std::string pending_;
  // Bytes at the start of pending_ already scanned for the end of the
  // sequence they start.
  std::size_t scanned_ = 0;
  unsigned waited_ms_ = 0;
  TermDialect dialect_ = TermDialect::standard;
};

// The whole of applying one event to the DOS keyboard, as described above.
// The replies (kitty_flags, device_attributes, cursor_report) leave it untouched.
void apply_term_event(const TermEvent& event, DosKeyboard& keyboard);
