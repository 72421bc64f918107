// Arbitrary terminal input, cut into arbitrary reads with arbitrary pauses:
// the decoder must not crash, must keep its pending bytes bounded, and every
// key it reports must be a real PC key or typed text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/console/terminal/term_decoder.h"

namespace {

void check(const std::vector<TermEvent>& events) {
  for (const TermEvent& e : events) {
    if (e.kind == TermEvent::key) {
      const bool valid_key = e.keystroke.key > PcKey::none && e.keystroke.key < PcKey::count;
      if (!valid_key && e.keystroke.text == 0)
        std::abort();
      if (e.keystroke.text > 0x10FFFF || (e.keystroke.text >= 0xD800 && e.keystroke.text <= 0xDFFF))
        std::abort();
      if (e.keystroke.modifiers & ~unsigned{mod_shift | mod_ctrl | mod_alt})
        std::abort();
      // What a report says is a key too, and no more modifiers than the keystroke's.
      if (e.report_key >= PcKey::count || (e.report_modifiers & ~e.keystroke.modifiers))
        std::abort();
      if (!e.from_key_report && (e.report_key != PcKey::none || e.report_modifiers != 0))
        std::abort();
    }
    if (e.kind > TermEvent::cursor_report)
      std::abort();
    if (e.kind == TermEvent::shift_state && (e.shift_flags & ~e.shift_mask))
      std::abort();
  }
}

// One decoder, keyboard and event list for the whole run, so that an input
// costs its decoding and nothing else. A decoder with nothing pending and a
// keyboard with its buffer flushed and shift bytes cleared start each input as
// new ones would, so every input still runs alone. The buffer is flushed as an
// input ends: an input that frees what it took never looks like a leak, which
// libFuzzer would otherwise check by running it again.
struct Rig {
  TermDecoder decoder;
  BiosKeyboard keyboard;
  std::vector<TermEvent> events;
};

}  // namespace

// Input layout: each chunk is one control byte then data. The control byte's
// low 5 bits are the chunk length, the top 3 bits pick a pause after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr unsigned pauses[] = {0, 1, esc_wait_ms - 1, esc_wait_ms, 0, 5, 1000, 0};
  static Rig rig;
  TermDecoder& decoder = rig.decoder;
  BiosKeyboard& keyboard = rig.keyboard;
  std::vector<TermEvent>& events = rig.events;
  keyboard.set_shift_flags(0);
  keyboard.set_extended_shift_flags(0);
  DosKeyboard keys(keyboard);  // no Alt entry or dead key left from another input
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), length), events);
    at += length;
    decoder.elapsed(pauses[control >> 5], events);
    check(events);
    // As the console does: the DOS keyboard, with the lock state the input
    // itself has set.
    for (const TermEvent& e : events)
      apply_term_event(e, keys);
    events.clear();
    if (decoder.pending_bytes() > max_pending_bytes)
      std::abort();
    if (decoder.pending() != (decoder.pending_bytes() != 0))
      std::abort();
  }
  // Once the wait has passed, everything has been decoded as something.
  decoder.elapsed(esc_wait_ms, events);
  check(events);
  events.clear();
  if (decoder.pending())
    std::abort();
  keyboard.flush();
  return 0;
}
