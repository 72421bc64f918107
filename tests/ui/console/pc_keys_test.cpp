// The key table against the measured BIOS keystroke table: make codes and US
// characters must be those the BIOS stores, and every lookup must find its
// key back.
#include "ui/console/pc_keys.h"

#include <gtest/gtest.h>

#include "ui/console/bios_keyboard.h"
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

TEST(PcKeys, ModifierAndLockKeysNameTheirShiftBits) {
  const std::pair<PcKey, std::uint8_t> held[] = {
      {PcKey::left_shift, shift_left}, {PcKey::right_shift, shift_right},
      {PcKey::left_ctrl, shift_ctrl},  {PcKey::right_ctrl, shift_ctrl},
      {PcKey::left_alt, shift_alt},    {PcKey::right_alt, shift_alt},
  };
  const std::pair<PcKey, std::uint8_t> locks[] = {
      {PcKey::caps_lock, shift_caps_lock},
      {PcKey::num_lock, shift_num_lock},
      {PcKey::scroll_lock, shift_scroll_lock},
  };
  int with_bits = 0;
  for (unsigned k = 0; k < static_cast<unsigned>(PcKey::count); ++k) {
    const PcKeyInfo& info = pc_key_info(key_at(k));
    with_bits += (info.shift_bit != 0) + (info.lock_bit != 0);
  }
  EXPECT_EQ(with_bits, 9);
  for (auto [key, bit] : held)
    EXPECT_EQ(pc_key_info(key).shift_bit, bit) << pc_key_name(key);
  for (auto [key, bit] : locks)
    EXPECT_EQ(pc_key_info(key).lock_bit, bit) << pc_key_name(key);
}

}  // namespace
