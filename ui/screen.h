// Direct screen output: fixed-width, attributed fields written straight into
// the text screen memory, and thin wrappers over the BIOS video services.
#pragma once

#include <cstdint>

// A real-mode address: segment and offset.
struct FarAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

struct VideoState {
  std::uint8_t is_colour;    // 1 unless the mode found at start is 7
  FarAddress screen_base;    // B800:0000 in colour, B000:0000 in mode 7
  std::uint16_t snow_check;  // low byte 1: every write waits for the retrace
};

extern VideoState video_state;

void init_video();
int has_ega();

// Formats the text (printf rules) and shows it left-aligned in a field of
// width cells at (column, row), padded with fill; a field past column 80 goes
// on at column 1 of the next row. Attribute and fill count by their low byte.
// The field is at most 80 cells and the text at most 81 characters; a field
// is cut where screen memory ends.
void print_at(int column, int row, int attribute, int width, int fill, const char* format, ...)
    __attribute__((format(printf, 6, 7)));

// Copies count bytes; backward when the source lies below the destination, so
// overlapping areas come out right. Byte mode (snow low byte 1) waits for a
// retrace before each byte; word mode drops an odd last byte.
void video_copy(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t count,
                int snow);

// direction 0 up, 1 down; lines 0 blanks the rectangle. 1-based corners.
void scroll_region(int direction, int lines, int left, int top, int right, int bottom,
                   int attribute);
void set_cursor_shape(int start, int end);  // start 20h with end 0 hides it
void get_cursor(int* start, int* end);
void clear_window(int attribute);  // blanks the console's text window in attribute
