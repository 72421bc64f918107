// The compiled-in DOS layouts.
#include "ui/console/dos_layout.h"

#include <algorithm>

std::span<const DosLayout> dos_layouts() {
  return {};
}

const DosLayout* find_dos_layout(std::string_view name) {
  const std::span<const DosLayout> all = dos_layouts();
  const auto found =
      std::find_if(all.begin(), all.end(), [&](const DosLayout& l) { return l.name == name; });
  return found == all.end() ? nullptr : &*found;
}

const DosLayout* dos_layout_for_windows(std::uint16_t /*language_id*/) {
  return nullptr;  // no layout compiled in yet
}
