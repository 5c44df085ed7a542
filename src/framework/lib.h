/* lib.h - allocation helpers and the program's own printf-style formatter.
 * See lib.cpp. Running out of memory ends the program with exit status -1.
 * lib_realloc(p, 0) frees p and returns NULL. The formatter knows
 * d i u o x X p c s % with flags, width, precision and h/l/L; values are
 * 32-bit ("l" keeps a long's low 32 bits, "%p" a pointer's); any other
 * conversion is copied as text and consumes no argument. */
#ifndef ZEMU_LIB_H
#define ZEMU_LIB_H

#include <cstdarg>
#include <cstddef>

void *lib_malloc(size_t size);
void *lib_calloc(size_t nmemb, size_t size);
void *lib_realloc(void *p, size_t size);
void lib_free(void *p);
char *lib_strdup(const char *str);

/* The formatted text in new memory; never NULL. */
char *lib_sprintf_alloc(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *lib_vsprintf_alloc(const char *fmt, va_list args);

void lib_shutdown(void);

#endif
