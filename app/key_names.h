// The short names under which key codes are shown (Ctl∙F5, Alt∙X, PgUp...).
#pragma once

#include "ui/console/key_code.h"

// Code page 437 text, valid until the next call; at most 21 characters.
const char* key_name(KeyCode key);
