/* lib.cpp - allocation helpers and the formatter (temporary minimal form). */
#include "framework/lib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void *lib_malloc(size_t size)
{
    void *p = malloc(size);
    if (p == NULL && size != 0)
        exit(-1);
    return p;
}

void *lib_calloc(size_t nmemb, size_t size)
{
    void *p = calloc(nmemb, size);
    if (p == NULL && nmemb * size != 0)
        exit(-1);
    return p;
}

void *lib_realloc(void *p, size_t size)
{
    if (size == 0) {
        free(p);
        return NULL;
    }
    void *n = realloc(p, size);
    if (n == NULL)
        exit(-1);
    return n;
}

void lib_free(void *p)
{
    free(p);
}

char *lib_strdup(const char *str)
{
    if (str == NULL)
        exit(-1);
    size_t len = strlen(str) + 1;
    char *p = (char *)lib_malloc(len);
    memcpy(p, str, len);
    return p;
}

char *lib_vsprintf_alloc(const char *fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(NULL, 0, fmt, copy);
    va_end(copy);
    if (len < 0)
        len = 0;
    char *p = (char *)lib_malloc((size_t)len + 1);
    vsnprintf(p, (size_t)len + 1, fmt, args);
    return p;
}

char *lib_sprintf_alloc(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *p = lib_vsprintf_alloc(fmt, ap);
    va_end(ap);
    return p;
}

void lib_shutdown(void)
{
}
