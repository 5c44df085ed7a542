/* charset.cpp - character conversions between PETSCII, ASCII and the VIC-II
 * screen codes, used for names typed on the command line, disk listings and
 * the user interface. */
#include "storage/charset.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"

// The tests run in order, so the special codes come before the ranges that contain them. With
// show_control, $01 becomes "A"; without it, control codes other than the two line ends become
// ".".
BYTE charset_petscii_to_ascii(BYTE c, int show_control)
{
    if (c == 0x0A || c == 0x0D)
        return show_control ? (BYTE)(c | 0x40) : (BYTE)0x0A;
    // Kept out of the case swap below, which would exchange these two codes.
    if (c == 0x40 || c == 0x60)
        return c;
    if (c == 0xA0 || c == 0xE0)
        return ' ';
    if ((c >= 0x41 && c <= 0x5F) || (c >= 0x61 && c <= 0x7F))
        return (BYTE)(c ^ 0x20); /* upper and lower case swap places */
    if (c >= 0xC0 && c <= 0xDF)
        return (BYTE)(c ^ 0x80); /* shifted letters */
    if (show_control && c >= 0x01 && c <= 0x1F)
        return (BYTE)(c | 0x40);
    return (c >= 0x20 && c <= 0x7E) ? c : (BYTE)'.';
}

BYTE charset_ascii_to_petscii(BYTE c)
{
    // "a" ($61) becomes $41, while "A" ($41) takes the shifted code $C1 below.
    if (c >= 0x5B && c <= 0x7E)
        return (BYTE)(c ^ 0x20);
    if (c >= 'A' && c <= 'Z')
        return (BYTE)(c | 0x80);
    return c;
}

BYTE charset_screencode_to_petscii(BYTE c)
{
    // Codes from $80 up pass through unchanged; bit 7 is not stripped.
    if (c <= 0x1F)
        return (BYTE)(c + 0x40);
    if (c >= 0x40 && c <= 0x5F)
        return (BYTE)(c + 0x20);
    return c;
}

// Several codes share one result, so this cannot be undone exactly: $61 and $C1 both give $41.
BYTE charset_petscii_to_screencode(BYTE c)
{
    if (c >= 0x40 && c <= 0x5F)
        return (BYTE)(c - 0x40);
    if (c >= 0x60 && c <= 0x7F)
        return (BYTE)(c - 0x20);
    if (c >= 0xA0 && c <= 0xBF)
        return (BYTE)(c - 0x40);
    if (c >= 0xC0 && c <= 0xFE)
        return (BYTE)(c - 0x80);
    // Same screen code as $7E; the range above stops at $FE because subtracting $80 would give
    // $7F.
    if (c == 0xFF)
        return 0x5E;
    return c;
}

char *charset_convert_string(char *s, int mode)
{
    if (mode < CHARSET_ASCII_TO_PETSCII || mode > CHARSET_PETSCII_TO_ASCII_SHOW_CONTROL) {
        log_error(LOG_GENERAL, "Unkown conversion rule.");
        return s;
    }
    // Neither conversion turns a non-zero byte into 0, so the text keeps its length.
    for (char *p = s; *p != '\0'; p++) {
        BYTE c = (BYTE)*p;
        if (mode == CHARSET_ASCII_TO_PETSCII)
            c = charset_ascii_to_petscii(c);
        else
            c = charset_petscii_to_ascii(c, mode == CHARSET_PETSCII_TO_ASCII_SHOW_CONTROL);
        *p = (char)c;
    }
    return s;
}

BYTE *charset_petscii_to_screencodes(const char *s, unsigned int *len)
{
    size_t n = strlen(s);
    // An empty text still gets a one-byte buffer, with *len set to 0.
    BYTE *out = (BYTE *)lib_malloc(n > 0 ? n : 1);
    for (size_t i = 0; i < n; i++)
        out[i] = charset_petscii_to_screencode((BYTE)s[i]);
    *len = (unsigned int)n;
    return out;
}
