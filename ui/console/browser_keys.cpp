#include "ui/console/browser_keys.h"

PcKey pc_key_for_code(std::string_view) {
  return PcKey::none;
}

void BrowserKeyboard::event(const BrowserKeyEvent&) {}

void BrowserKeyboard::blur() {}

const DosLayout* dos_layout_for_layout_map(std::string_view) {
  return nullptr;
}

bool browser_keeps(KeyCode) {
  return false;
}
