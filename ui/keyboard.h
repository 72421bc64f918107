// Keyboard input: a non-blocking key reader that hands out normalised key
// codes, raises the Ctrl-Break box, and searches key lists.
#pragma once

#include <cstdint>

#include "ui/console/key_code.h"

// Keyboard type 'E' (exactly) selects the enhanced BIOS functions; any other
// value the standard ones.
int key_ready(char keyboard_type);
// 1 when a keystroke was read, normalised and stored in key and raw_scan (the
// scan code as the service reported it); 0 at once, outputs untouched, when
// none waits. A Ctrl-Break raises the confirmation box and reads on.
int get_key(KeyCode* key, std::uint16_t* raw_scan, char keyboard_type);
std::uint16_t read_shift_flags();
// 1-based position of the first entry equal to key in all 16 bits; 0 if none.
std::uint16_t find_key(KeyCode key, KeyList list);

// Wait until a keystroke waits and report it without taking it (no
// normalisation, no Ctrl-Break handling).
void peek_key_enhanced(std::uint16_t* scan, std::uint16_t* character);
void peek_key_standard(std::uint16_t* scan, std::uint16_t* character);
// Function 12h: the shift-state byte, then the extended shift byte.
void read_extended_shift_flags(std::uint16_t* shift, std::uint16_t* extended);

// Normalises a keystroke as read: the table of get_key, for whatever must
// hold a key as get_key hands it out.
KeyCode normalise_key(std::uint16_t as_read);

// Whether some keystroke reaches a key reader of this keyboard type as word
// (before normalisation) or as key (after it). The keystrokes: the keys of
// the US layout as the BIOS stores them and of every DOS layout as its table
// does, any key's scan code with any other character (layouts give theirs on
// the keys' own scan codes, a dead key's accent on the next key's), and Alt
// with keypad digits (scan 0). Ctrl-Break is none of them.
bool keystroke_reads_as(std::uint16_t word, char keyboard_type);
bool get_key_gives(KeyCode key, char keyboard_type);
