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
