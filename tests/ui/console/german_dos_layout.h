// The measured German DOS layout, for the tests of the table's road.
#pragma once

#include "ui/console/dos_layout.h"

inline const DosLayout& german_dos_layout = *find_dos_layout("gr");
