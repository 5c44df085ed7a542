/* Temporary stand-in until the PETSCII conversion module exists.
 *
 * charset.h - what start-up and shutdown call of CBM character conversion. */
#ifndef ZEMU_STORAGE_CHARSET_H
#define ZEMU_STORAGE_CHARSET_H

/* Mode 0: ASCII to PETSCII, in place (the stand-in leaves the text). */

char *charset_convert_string(char *s, int mode);

#endif
