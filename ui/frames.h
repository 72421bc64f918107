// Frames, rules, and the Ctrl-Break confirmation box.
#pragma once

void draw_frame(int column, int row, int width, int height, int attribute, int style);
void draw_hline(int column, int row, int length, int attribute, int style, int ends);
void draw_vline(int column, int row, int length, int attribute, int style, int ends);
// Asks "Abort Program (y/n) ?"; returns only when the user declines, with the
// cells under the box, the cursor position and shape and the text window as
// they were; yes ends the program with status 1.
void ctrl_break_prompt();
