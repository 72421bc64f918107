// DOSBox 0.74 with its default bindings, measured: Ctrl+F4 swaps disks,
// Ctrl+F5 takes a screenshot, Ctrl+F6 records sound, Ctrl+F7/F8 change the
// frame skip, Ctrl+F9 ends the emulator, Ctrl+F10 releases the mouse,
// Ctrl+F11/F12 change the speed, Alt+F12 unlocks it and Alt+Enter switches to
// full screen. Ctrl+F1, which its documentation names too, starts the key
// mapper. Its Alt+Pause has no key code and so nothing to mark.
#include "app/emulator_keys.h"

#include <algorithm>
#include <array>

#include "ui/screen.h"

namespace {

constexpr std::array<KeyCode, 12> kept_keys = {
    0x5E00,  // Ctrl+F1
    0x6100,  // Ctrl+F4
    0x6200,  // Ctrl+F5
    0x6300,  // Ctrl+F6
    0x6400,  // Ctrl+F7
    0x6500,  // Ctrl+F8
    0x6600,  // Ctrl+F9
    0x6700,  // Ctrl+F10
    0x8900,  // Ctrl+F11
    0x8A00,  // Ctrl+F12
    0x8C00,  // Alt+F12
    0x1C00,  // Alt+Enter
};

// The key information line ends at column 47; the note fills the rest, to
// column 80.
constexpr int note_column = 49;
constexpr int note_width = 32;

}  // namespace

const char* const emulator_note = "DOSBox keeps this key by default";

bool emulator_keeps(KeyCode key) {
  return std::find(kept_keys.begin(), kept_keys.end(), key) != kept_keys.end();
}

void show_emulator_note(KeyCode key) {
  if (emulator_keeps(key)) {
    print_at(note_column, 25, 0x07, note_width, ' ', "%s", emulator_note);
  }
}
