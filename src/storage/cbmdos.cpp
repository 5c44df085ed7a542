/* cbmdos.cpp - file names the way the Commodore disk operating system reads
 * an OPEN: an optional drive prefix ending in ":", the name, then options
 * each behind a comma (file type, read or write, the record length of a
 * relative file). Also the names of the file types and the wildcard rules
 * of directory names, which are 16 bytes padded with shifted spaces ($A0),
 * and the texts of the DOS status message. The virtual drive, the
 * host-directory drive and the listings use them. */
#include "storage/cbmdos.h"

#include <cstring>

#include "framework/lib.h"

#define CBMDOS_PARSE_BUFFER 256 /* the parsed name's buffer, zero-terminated */

static const char *const cbmdos_ft_names[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};

/* ------------------------------------------------------------------------
 * Names of an open
 * ------------------------------------------------------------------------ */

int cbmdos_parse_name(cbmdos_cmd_parse_t *parse)
{
    parse->parsecmd = NULL;
    parse->readmode = parse->secondary == 1 ? CBMDOS_FAM_WRITE : CBMDOS_FAM_READ;

    if (parse->cmd == NULL || parse->cmdlength == 0)
        return CBMDOS_IPE_NO_NAME;

    const BYTE *p = parse->cmd;
    const BYTE *end = parse->cmd + parse->cmdlength;
    const BYTE *colon = (const BYTE *)memchr(p, ':', parse->cmdlength);
    if (colon != NULL)
        p = colon + 1;
    else if (*p == '$')
        p = end; /* "$" alone: the directory, no name */

    /* Names longer than the buffer are cut; the DOS never takes more than
       16 characters of them anyway. */
    parse->parsecmd = (char *)lib_calloc(1, CBMDOS_PARSE_BUFFER);
    parse->parselength = 0;
    for (; p < end && *p != ','; p++)
        if (parse->parselength < CBMDOS_PARSE_BUFFER - 1)
            parse->parsecmd[parse->parselength++] = (char)*p;

    unsigned int filetype = 0; /* none given */
    while (p < end) {
        /* p is on a comma; its option letter follows. */
        if (p + 1 == end)
            return CBMDOS_IPE_INVAL;
        p++;
        switch (*p) {
        case 'L':
            filetype = CBMDOS_FT_REL;
            if (end - p >= 3 && p[1] == ',') {
                if (p[2] >= 128) /* taken as a signed byte: negative */
                    return CBMDOS_IPE_OVERFLOW;
                parse->recordlength = p[2];
                p += 2; /* the length is no option letter */
            }
            break;
        case 'P':
            filetype = CBMDOS_FT_PRG;
            break;
        case 'S':
            filetype = CBMDOS_FT_SEQ;
            break;
        case 'U':
            filetype = CBMDOS_FT_USR;
            break;
        case 'R':
            parse->readmode = CBMDOS_FAM_READ;
            break;
        case 'W':
            parse->readmode = CBMDOS_FAM_WRITE;
            break;
        default: /* unknown letters are ignored */
            break;
        }
        p++;
        const BYTE *comma = (const BYTE *)memchr(p, ',', (size_t)(end - p));
        p = comma != NULL ? comma : end;
    }

    /* Channel 0 is the load channel and 1 the save channel, whatever the
       options say. */
    if (parse->secondary == 0)
        parse->readmode = CBMDOS_FAM_READ;
    if (parse->secondary == 1)
        parse->readmode = CBMDOS_FAM_WRITE;

    if (filetype == 0)
        filetype = parse->secondary < 2 ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    parse->filetype = filetype;
    return CBMDOS_IPE_OK;
}

/* ------------------------------------------------------------------------
 * Status messages
 * ------------------------------------------------------------------------ */

typedef struct cbmdos_errortext_s {
    unsigned int number;
    const char *text;
} cbmdos_errortext_t;

/* The texts of the status message, in number order; 255 ends the table. */
static const cbmdos_errortext_t cbmdos_error_messages[] = {
    {0, " OK"},
    {1, "FILES SCRATCHED"},
    {2, "SELECTED PARTITION"},
    {3, "UNIMPLEMENTED"},
    {20, "READ ERROR"},
    {21, "READ ERROR"},
    {22, "READ ERROR"},
    {23, "READ ERROR"},
    {24, "READ ERROR"},
    {25, "WRITE ERROR"},
    {26, "WRITE PROTECT ON"},
    {27, "READ ERROR"},
    {28, "WRITE ERROR"},
    {29, "DISK ID MISMATCH"},
    {30, "SYNTAX ERROR"},
    {31, "SYNTAX ERROR"},
    {32, "SYNTAX ERROR"},
    {33, "SYNTAX ERROR"},
    {34, "SYNTAX ERROR"},
    {39, "SYNTAX ERROR"},
    {50, "RECORD NOT RESENT"},
    {51, "OVERFLOW IN RECORD"},
    {60, "WRITE FILE OPEN"},
    {61, "FILE NOT OPEN"},
    {62, "FILE NOT FOUND"},
    {63, "FILE EXISTS"},
    {64, "FILE TYPE MISMATCH"},
    {65, "NO BLOCK"},
    {66, "ILLEGAL TRACK OR SECTOR"},
    {67, "ILLEGAL SYSTEM T OR S"},
    {70, "NO CHANNEL"},
    {72, "DISK FULL"},
    {73, "VIRTUAL DRIVE EMULATION V2.2"},
    {74, "DRIVE NOT READY"},
    {77, "SELECTED PARTITION ILLEGAL"},
    {80, "DIRECTORY NOT EMPTY"},
    {81, "PERMISSION DENIED"},
    {255, NULL},
};

const char *cbmdos_error_text(unsigned int number)
{
    for (const cbmdos_errortext_t *e = cbmdos_error_messages; e->number != 255; e++)
        if (e->number == number)
            return e->text;
    return "UNKNOWN ERROR NUMBER";
}

/* ------------------------------------------------------------------------
 * File types
 * ------------------------------------------------------------------------ */

const char *cbmdos_filetype_name(unsigned int type)
{
    if (type >= sizeof cbmdos_ft_names / sizeof cbmdos_ft_names[0])
        return NULL;
    return cbmdos_ft_names[type];
}

/* ------------------------------------------------------------------------
 * Directory names
 * ------------------------------------------------------------------------ */

int cbmdos_has_wildcards(const BYTE *name, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++)
        if (name[i] == '*' || name[i] == '?')
            return 1;
    return 0;
}

int cbmdos_match_pattern(const BYTE *pattern, const BYTE *name)
{
    for (int i = 0; i < CBMDOS_SLOT_NAME_LENGTH; i++) {
        if (pattern[i] == '*')
            return 1;
        if (pattern[i] != '?' && pattern[i] != name[i])
            return 0;
    }
    return 1;
}

BYTE *cbmdos_dir_slot_name(const BYTE *name, unsigned int length)
{
    BYTE *slot = (BYTE *)lib_malloc(CBMDOS_SLOT_NAME_LENGTH);
    memset(slot, 0xA0, CBMDOS_SLOT_NAME_LENGTH);
    memcpy(slot, name, length < CBMDOS_SLOT_NAME_LENGTH ? length : CBMDOS_SLOT_NAME_LENGTH);
    return slot;
}
