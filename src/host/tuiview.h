/* tuiview.h - the scrolling text viewer of the text-mode user interface:
 * a window over the screen showing a long text (the program's information
 * texts, or a text file) from a current line. See tuiview.cpp. */
#ifndef ZEMU_HOST_TUIVIEW_H
#define ZEMU_HOST_TUIVIEW_H

/* Shows text in a centred window of width x height cells with the title
   (NULL for none) until Enter or Esc; the screen under it comes back. */
void tui_view_text(int width, int height, const char *title, const char *text);

/* The same for a text file: 0, or -1 after an error box when the file
   cannot be read (missing, unreadable, or larger than the bound of the
   framework's text reader). */
int tui_view_file(int width, int height, const char *title, const char *file_name);

#endif
