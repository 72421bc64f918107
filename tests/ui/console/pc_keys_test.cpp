// The key table against the measured BIOS keystroke table: make codes and US
// characters must be those the BIOS stores, and every lookup must find its
// key back.
#include "ui/console/pc_keys.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/console/bios_keyboard.h"
#include "ui/console/dos_keyboard.h"
#include "ui/console/key_code.h"

namespace {

PcKey key_at(unsigned k) {
  return static_cast<PcKey>(k);
}

TEST(PcKeys, MakeCodesAndCharactersAreTheBiosTables) {
  for (unsigned k = 1; k < static_cast<unsigned>(PcKey::count); ++k) {
    const PcKeyInfo& info = pc_key_info(key_at(k));
    ASSERT_EQ(info.key, key_at(k));
    SCOPED_TRACE(std::string(info.name));
    if (info.scan != 0) {
      EXPECT_EQ(pc_key_for_scan(info.scan, info.e0), info.key) << "make code shared";
    }
    // Unshifted and shifted, NumLock on so the keypad types its digits.
    for (auto [mods, want] :
         {std::pair{mod_none, info.plain}, std::pair{mod_shift, info.shifted}}) {
      const std::optional<std::uint16_t> word = bios_stored_word(info.key, mods, true, false);
      if (!word)
        continue;
      const std::uint16_t scan = high_byte(*word);
      // Shifted function keys have scan codes of their own.
      if (mods == mod_none && !info.e0 && scan != 0 && scan < 0x80) {
        EXPECT_EQ(scan, info.scan) << "mods " << mods;
      }
      if (want != 0) {
        EXPECT_EQ(low_byte(*word), static_cast<std::uint8_t>(want)) << "mods " << mods;
      }
    }
  }
  EXPECT_EQ(pc_key_for_scan(0x48, true), PcKey::gray_up);
  EXPECT_EQ(pc_key_for_scan(0x48, false), PcKey::pad_8);
  EXPECT_EQ(pc_key_for_scan(0x7F, false), PcKey::none);
}

TEST(PcKeys, EveryAsciiCharacterHasTheKeyThatTypesIt) {
  for (char32_t c = 0x20; c < 0x7F; ++c) {
    const std::optional<UsKeyFor> us = us_key_typing(c);
    ASSERT_TRUE(us) << static_cast<char>(c);
    const auto word = bios_stored_word(us->key, us->shifted ? mod_shift : mod_none, false, false);
    ASSERT_TRUE(word) << static_cast<char>(c);
    EXPECT_EQ(low_byte(*word), c) << static_cast<char>(c);
    EXPECT_LT(us->key, PcKey::pad_7) << static_cast<char>(c) << ": the main block comes first";
  }
  EXPECT_EQ(us_key_typing(U'\r')->key, PcKey::enter);
  EXPECT_EQ(us_key_typing(U'\t')->key, PcKey::tab);
  EXPECT_FALSE(us_key_typing(U'\u00e9'));
  EXPECT_FALSE(us_key_typing(0));
}

// Pressed and let go on their own, the modifier keys hold their bit while
// down, the lock keys toggle theirs on the press, and no other key moves the
// shift byte (Ins moves only the insert bit, which is not the key table's).
TEST(PcKeys, OnlyModifierAndLockKeysMoveTheShiftByte) {
  const std::map<PcKey, std::uint8_t> held = {
      {PcKey::left_shift, shift_left}, {PcKey::right_shift, shift_right},
      {PcKey::left_ctrl, shift_ctrl},  {PcKey::right_ctrl, shift_ctrl},
      {PcKey::left_alt, shift_alt},    {PcKey::right_alt, shift_alt},
  };
  const std::map<PcKey, std::uint8_t> locks = {
      {PcKey::caps_lock, shift_caps_lock},
      {PcKey::num_lock, shift_num_lock},
      {PcKey::scroll_lock, shift_scroll_lock},
  };
  const auto bit_of = [](const std::map<PcKey, std::uint8_t>& keys, PcKey key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::uint8_t{0} : it->second;
  };
  for (unsigned k = 1; k < static_cast<unsigned>(PcKey::count); ++k) {
    const PcKey key = key_at(k);
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.key({key});
    const int down = keyboard.shift_flags() & ~shift_insert;
    keyboard.key({key, mod_none, 0, true});
    const int up = keyboard.shift_flags() & ~shift_insert;
    EXPECT_EQ(down, bit_of(held, key) | bit_of(locks, key)) << pc_key_name(key) << " down";
    EXPECT_EQ(up, bit_of(locks, key)) << pc_key_name(key) << " up";
  }
}

}  // namespace
