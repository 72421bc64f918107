// A few rows of the German DOS layout, made by hand in the shape of the
// measured tables, for the tests of the table's road.
#pragma once

#include "ui/console/dos_layout.h"

// The word at each level (plain, Shift, AltGr, Shift+AltGr, Ctrl, Alt), and
// the dead circumflex on the key left of 1.
inline constexpr DosKeyRow german_keys[] = {
    {PcKey::semicolon, {0x2794, 0x2799, 0, 0, 0, 0x2700}},
    {PcKey::extra_backslash, {0x563C, 0x563E, 0x567C, 0, 0, 0}},
    {PcKey::q, {0x1071, 0x1051, 0x1040, 0, 0x1011, 0x1000}},
    {PcKey::e, {0x1265, 0x1245, 0x1200, 0, 0x1205, 0x1200}},
    {PcKey::y, {0x2C7A, 0x2C5A, 0, 0, 0x2C1A, 0x1500}},
    {PcKey::a, {0x1E61, 0x1E41, 0, 0, 0x1E01, 0x1E00}},
    {PcKey::space, {0x3920, 0x3920, 0, 0, 0x3920, 0x3920}},
    {PcKey::grave, {0, 0x29F8, 0, 0, 0, 0x2900}},
};
inline constexpr DosCompose circumflex[] = {{'a', 0x83}, {'e', 0x88}};
inline const DosDeadKey german_dead_keys[] = {{PcKey::grave, DosLevel::plain, '^', circumflex}};
inline const DosLayout german_dos_layout{"gr", 437, german_keys, german_dead_keys};
