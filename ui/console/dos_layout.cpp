// The compiled-in DOS layouts, and which of them a host's layout name means.
#include "ui/console/dos_layout.h"

#include <algorithm>

namespace {

#include "ui/console/dos_layout_table.inc"

struct XkbName {
  std::string_view layout;
  std::string_view variant;
  std::string_view dos;  // empty: DOS has no table for it
};
// Variants not listed here are other arrangements (Dvorak, Colemak, Neo, Mac,
// phonetic, ...): no DOS table fits them.
constexpr XkbName xkb_names[] = {
    {"us", "", "us"},
    {"de", "", "gr"},
    {"at", "", "gr"},
    {"fr", "", "fr"},
    {"fr", "oss", "fr"},
    {"fr", "oss_latin9", "fr"},
    {"fr", "oss_nodeadkeys", "fr"},
    {"fr", "latin9_nodeadkeys", "fr"},
    {"gb", "", "uk"},
    {"gb", "extd", "uk"},
    {"gb", "intl", "uk"},
    {"es", "", "sp"},
    {"it", "", "it"},
    {"se", "", "sv"},
    {"no", "", "no"},
    {"dk", "", "dk"},
    {"fi", "", "su"},
    {"fi", "classic", "su"},
    {"pt", "", "po"},
    {"be", "", "be"},
    {"be", "oss", "be"},
    {"be", "oss_latin9", "be"},
    {"ch", "", "sg"},
    {"ch", "de", "sg"},
    {"ch", "de_nodeadkeys", "sg"},
    {"ch", "legacy", "sg"},
    {"ch", "fr", "sf"},
    {"ch", "fr_nodeadkeys", "sf"},
    {"nl", "", "nl"},
    {"latam", "", "la"},
    {"ca", "", "cf"},
    {"ca", "fr", "cf"},
    {"ca", "fr-legacy", "cf"},
    {"ca", "eng", "us"},
};
// Variants that change only dead keys or a few AltGr symbols: the layout's own table.
constexpr std::string_view same_arrangement[] = {
    "basic",     "nodeadkeys", "sundeadkeys",    "winkeys",
    "deadtilde", "deadacute",  "deadgraveacute", "latin9",
};

struct WindowsName {
  std::uint16_t id;
  std::string_view dos;  // empty: DOS has no table for it
};
// Whole language identifiers first, then the primary language alone (low 10 bits).
constexpr WindowsName windows_languages[] = {
    {0x0809, "uk"},  // English (United Kingdom)
    {0x1809, ""},    // English (Ireland): its own keyboard
    {0x0807, "sg"},  // German (Switzerland)
    {0x1407, "sg"},  // German (Liechtenstein)
    {0x080C, "be"},  // French (Belgium)
    {0x0C0C, "cf"},  // French (Canada)
    {0x100C, "sf"},  // French (Switzerland)
    {0x0813, "be"},  // Dutch (Belgium)
    {0x040A, "sp"},  // Spanish (Spain, traditional sort)
    {0x0C0A, "sp"},  // Spanish (Spain)
    {0x0816, "po"},  // Portuguese (Portugal)
};
constexpr WindowsName windows_primary_languages[] = {
    {0x09, "us"},  // English
    {0x07, "gr"},  // German
    {0x0C, "fr"},  // French
    {0x13, "nl"},  // Dutch
    {0x0A, "la"},  // Spanish outside Spain
    {0x10, "it"},  // Italian
    {0x1D, "sv"},  // Swedish
    {0x14, "no"},  // Norwegian
    {0x06, "dk"},  // Danish
    {0x0B, "su"},  // Finnish
};

const DosLayout* layout_named(std::string_view dos) {
  return dos.empty() ? nullptr : find_dos_layout(dos);
}

}  // namespace

std::span<const DosLayout> dos_layouts() {
  return all_layouts;
}

const DosLayout* find_dos_layout(std::string_view name) {
  const std::span<const DosLayout> all = dos_layouts();
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const DosLayout& l) { return l.name == name; });
  return found == all.end() ? nullptr : &*found;
}

const DosKeyRow* find_dos_key(const DosLayout& layout, PcKey key) {
  const auto found = std::find_if(layout.keys.begin(), layout.keys.end(),
                                  [&](const DosKeyRow& row) { return row.key == key; });
  return found == layout.keys.end() ? nullptr : &*found;
}

const DosDeadKey* find_dos_dead_key(const DosLayout& layout, PcKey key, DosLevel level) {
  const auto found =
      std::find_if(layout.dead_keys.begin(), layout.dead_keys.end(),
                   [&](const DosDeadKey& dead) { return dead.key == key && dead.level == level; });
  return found == layout.dead_keys.end() ? nullptr : &*found;
}

const DosCompose* find_dos_compose(const DosDeadKey& dead, PcKey key, DosLevel level) {
  const auto found =
      std::find_if(dead.compose.begin(), dead.compose.end(),
                   [&](const DosCompose& c) { return c.key == key && c.level == level; });
  return found == dead.compose.end() ? nullptr : &*found;
}

const DosLayout* dos_layout_for_xkb(std::string_view layout, std::string_view variant) {
  const auto named = [&](std::string_view v) {
    return std::find_if(std::begin(xkb_names), std::end(xkb_names),
                        [&](const XkbName& n) { return n.layout == layout && n.variant == v; });
  };
  auto found = named(variant);
  if (found == std::end(xkb_names) &&
      std::find(std::begin(same_arrangement), std::end(same_arrangement), variant) !=
          std::end(same_arrangement)) {
    found = named("");
  }
  return found == std::end(xkb_names) ? nullptr : layout_named(found->dos);
}

const DosLayout* dos_layout_for_windows(std::uint16_t language_id) {
  const auto in = [](const auto& table, std::uint16_t id) {
    return std::find_if(std::begin(table), std::end(table),
                        [&](const WindowsName& n) { return n.id == id; });
  };
  if (const auto found = in(windows_languages, language_id); found != std::end(windows_languages)) {
    return layout_named(found->dos);
  }
  const auto found = in(windows_primary_languages, language_id & 0x3FF);
  return found == std::end(windows_primary_languages) ? nullptr : layout_named(found->dos);
}
