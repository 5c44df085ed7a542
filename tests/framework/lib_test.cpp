/* Tests of the allocation helpers and the program's own formatter. */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <string>

#include "framework/lib.h"

namespace
{

/* Formats through lib_vsprintf_alloc without the compiler's printf checks,
   so that the table can hold conversions the C library does not know. */
std::string fmt(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *p = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    std::string s(p);
    lib_free(p);
    return s;
}

struct FormatCase {
    const char *what;     /* the format and arguments, for the failure message */
    std::string actual;   /* what the formatter produced */
    const char *expected; /* byte for byte */
};

void check_cases(const FormatCase *cases, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(cases[i].actual, std::string(cases[i].expected));
    }
}

} // namespace

TEST(LibFormat, EdgeCaseTable)
{
    const FormatCase cases[] = {
        {"%5s|%-5s| ab cd", fmt("%5s|%-5s|", "ab", "cd"), "   ab|cd   |"},
        {"%05d -42", fmt("%05d", -42), "-0042"},
        {"%+d 5", fmt("%+d", 5), "+5"},
        {"% d 5", fmt("% d", 5), " 5"},
        {"%#x 255", fmt("%#x", 255), "0xff"},
        {"%#X 255", fmt("%#X", 255), "0XFF"},
        {"%#o 8", fmt("%#o", 8), "010"},
        {"%#o 0", fmt("%#o", 0), "00"},
        /* The prefix counts in the field width. */
        {"%#6o 8", fmt("%#6o", 8), "   010"},
        {"%#6x 255", fmt("%#6x", 255), "  0xff"},
        {"%.0d 0", fmt("%.0d", 0), "0"},
        {"%.3d 7", fmt("%.3d", 7), "007"},
        {"%6.3d 7", fmt("%6.3d", 7), "   007"},
        {"%p 0x1234", fmt("%p", (void *)0x1234), "00001234"},
        {"%10p 0x1234", fmt("%10p", (void *)0x1234), "      1234"},
        {"%hd 98304", fmt("%hd", 98304), "-32768"},
        {"%hu 98304", fmt("%hu", 98304), "32768"},
        {"%ld -1", fmt("%ld", -1L), "-1"},
        {"%s NULL", fmt("%s", (const char *)NULL), "<NULL>"},
        {"%.2s abc", fmt("%.2s", "abc"), "ab"},
        {"%3c A", fmt("%3c", 'A'), "  A"},
        {"%*d -4 7", fmt("%*d", -4, 7), "7   "},
        {"%%", fmt("%%"), "%"},
        {"%q", fmt("%q"), "%q"},
        {"a single % at the end", fmt("abc%"), "abc%"},
        {"%.1f 1.5", fmt("%.1f", 1.5), "%f"},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(LibFormat, ConversionsAndFlags)
{
    const FormatCase cases[] = {
        /* Unknown conversions consume no argument: the next one still
           reads its own. */
        {"%q%d 5", fmt("%q%d", 5), "%q5"},
        {"%n%s x", fmt("%n%s", "x"), "%nx"},
        {"%5.2f%d 2.5 7", fmt("%5.2f%d", 2.5, 7), "%f7"},
        /* The format ending inside a conversion gives only "%". */
        {"%-", fmt("x%-"), "x%"},
        {"%5", fmt("x%5"), "x%"},
        {"%.", fmt("x%."), "x%"},
        {"%l", fmt("x%l"), "x%"},
        {"%3.2h", fmt("x%3.2h"), "x%"},
        /* Signs and extremes of 32 bits. */
        {"%d INT32_MIN", fmt("%d", (int)INT32_MIN), "-2147483648"},
        {"%u -1", fmt("%u", -1), "4294967295"},
        {"%x -1", fmt("%x", -1), "ffffffff"},
        {"%+u 5", fmt("%+u", 5u), "5"},
        {"%+ d 5", fmt("%+ d", 5), "+5"},
        {"% d -5", fmt("% d", -5), "-5"},
        {"%i -12", fmt("%i", -12), "-12"},
        {"%o 8", fmt("%o", 8), "10"},
        {"%X 0xbeef", fmt("%X", 0xbeef), "BEEF"},
        {"%#8x 255", fmt("%#8x", 255), "    0xff"},
        {"%#08x 255", fmt("%#08x", 255), "0x0000ff"},
        {"%-#8x| 255", fmt("%-#8x|", 255), "0xff    |"},
        {"%+05d 3", fmt("%+05d", 3), "+0003"},
        /* Left-justify cancels zero padding, in either order. */
        {"%-05d| 7", fmt("%-05d|", 7), "7    |"},
        {"%0-5d| 7", fmt("%0-5d|", 7), "7    |"},
        {"%08.3d 7", fmt("%08.3d", 7), "00000007"},
        {"%-6.3d| 7", fmt("%-6.3d|", 7), "007   |"},
        /* Precision from "*"; negative or bare "." is 0. */
        {"%.*d 3 5", fmt("%.*d", 3, 5), "005"},
        {"%.*d -1 5", fmt("%.*d", -1, 5), "5"},
        {"%.d 0", fmt("%.d", 0), "0"},
        {"%*.*d 6 3 7", fmt("%*.*d", 6, 3, 7), "   007"},
        /* "h" truncates to 16 bits: sign-extended for d, zero-extended else. */
        {"%hx 0x12345", fmt("%hx", 0x12345), "2345"},
        {"%hd 0x17fff", fmt("%hd", 0x17fff), "32767"},
        {"%hi -1", fmt("%hi", -1), "-1"},
        /* "l" and "L" read a long and keep its low 32 bits. */
        {"%lx 0x1ffffffff", fmt("%lx", 0x1ffffffffL), "ffffffff"},
        {"%ld 0x100000005", fmt("%ld", 0x100000005L), "5"},
        {"%lu 0xffffffff", fmt("%lu", 0xffffffffUL), "4294967295"},
        {"%Ld -7", fmt("%Ld", -7L), "-7"},
        {"%ld%d -1 9", fmt("%ld%d", -1L, 9), "-19"},
        /* Pointers: the low 32 bits, 8 digits unless a width is given. */
        {"%p low half", fmt("%p", (void *)(uintptr_t)0x123456789abcdef0ULL), "9abcdef0"},
        {"%p NULL", fmt("%p", (void *)NULL), "00000000"},
        /* The prefix takes two of the 8 places. */
        {"%#p 0x1234", fmt("%#p", (void *)0x1234), "0x001234"},
        {"%-10p| 0x1234", fmt("%-10p|", (void *)0x1234), "1234      |"},
        {"%p%d", fmt("%p%d", (void *)0xab, 3), "000000ab3"},
        /* Characters and strings. */
        {"%-3c| A", fmt("%-3c|", 'A'), "A  |"},
        {"%c 0x141", fmt("%c", 0x141), "A"},
        {"a%cb 0", fmt("a%cb", 0), "a"},
        {"%-5.2s| abc", fmt("%-5.2s|", "abc"), "ab   |"},
        {"%.3s NULL", fmt("%.3s", (const char *)NULL), "<NU"},
        {"%.0s abc", fmt("[%.0s]", "abc"), "[]"},
        {"%*s -3 a", fmt("%*s|", -3, "a"), "a  |"},
        {"%2s abc", fmt("%2s", "abc"), "abc"},
        {"plain", fmt("no conversions"), "no conversions"},
        {"empty", fmt(""), ""},
    };
    check_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(LibFormat, SprintfAllocMatchesChecked)
{
    char *s = lib_sprintf_alloc("%d-%s-%04x", 42, "x", 0xab);
    EXPECT_STREQ(s, "42-x-00ab");
    lib_free(s);
}

/* The buffer starts at 10 bytes and doubles; results across the growth
   steps keep every byte and come back shrunk to their length plus one. */
TEST(LibFormat, GrowsByDoublingAndShrinksToFit)
{
    for (size_t n : {0, 1, 9, 10, 11, 19, 20, 21, 39, 40, 41, 641, 5121}) {
        std::string src;
        for (size_t i = 0; i < n; i++)
            src += (char)('a' + i % 26);
        /* Half literal text, half through "%s", to grow on both paths. */
        std::string lit = src.substr(0, n / 2);
        char *p = lib_sprintf_alloc("%s%s", lit.c_str(), src.c_str() + n / 2);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p), src) << n;
        EXPECT_EQ(strlen(p), n);
        /* A doubled buffer for 641 characters would hold 1280 bytes. */
        EXPECT_LT(malloc_usable_size(p), n + 1 + 32) << n;
        lib_free(p);
    }
}

TEST(LibAlloc, ReallocToZeroFreesAndReturnsNull)
{
    void *p = lib_malloc(64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lib_realloc(p, 0), nullptr);
    EXPECT_EQ(lib_realloc(NULL, 0), nullptr);
}

TEST(LibAlloc, ReallocKeepsContents)
{
    char *p = (char *)lib_malloc(4);
    memcpy(p, "abc", 4);
    p = (char *)lib_realloc(p, 1 << 16);
    EXPECT_STREQ(p, "abc");
    p = (char *)lib_realloc(p, 2);
    EXPECT_EQ(memcmp(p, "ab", 2), 0);
    lib_free(p);
}

TEST(LibAlloc, ZeroSizesNeverEndTheProgram)
{
    lib_free(lib_malloc(0));
    lib_free(lib_calloc(0, 16));
    lib_free(lib_calloc(16, 0));
    lib_free(NULL);
    unsigned char *z = (unsigned char *)lib_calloc(8, 4);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(z[i], 0);
    lib_free(z);
}

TEST(LibAlloc, StrdupCopies)
{
    const char src[] = "hello";
    char *p = lib_strdup(src);
    EXPECT_NE(p, src);
    EXPECT_STREQ(p, "hello");
    lib_free(p);
}

TEST(LibAllocDeathTest, StrdupOfNullEndsWithMinusOne)
{
    EXPECT_EXIT(lib_strdup(NULL), testing::ExitedWithCode(255), "");
}

#if !defined(__SANITIZE_ADDRESS__)
/* The sanitizer's allocator reports such requests itself instead of
   returning NULL, so these run in the plain build only. */
TEST(LibAllocDeathTest, OutOfMemoryEndsWithMinusOne)
{
    EXPECT_EXIT(lib_malloc(SIZE_MAX / 2), testing::ExitedWithCode(255), "");
    EXPECT_EXIT(lib_realloc(NULL, SIZE_MAX / 2), testing::ExitedWithCode(255), "");
    /* A count times size that wraps to 0 is still a refused request. */
    EXPECT_EXIT(lib_calloc(SIZE_MAX / 2 + 1, 2), testing::ExitedWithCode(255), "");
}
#endif
