/* charset.h - conversions between PETSCII, ASCII and screen codes. See
 * charset.cpp. */
#ifndef ZEMU_STORAGE_CHARSET_H
#define ZEMU_STORAGE_CHARSET_H

#include "framework/types.h"

/* Rules of charset_convert_string. */
#define CHARSET_ASCII_TO_PETSCII 0
#define CHARSET_PETSCII_TO_ASCII 1
#define CHARSET_PETSCII_TO_ASCII_SHOW_CONTROL 2

BYTE charset_petscii_to_ascii(BYTE c, int show_control);
BYTE charset_ascii_to_petscii(BYTE c);
BYTE charset_screencode_to_petscii(BYTE c);
BYTE charset_petscii_to_screencode(BYTE c);

/* Converts the zero-terminated text in place by the rule; an unknown rule
   logs an error and leaves the text. Returns the text. */
char *charset_convert_string(char *s, int mode);

/* A new buffer with the screen codes of a zero-terminated PETSCII text (no
   terminator); its length goes to *len. */
BYTE *charset_petscii_to_screencodes(const char *s, unsigned int *len);

#endif
