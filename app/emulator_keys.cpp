// DOSBox 0.74 with its default bindings, measured: Ctrl+F4 swaps disks,
// Ctrl+F5 takes a screenshot, Ctrl+F6 records sound, Ctrl+F7/F8 change the
// frame skip, Ctrl+F9 ends the emulator, Ctrl+F10 releases the mouse,
// Ctrl+F11/F12 change the speed, Alt+F12 unlocks it and Alt+Enter switches to
// full screen. Ctrl+F1, which its documentation names too, starts the key
// mapper. Its Alt+Pause has no key code and so nothing to mark.
#include "app/emulator_keys.h"

#include <algorithm>
#include <array>

#include "ui/console/pc_console.h"
#include "ui/screen.h"

namespace {

const std::array<EmulatorKey, 12> default_keys = {{
    {0x5E00, ""},  // Ctrl+F1
    {0x6100, ""},  // Ctrl+F4
    {0x6200, ""},  // Ctrl+F5
    {0x6300, ""},  // Ctrl+F6
    {0x6400, ""},  // Ctrl+F7
    {0x6500, ""},  // Ctrl+F8
    {0x6600, ""},  // Ctrl+F9
    {0x6700, ""},  // Ctrl+F10
    {0x8900, ""},  // Ctrl+F11
    {0x8A00, ""},  // Ctrl+F12
    {0x8C00, ""},  // Alt+F12
    {0x1C00, ""},  // Alt+Enter
}};

std::vector<EmulatorKey>& kept_keys() {
  static std::vector<EmulatorKey> keys(default_keys.begin(), default_keys.end());
  return keys;
}

const EmulatorKey* find_kept(KeyCode key) {
  const std::vector<EmulatorKey>& keys = kept_keys();
  const auto found =
      std::find_if(keys.begin(), keys.end(), [&](const EmulatorKey& k) { return k.key == key; });
  return found == keys.end() ? nullptr : &*found;
}

// The key information line ends at column 47; the note fills the rest, to
// column 80.
constexpr int note_column = 49;
constexpr int note_width = 32;

}  // namespace

const char* const emulator_note = "DOSBox keeps this key by default";

std::span<const EmulatorKey> default_emulator_keys() {
  return default_keys;
}

void use_emulator_keys(std::vector<EmulatorKey> keys) {
  kept_keys() = std::move(keys);
}

bool emulator_keeps(KeyCode key) {
  return find_kept(key) != nullptr;
}

std::string emulator_note_for(KeyCode key) {
  const EmulatorKey* kept = find_kept(key);
  if (kept == nullptr)
    return "";
  return kept->handler.empty() ? emulator_note : "DOSBox keeps it for " + kept->handler;
}

std::string kept_key_note(KeyCode key) {
  std::string note = console().host_key_note(key);
  return note.empty() ? emulator_note_for(key) : note;
}

void show_emulator_note(KeyCode key) {
  if (const std::string note = kept_key_note(key); !note.empty()) {
    print_at(note_column, 25, 0x07, note_width, ' ', "%s", note.c_str());
  }
}
