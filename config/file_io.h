// The save's one way of putting a file in place, over the host's file calls
// (ui/console/host.h), which tests may replace to make any step fail.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "config/config.h"
#include "ui/console/host.h"

// Writes bytes, then whatever the old target holds past them, to a new file
// (made with mode) beside target, flushes and closes it and renames it over
// target, so target is at every moment either the old file or the new;
// prepare, when given, runs on the new file before the write. False when a
// step fails: the new file is gone, errno says why.
bool replace_by_new_file(const std::string& target, const ConfigBytes& bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare = {});
