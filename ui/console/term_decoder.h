// Terminal input decoding, pure: bytes and elapsed time in, PC keystrokes out.
// Step 1 turns the bytes a terminal sends into (PC key, modifiers, text)
// events; step 2 (keystroke_word) turns an event into the word the PC BIOS
// keyboard would store. No reads, clocks or globals: the terminal console owns
// those.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console/bios_keyboard.h"

// How long a lone ESC waits for a following byte before it counts as Esc, in
// legacy encodings. Protocols that make Esc unambiguous need no wait.
inline constexpr unsigned esc_wait_ms = 40;

struct TermEvent {
  enum Kind : std::uint8_t {
    key,           // a PC key pressed (or repeated), with modifiers and typed text
    ctrl_break,    // Ctrl-C, Ctrl-Break: the BIOS Ctrl-Break keystroke
    shift_state,   // modifier or lock state reported by the terminal
    kitty_flags,   // reply to the kitty keyboard query: value = flags
    device_attributes,  // DA1 reply
  } kind = key;
  PcKey pc_key = PcKey::none;  // none for text that no key of its own sends
  unsigned modifiers = mod_none;
  char32_t text = 0;            // the character typed, 0 when none
  std::uint8_t shift_flags = 0; // shift_state: bits of the BIOS shift byte
  std::uint8_t shift_mask = 0;  // shift_state: which bits the report covers
  unsigned value = 0;
};

class TermDecoder {
 public:
  // Bytes as they arrive; complete events are appended to out. A sequence cut
  // between two reads waits for the rest.
  void feed(std::string_view bytes, std::vector<TermEvent>& out);
  // Time passed with no new byte. Once esc_wait_ms have passed since a lone
  // ESC (or an unfinished sequence), it is decoded as what it is.
  void elapsed(unsigned milliseconds, std::vector<TermEvent>& out);
  // True while bytes wait for more (the caller then wakes up after esc_wait_ms).
  bool pending() const { return !pending_.empty(); }

 private:
  std::string pending_;
  unsigned waited_ms_ = 0;
};

// Step 2: the word the enhanced INT 09h stores for an event of kind key, given
// the lock bits of the current shift byte; nullopt when the PC stores nothing
// (or when typed text has no code page 437 character). Typed text takes the
// scan code of the US-layout key that types it (0 when none does).
std::optional<std::uint16_t> keystroke_word(const TermEvent& event, std::uint8_t shift_flags);
