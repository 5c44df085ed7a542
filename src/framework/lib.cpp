/* lib.cpp - the lowest layer of the runtime library: allocation that never
 * hands a failure back to its caller, and the program's own printf-style
 * formatter, which always returns newly allocated text.
 *
 * Every module allocates through these helpers; messages, file names and
 * resource names are built with lib_sprintf_alloc, and the log writer's
 * fallback path formats through lib_vsprintf_alloc. Running out of memory
 * ends the program with exit status -1 and no message; the exit handlers
 * run as for any other exit.
 *
 * The formatter does not use the C library's printf family. It knows a
 * fixed set of conversions (d i u o x X p c s %), no floating point, and
 * works on 32-bit values: "l" and "L" read a long and keep its low 32 bits,
 * "%p" prints the low 32 bits of the pointer. Every argument is read with
 * the type the conversion names, so a format never reads past what the
 * caller passed for it. */
#include "framework/lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * Allocation
 * ------------------------------------------------------------------------ */

/* Out of memory: end at once. exit() runs the registered exit handlers. */
[[noreturn]] static void lib_out_of_memory(void)
{
    exit(-1);
}

void *lib_malloc(size_t size)
{
    void *p = malloc(size);
    if (p == NULL && size != 0)
        lib_out_of_memory();
    return p;
}

void *lib_calloc(size_t nmemb, size_t size)
{
    void *p = calloc(nmemb, size);
    /* Test the factors, not their product: a product that wraps to 0 must
       not turn a refused request into a silent NULL. */
    if (p == NULL && nmemb != 0 && size != 0)
        lib_out_of_memory();
    return p;
}

void *lib_realloc(void *p, size_t size)
{
    /* Size 0 releases the block; the C library may answer NULL there,
       which is not a failure. */
    if (size == 0) {
        free(p);
        return NULL;
    }
    void *n = realloc(p, size);
    if (n == NULL)
        lib_out_of_memory();
    return n;
}

void lib_free(void *p)
{
    free(p);
}

char *lib_strdup(const char *str)
{
    if (str == NULL)
        lib_out_of_memory();
    size_t len = strlen(str) + 1;
    char *p = (char *)lib_malloc(len);
    memcpy(p, str, len);
    return p;
}

/* ------------------------------------------------------------------------
 * Formatter
 * ------------------------------------------------------------------------ */

/* Flag bits of one conversion. */
#define LIB_FMT_ZEROPAD 1  /* pad with zeros */
#define LIB_FMT_SIGN 2     /* signed conversion */
#define LIB_FMT_PLUS 4     /* "+" for non-negative values */
#define LIB_FMT_SPACE 8    /* " " for non-negative values */
#define LIB_FMT_LEFT 16    /* left-justify */
#define LIB_FMT_SPECIAL 32 /* alternate form: 0x / 0X / 0 prefix */
#define LIB_FMT_LARGE 64   /* upper-case digits */

/* Starting capacity of the output buffer; it doubles when full. */
#define LIB_FMT_START_SIZE 10

/* The output under construction. */
typedef struct lib_outbuf_s {
    char *buf;  /* the text so far (not NUL-terminated until the end) */
    size_t cap; /* allocated bytes */
    size_t len; /* bytes used */
} lib_outbuf_t;

static void lib_putc(lib_outbuf_t *out, char c)
{
    if (out->len == out->cap) {
        out->cap *= 2;
        out->buf = (char *)lib_realloc(out->buf, out->cap);
    }
    out->buf[out->len++] = c;
}

/* Appends one formatted 32-bit integer: sign, alternate-form prefix, zero
   or blank padding to the field width, and at least `precision` digits. */
static void lib_number(lib_outbuf_t *out, uint32_t num, int base, int size, int precision, int type)
{
    static const char lower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static const char upper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char *digits = (type & LIB_FMT_LARGE) ? upper : lower;
    char tmp[34]; /* 32 binary digits at most */
    char sign = 0;
    int i = 0;

    if (type & LIB_FMT_LEFT)
        type &= ~LIB_FMT_ZEROPAD;
    if (base < 2 || base > 36)
        return;
    char pad = (type & LIB_FMT_ZEROPAD) ? '0' : ' ';

    if (type & LIB_FMT_SIGN) {
        if ((int32_t)num < 0) {
            sign = '-';
            num = 0u - num;
            size--;
        } else if (type & LIB_FMT_PLUS) {
            sign = '+';
            size--;
        } else if (type & LIB_FMT_SPACE) {
            sign = ' ';
            size--;
        }
    }
    if (type & LIB_FMT_SPECIAL) {
        if (base == 16)
            size -= 2;
        else if (base == 8)
            size--;
    }

    if (num == 0) {
        tmp[i++] = '0';
    } else {
        while (num != 0) {
            tmp[i++] = digits[num % (unsigned)base];
            num /= (unsigned)base;
        }
    }
    if (i > precision)
        precision = i;
    size -= precision;

    if (!(type & (LIB_FMT_ZEROPAD | LIB_FMT_LEFT))) {
        while (size-- > 0)
            lib_putc(out, ' ');
    }
    if (sign)
        lib_putc(out, sign);
    if (type & LIB_FMT_SPECIAL) {
        if (base == 8) {
            lib_putc(out, '0');
        } else if (base == 16) {
            lib_putc(out, '0');
            lib_putc(out, digits[33]); /* 'x' or 'X' */
        }
    }
    if (!(type & LIB_FMT_LEFT)) {
        while (size-- > 0)
            lib_putc(out, pad);
    }
    while (i < precision--)
        lib_putc(out, '0');
    while (i-- > 0)
        lib_putc(out, tmp[i]);
    while (size-- > 0)
        lib_putc(out, ' ');
}

/* Decimal digits at *fmt; advances past them. */
static int lib_skip_atoi(const char **fmt)
{
    int value = 0;
    while (**fmt >= '0' && **fmt <= '9') {
        if (value < 100000000) /* a huge width saturates instead of overflowing */
            value = value * 10 + (**fmt - '0');
        (*fmt)++;
    }
    return value;
}

char *lib_vsprintf_alloc(const char *fmt, va_list args)
{
    lib_outbuf_t out;
    va_list ap;

    out.cap = LIB_FMT_START_SIZE;
    out.len = 0;
    out.buf = (char *)lib_malloc(out.cap);
    va_copy(ap, args);

    for (; *fmt != '\0'; fmt++) {
        if (*fmt != '%') {
            lib_putc(&out, *fmt);
            continue;
        }

        /* Flags, any number in any order. */
        int flags = 0;
        for (;;) {
            fmt++;
            if (*fmt == '-')
                flags |= LIB_FMT_LEFT;
            else if (*fmt == '+')
                flags |= LIB_FMT_PLUS;
            else if (*fmt == ' ')
                flags |= LIB_FMT_SPACE;
            else if (*fmt == '#')
                flags |= LIB_FMT_SPECIAL;
            else if (*fmt == '0')
                flags |= LIB_FMT_ZEROPAD;
            else
                break;
        }

        /* Field width: digits or "*"; -1 means none. */
        int field_width = -1;
        if (*fmt >= '0' && *fmt <= '9') {
            field_width = lib_skip_atoi(&fmt);
        } else if (*fmt == '*') {
            fmt++;
            field_width = va_arg(ap, int);
            if (field_width < 0) {
                field_width = (field_width == INT32_MIN) ? INT32_MAX : -field_width;
                flags |= LIB_FMT_LEFT;
            }
        }

        /* Precision: "." with digits or "*"; a bare "." or a negative value
           is 0; -1 means none. */
        int precision = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt >= '0' && *fmt <= '9') {
                precision = lib_skip_atoi(&fmt);
            } else if (*fmt == '*') {
                fmt++;
                precision = va_arg(ap, int);
            }
            if (precision < 0)
                precision = 0;
        }

        /* Size qualifier. */
        int qualifier = 0;
        if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L') {
            qualifier = *fmt;
            fmt++;
        }

        int base = 10;
        switch (*fmt) {
        case 'c': {
            if (!(flags & LIB_FMT_LEFT)) {
                while (--field_width > 0)
                    lib_putc(&out, ' ');
            }
            lib_putc(&out, (char)(unsigned char)va_arg(ap, int));
            while (--field_width > 0)
                lib_putc(&out, ' ');
            continue;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (s == NULL)
                s = "<NULL>";
            int len = (int)strnlen(s, precision < 0 ? (size_t)-1 : (size_t)precision);
            if (!(flags & LIB_FMT_LEFT)) {
                while (len < field_width--)
                    lib_putc(&out, ' ');
            }
            for (int i = 0; i < len; i++)
                lib_putc(&out, s[i]);
            while (len < field_width--)
                lib_putc(&out, ' ');
            continue;
        }
        case 'p': {
            /* Pointers print as 32-bit values: the low half of a 64-bit
               address, as 8 hex digits unless a width is given. */
            if (field_width == -1) {
                field_width = 8;
                flags |= LIB_FMT_ZEROPAD;
            }
            uintptr_t p = (uintptr_t)va_arg(ap, void *);
            lib_number(&out, (uint32_t)(p & 0xffffffffu), 16, field_width, precision, flags);
            continue;
        }
        case '%': lib_putc(&out, '%'); continue;
        case 'o': base = 8; break;
        case 'X':
            flags |= LIB_FMT_LARGE;
            base = 16;
            break;
        case 'x': base = 16; break;
        case 'd':
        case 'i': flags |= LIB_FMT_SIGN; break;
        case 'u': break;
        default:
            /* Unknown conversion: copied as text, no argument consumed.
               A format that ends inside the conversion gives "%". */
            lib_putc(&out, '%');
            if (*fmt != '\0')
                lib_putc(&out, *fmt);
            else
                fmt--;
            continue;
        }

        /* Integer conversions. */
        uint32_t num;
        if (qualifier == 'l' || qualifier == 'L') {
            num = (uint32_t)((unsigned long)va_arg(ap, long) & 0xffffffffu);
        } else if (qualifier == 'h') {
            unsigned int v = (unsigned int)va_arg(ap, int) & 0xffffu;
            if ((flags & LIB_FMT_SIGN) && (v & 0x8000u))
                v |= 0xffff0000u;
            num = v;
        } else if (flags & LIB_FMT_SIGN) {
            num = (uint32_t)va_arg(ap, int);
        } else {
            num = (uint32_t)va_arg(ap, unsigned int);
        }
        lib_number(&out, num, base, field_width, precision, flags);
    }
    va_end(ap);

    /* The text ends at its first NUL (a "%c" of 0 cuts it there); return
       exactly that many bytes plus one. */
    lib_putc(&out, '\0');
    size_t len = strlen(out.buf);
    return (char *)lib_realloc(out.buf, len + 1);
}

char *lib_sprintf_alloc(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *p = lib_vsprintf_alloc(fmt, ap);
    va_end(ap);
    return p;
}

/* ------------------------------------------------------------------------
 * Shutdown
 * ------------------------------------------------------------------------ */

/* Last step of the machine shutdown sequence; nothing is held here. */
void lib_shutdown(void) {}
