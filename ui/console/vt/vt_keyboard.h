// The Linux virtual console's keyboard in medium-raw mode: every key as its
// key code, so that each PC keystroke arrives whole. Only standard input, and
// only where it is a virtual console that lets this process switch its mode.
#pragma once

#include <memory>

#include "ui/console/key_source.h"

// nullptr when standard input is no virtual console (KDGKBMODE fails: a pty,
// ssh, X, tmux) or the mode may not be switched (EPERM: not this process's
// console); the terminal's decoder serves then.
std::unique_ptr<KeySource> open_vt_keyboard();
