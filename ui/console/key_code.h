// Key codes as the PC BIOS keyboard service reports them, shared by every layer.
#pragma once

#include <cstdint>
#include <span>

// High byte the scan code, low byte the character byte (0 for keys with no
// character). Always compared whole. Stored little-endian in files.
using KeyCode = std::uint16_t;

// A counted list of key codes; positions are numbered from 1 by find_key.
using KeyList = std::span<const KeyCode>;

constexpr std::uint16_t low_byte(std::uint16_t value) {
  return value & 0xFFu;
}
constexpr std::uint16_t high_byte(std::uint16_t value) {
  return (value >> 8) & 0xFFu;
}
// Inclusive at both ends.
constexpr int in_range(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
  return low <= value && value <= high ? 1 : 0;
}
constexpr KeyCode make_key(std::uint8_t scan, std::uint8_t character) {
  return static_cast<KeyCode>(scan << 8 | character);
}

// The keys the programs name, as get_key delivers them (gray and keypad keys
// alike: the standard read's words).
inline constexpr KeyCode key_esc = 0x011B;
inline constexpr KeyCode key_backspace = 0x0E08;
inline constexpr KeyCode key_tab = 0x0F09;
inline constexpr KeyCode key_shift_tab = 0x0F00;
inline constexpr KeyCode key_enter = 0x1C0D;
inline constexpr KeyCode key_ctrl_enter = 0x1C0A;
inline constexpr KeyCode key_space = 0x3920;
inline constexpr KeyCode key_f1 = 0x3B00;
inline constexpr KeyCode key_f2 = 0x3C00;
inline constexpr KeyCode key_home = 0x4700;
inline constexpr KeyCode key_up = 0x4800;
inline constexpr KeyCode key_page_up = 0x4900;
inline constexpr KeyCode key_left = 0x4B00;
inline constexpr KeyCode key_right = 0x4D00;
inline constexpr KeyCode key_end = 0x4F00;
inline constexpr KeyCode key_down = 0x5000;
inline constexpr KeyCode key_page_down = 0x5100;
inline constexpr KeyCode key_ins = 0x5200;
inline constexpr KeyCode key_del = 0x5300;
inline constexpr KeyCode key_ctrl_left = 0x7300;
inline constexpr KeyCode key_ctrl_right = 0x7400;
inline constexpr KeyCode key_ctrl_home = 0x7700;
