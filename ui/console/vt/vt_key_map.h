// The Linux console's medium-raw key codes as DOS keystrokes. Pure: bytes in,
// the DOS keyboard fed, and what the host must do (switch consoles, light the
// lock LEDs) said back; no ioctl here, so it is tested everywhere.
#pragma once

#include <bitset>
#include <cstdint>

#include "ui/console/dos_keyboard.h"
#include "ui/console/pc_keys.h"

// The PC key a Linux key code names; PcKey::none for keys a PC has not.
PcKey pc_key_for_linux_code(unsigned code);

// The console's LED bits (KDSETLED) for a shift byte's locks.
std::uint8_t vt_leds_for(std::uint8_t shift_flags);

class VtKeyMap {
 public:
  struct Action {
    int switch_to_console = 0;  // Ctrl+Alt+Fn: console n (1-12), 0 for none
    bool ctrl_break = false;    // Ctrl+Pause, given to the keyboard unless keys are dropped
  };

  // One byte of the medium-raw stream: a key code, bit 7 for a release
  // (codes above 127 come in three bytes and name no PC key). With
  // drop_keys only the modifiers and locks are followed.
  Action feed(std::uint8_t byte, DosKeyboard& keyboard, bool drop_keys = false);
  // Every key let go, as after a switch away: the releases go to the other
  // console.
  void release_all(DosKeyboard& keyboard);

 private:
  void key(PcKey key, bool release, DosKeyboard& keyboard);
  unsigned modifiers(const DosKeyboard& keyboard) const;
  std::uint8_t extended_flags() const;

  std::bitset<static_cast<std::size_t>(PcKey::count)> down_;
  int long_code_bytes_ = 0;  // bytes still to skip of a three-byte code
};
