/* Temporary stand-in until the PETSCII conversion module exists.
 *
 * charset.cpp - the text is left as it is. */
#include "storage/charset.h"

char *charset_convert_string(char *s, int mode)
{
    return s;
}
