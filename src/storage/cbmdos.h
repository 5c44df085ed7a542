/* cbmdos.h - file names as the Commodore disk operating system reads them.
 * See cbmdos.cpp. */
#ifndef ZEMU_STORAGE_CBMDOS_H
#define ZEMU_STORAGE_CBMDOS_H

#include "framework/types.h"

/* File types of a directory entry. */
#define CBMDOS_FT_DEL 0
#define CBMDOS_FT_SEQ 1
#define CBMDOS_FT_PRG 2
#define CBMDOS_FT_USR 3
#define CBMDOS_FT_REL 4
#define CBMDOS_FT_CBM 5

/* Access modes of an open file. */
#define CBMDOS_FAM_READ 0
#define CBMDOS_FAM_WRITE 1

/* DOS status numbers: those answered while parsing a name, and those the
   virtual drive sets on its command channel. */
#define CBMDOS_IPE_OK 0
#define CBMDOS_IPE_DELETED 1          /* FILES SCRATCHED: the count stands in the number's place */
#define CBMDOS_IPE_MEMORY_READ 4      /* the message is the memory-read reply */
#define CBMDOS_IPE_WRITE_ERROR 25
#define CBMDOS_IPE_WRITE_PROTECT_ON 26
#define CBMDOS_IPE_SYNTAX 30
#define CBMDOS_IPE_INVAL 31           /* SYNTAX ERROR: no option letter; an unknown command */
#define CBMDOS_IPE_LONG_LINE 32
#define CBMDOS_IPE_BAD_NAME 33        /* SYNTAX ERROR: a pattern where one name is needed */
#define CBMDOS_IPE_NO_NAME 34         /* SYNTAX ERROR: no file name */
#define CBMDOS_IPE_NO_RECORD 50
#define CBMDOS_IPE_OVERFLOW 51        /* OVERFLOW IN RECORD: record length above 127 */
#define CBMDOS_IPE_WRITE_FILE_OPEN 60
#define CBMDOS_IPE_NOT_OPEN 61
#define CBMDOS_IPE_NOT_FOUND 62
#define CBMDOS_IPE_FILE_EXISTS 63
#define CBMDOS_IPE_FILE_TYPE_MISMATCH 64
#define CBMDOS_IPE_NO_BLOCK 65
#define CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR 66
#define CBMDOS_IPE_NO_CHANNEL 70
#define CBMDOS_IPE_DISK_FULL 72
#define CBMDOS_IPE_DOS_VERSION 73     /* the power-up message */
#define CBMDOS_IPE_NOT_READY 74
#define CBMDOS_IPE_NOT_EMPTY 80       /* DIRECTORY NOT EMPTY (host directories) */
#define CBMDOS_IPE_PERMISSION 81      /* PERMISSION DENIED (host directories) */

#define CBMDOS_SLOT_NAME_LENGTH 16 /* a name in a directory entry, padded with $A0 */

/* An OPEN's file name and what it asks for. The caller fills cmd,
   cmdlength, secondary and (for REL files) recordlength; the parser the
   rest. */
typedef struct cbmdos_cmd_parse_s {
    const BYTE *cmd;           /* the name as sent, not necessarily zero-terminated */
    unsigned int cmdlength;    /* its length in bytes */
    char *parsecmd;            /* the name without drive prefix and options: a new
                                  256-byte zeroed buffer the caller frees */
    unsigned int secondary;    /* secondary address of the open */
    unsigned int parselength;  /* length of parsecmd */
    unsigned int readmode;     /* CBMDOS_FAM_* */
    unsigned int filetype;     /* CBMDOS_FT_* */
    unsigned int recordlength; /* REL record length; set only by an L option with a length */
} cbmdos_cmd_parse_t;

/* Parses parse->cmd. 0, or a DOS status number (34, 31, 51). parsecmd is
   NULL after 34 and a new buffer after every other answer. */
int cbmdos_parse_name(cbmdos_cmd_parse_t *parse);

/* The text of a DOS status number; "UNKNOWN ERROR NUMBER" for a number
   the drive does not know. */
const char *cbmdos_error_text(unsigned int number);

/* "DEL", "SEQ", "PRG", "USR", "REL" or "CBM"; NULL for another type. */
const char *cbmdos_filetype_name(unsigned int type);

/* 1 when one of the first `length` bytes of the name is "*" or "?". */
int cbmdos_has_wildcards(const BYTE *name, unsigned int length);

/* 1 when the 16-byte directory name matches the 16-byte pattern: "?"
   matches any byte, "*" the rest of the name. */
int cbmdos_match_pattern(const BYTE *pattern, const BYTE *name);

/* A new 16-byte buffer with the first `length` (at most 16) bytes of the
   name, padded with $A0. */
BYTE *cbmdos_dir_slot_name(const BYTE *name, unsigned int length);

#endif
