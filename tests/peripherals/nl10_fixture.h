/* nl10_fixture.h - what the NL-10 tests (and the NL-10 fuzz target) share:
 * a synthetic 32 KB printer ROM and the test's own drawing of what the
 * printer must print, written from the dot formulas apart from the driver.
 *
 * The ROM holds the identification text, draft glyphs whose scrambled
 * columns differ from glyph to glyph (so the glyph a character printed
 * with can be read back from the dots), NLQ glyph areas filled the same
 * way, a few special glyphs (a bar of one full column for measuring
 * advances, a pair that differs only in the descender bit), and quote-mode
 * tables with a symbol sequence, a sequence that refers to itself, one
 * that runs into the ROM's end and one for the carriage return, which the
 * printer must never use. */
#ifndef ZEMU_TESTS_NL10_FIXTURE_H
#define ZEMU_TESTS_NL10_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/types.h"

namespace nl10_fixture
{

const int COLUMNS = 2432;
const int BAND = 145;      /* rows of the band */
const int PAGE = 3172;     /* rows of a page */
const int ROM_SIZE = 0x8000;
const int GLYPHS = 200;
const int MACRO = 16;      /* bytes of the macro */

/* Special glyphs. */
const int BAR = 0x7C;      /* '|' in standard mode: column 0 full, 11 wide */
const int HIGH = 0x70;     /* 'p' in standard mode: attribute bit 7 set */
const int LOW = 0x71;      /* 'q': the same columns, bit 7 clear */

/* Quote-mode codes with sequences. */
const BYTE QUOTE_SYMBOL = 5;    /* ESC 'K' 3 0 $FE $82 $FE */
const BYTE QUOTE_SELF = 6;      /* itself, then "A" */
const BYTE QUOTE_TO_END = 7;    /* "ABCDEFGH" up to the ROM's end, no end mark */
const BYTE QUOTE_HIGH = 0x85;   /* "Z"; its entry has bit 15 set */

inline uint32_t mix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

/* The attribute byte of glyph g: bit 7 clear for every fifth glyph, the
   proportional columns start 0-2 and end 8-11. */
inline BYTE attribute(int g)
{
    if (g == BAR)
        return 0x8B;
    if (g == HIGH)
        return 0x8B;
    if (g == LOW)
        return 0x0B;
    return (BYTE)((g % 5 == 3 ? 0x00 : 0x80) | (g % 3) << 4 | (8 + g % 4));
}

/* Draft glyph g: 12 bytes. */
inline std::vector<BYTE> draft_glyph(int g)
{
    std::vector<BYTE> v(12, 0);
    v[0] = attribute(g);
    if (g == BAR) {
        v[1] = 0xFF;
        return v;
    }
    int seed = g == LOW ? HIGH : g;
    for (int i = 1; i < 12; i++)
        v[(size_t)i] = (BYTE)mix((uint32_t)(seed * 12 + i) + 0x1000u);
    return v;
}

/* NLQ glyph g of the roman (italic = false) or italic font, 47 bytes:
   0-128 as the ROM holds them, the rest built from the draft glyph, each
   of its even columns twice in both passes. */
inline std::vector<BYTE> nlq_glyph(int g, bool italic = false)
{
    std::vector<BYTE> v(47, 0);
    if (g > 128) {
        std::vector<BYTE> d = draft_glyph(g);
        v[0] = (d[0] & 0x80) ? 0xFF : 0x00;
        for (int l = 0; l < 6; l++)
            v[(size_t)(4 * l + 1)] = v[(size_t)(4 * l + 3)] = v[(size_t)(4 * l + 24)] =
                v[(size_t)(4 * l + 26)] = d[(size_t)(2 * l + 1)];
        return v;
    }
    v[0] = attribute(g);
    if (g == BAR) {
        v[1] = v[24] = 0xFF;
        return v;
    }
    int seed = g == LOW ? HIGH : g;
    for (int i = 1; i < 47; i++)
        v[(size_t)i] = (BYTE)mix((uint32_t)(seed * 47 + i) + (italic ? 0x50000u : 0x30000u));
    return v;
}

/* The 32768 bytes of "nl10-cbm". */
inline std::string rom(bool valid_id = true)
{
    std::string r((size_t)ROM_SIZE, '\0');
    for (int g = 0; g < GLYPHS; g++) {
        std::vector<BYTE> d = draft_glyph(g);
        for (int i = 0; i < 12; i++)
            r[(size_t)(g * 12 + i)] = (char)d[(size_t)i];
    }
    for (int g = 0; g <= 128; g++) {
        for (int italic = 0; italic < 2; italic++) {
            std::vector<BYTE> n = nlq_glyph(g, italic != 0);
            size_t first = (size_t)(italic ? 0x1578 : 0x0960) + (size_t)(24 * g);
            size_t second = (size_t)(italic ? 0x2DA9 : 0x2191) + (size_t)(24 * g);
            for (size_t i = 0; i < 24; i++)
                r[first + i] = (char)n[i];
            for (size_t i = 0; i < 23; i++)
                r[second + i] = (char)n[24 + i];
        }
    }
    std::string id = valid_id ? std::string("STAR NL-10C VER 1.1\xFF", 20)
                              : std::string("STAR NL-10 VER 9.9 \xFF", 20);
    r.replace(0x3C7C, 20, id);

    auto entry = [&](BYTE code, unsigned int at) {
        size_t e = code < 0x80 ? 0x428E + 2u * (code - 1u) : 0x42CC + 2u * (code - 0x80u);
        r[e] = (char)(at >> 8);
        r[e + 1] = (char)(at & 0xFF);
    };
    const std::string symbol("\x1B" "K\x03\x00\xFE\x82\xFE\xFF", 8);
    r.replace(0x5000, symbol.size(), symbol);
    entry(QUOTE_SYMBOL, 0x5000);
    r.replace(0x5010, 3, std::string("\x06" "A\xFF", 3));
    entry(QUOTE_SELF, 0x5010);
    r.replace(0x7FF8, 8, "ABCDEFGH");
    entry(QUOTE_TO_END, 0x7FF8);
    r.replace(0x5020, 2, "Z\xFF");
    entry(QUOTE_HIGH, 0x8000 | 0x5020);
    /* A carriage return is never looked up: this one would print "Z". */
    entry(13, 0x5020);
    return r;
}

/* ------------------------------------------------------------------------
 * The test's drawing */

/* A band of dot rows as the text output gives them: '*' a dot. Dots
   outside the rows and columns are lost. */
struct Band {
    std::vector<std::string> rows;
    explicit Band(int height = BAND) : rows((size_t)height, std::string((size_t)COLUMNS, ' ')) {}

    void dot(int r, int c)
    {
        if (r >= 0 && r < (int)rows.size() && c >= 0 && c < COLUMNS)
            rows[(size_t)r][(size_t)c] = '*';
    }
    void plus(int r, int c)
    {
        dot(r - 1, c);
        dot(r + 1, c);
        for (int i = -1; i <= 1; i++)
            dot(r, c + i);
    }
    void block(int r, int c)
    {
        for (int i = -1; i <= 1; i++) {
            dot(r + i, c);
            dot(r + i, c + 1);
        }
    }
};

/* What a character is drawn with. */
struct Style {
    int mag = 1;
    int half = 0; /* 1 upper, 2 lower */
    bool wide = false;
    bool superscript = false, subscript = false, underline = false;
    bool emphasized = false, strike = false, condensed = false, elite = false;
    bool proportional = false;
    int count = 0; /* characters since the line began */
};

inline bool bit(BYTE b, int n)
{
    return (b >> n) & 1;
}

/* A draft character at x; the position after it. */
inline int draft(Band &band, const std::vector<BYTE> &g, int x, const Style &st)
{
    const int e = st.wide ? 2 * st.mag : st.mag;
    const int t = st.superscript || st.subscript ? 2 : 4;
    const int u = st.subscript ? 16 : 0;
    const bool condensed = st.condensed && !st.emphasized && !st.strike;
    const bool elite = st.elite && !condensed;
    const int lower = bit(g[0], 7) ? 0 : 1;
    int from = 0, to = 11;
    if (st.proportional) {
        from = (g[0] >> 4) & 7;
        to = std::min(g[0] & 15, 11);
    }
    std::vector<int> pin_rows;
    for (int l = 0; l < 8; l++)
        if ((st.half == 1 && l < 4) || (st.half == 2 && l >= 4) || st.half == 0)
            pin_rows.push_back(l);
    const int start = x;
    for (int j = from; j < to; j++) {
        for (int l : pin_rows) {
            if (!bit(g[(size_t)j + 1], 7 - l))
                continue;
            int v = l + lower;
            for (int a = 0; a <= (st.emphasized ? 1 : 0); a++)
                for (int b = 0; b <= (st.strike ? 1 : 0); b++)
                    for (int m = 0; m < st.mag; m++)
                        for (int k = 0; k < e; k++) {
                            if (st.underline && v == 8 && m == 0)
                                continue;
                            int r = (v * st.mag + m) * t + u + 2 * b + 1;
                            bool odd = (j + a) % 2 == 1;
                            if (condensed) {
                                if (e == 1 && odd)
                                    band.block(r, x + a - 1);
                                else
                                    band.plus(r, x + 2 * a + 3 * k);
                            } else if (elite) {
                                band.plus(r, x + 3 * a + 4 * k);
                            } else if (e == 1 && odd) {
                                band.block(r, x + 2 * a);
                            } else {
                                band.plus(r, x + 3 * a + 5 * k);
                            }
                        }
        }
        if (condensed)
            x += e > 1 ? 3 * (e / 2) : (j % 2 ? 1 : 2);
        else if (elite)
            x += 2 * e;
        else
            x += e > 1 ? 5 * (e / 2) : (j % 2 ? 3 : 2);
    }
    if (condensed)
        x += (st.count % 5) % 2 == 0 ? e + e / 2 : e / 2;
    else if (elite)
        x += 3 * e;
    else
        x += 3 * e - e / 2;
    if (st.underline)
        for (int i = start; i < x; i++)
            if (i % 4 == 1)
                band.block(st.mag * 8 * t + u + 1, i);
    return x;
}

/* An NLQ character at x; the position after it. */
inline int nlq(Band &band, const std::vector<BYTE> &g, int x, const Style &st)
{
    const int e = st.wide ? 2 * st.mag : st.mag;
    const int lower = bit(g[0], 7) ? 0 : 1;
    const int start = x;
    for (int j = 0; j < 23; j++)
        for (int k = 0; k < e; k++) {
            for (int l = 0; l < 16; l++) {
                if ((st.half == 1 && l >= 8) || (st.half == 2 && l < 8))
                    continue;
                BYTE column = l % 2 == 0 ? g[(size_t)(1 + j)] : g[(size_t)(24 + j)];
                if (!bit(column, 7 - l / 2))
                    continue;
                int v = l + lower;
                for (int m = 0; m < st.mag; m++) {
                    if (st.underline && v == 16 && m == 0)
                        continue;
                    int r = 2 * (v * st.mag + m) + 1;
                    int c = x - e / 2 + k;
                    if ((j & 2) || e > 1)
                        band.plus(r, c);
                    else
                        band.block(r, c);
                }
            }
            x += (j * e + k) % 4 == 1 ? 2 : 1;
        }
    x += e;
    if (st.underline)
        for (int i = start; i < x; i++)
            if (i % 4 == 1)
                band.block(32 * st.mag + 1, i);
    return x;
}

/* A reverse character at x (magnification e in all); the position after. */
inline int reverse(Band &band, const std::vector<BYTE> &g, int x, int e)
{
    for (int i = 0; i < 12; i++)
        for (int k = 0; k < e; k++) {
            for (int l = 0; l < 7; l++) {
                bool here = i <= 10 && bit(g[(size_t)i + 1], 7 - l);
                bool before = i >= 1 && bit(g[(size_t)i], 7 - l);
                if (here || before)
                    continue;
                if (i % 2)
                    band.block(4 * l + 1, x);
                else
                    band.plus(4 * l + 1, x);
            }
            x += (i * e + k) % 2 ? 3 : 2;
        }
    return x;
}

/* A bit-image column of counted mode `mode` (1-6) with the columns still
   to come `count` (before this one); the position after it. */
inline int counted_column(Band &band, int mode, int count, BYTE d, int x)
{
    bool plus = true;
    int advance = 5;
    switch (mode) {
    case 2:
        plus = count % 2 == 1;
        advance = plus ? 2 : 3;
        break;
    case 3:
        plus = count % 4 != 0;
        advance = plus ? 1 : 2;
        break;
    case 4:
        plus = count % 4 != 3;
        advance = count % 4 == 0 ? 3 : 4;
        break;
    case 5:
        advance = count % 6 == 0 ? 5 : 4;
        break;
    case 6:
        plus = count % 3 == 2;
        advance = count % 3 == 0 ? 4 : 3;
        break;
    }
    for (int i = 0; i < 8; i++) {
        if (!bit(d, 7 - i))
            continue;
        if (plus)
            band.plus(4 * i + 1, x);
        else
            band.block(4 * i + 1, x);
        if (mode == 5 && count % 6 == 0)
            band.plus(4 * i + 1, x + 1);
    }
    return x + advance;
}

/* A Commodore bit-image column, bit 0 at the top: plus dots; `dense` alternates
   plus (odd column counter) and block dots. The position after it. */
inline int cbm_column(Band &band, BYTE d, int x, bool dense = false, int counter = 1)
{
    bool plus = !dense || counter % 2 == 1;
    for (int i = 0; i < 7; i++) {
        if (!bit(d, i))
            continue;
        if (plus)
            band.plus(4 * i + 1, x);
        else
            band.block(4 * i + 1, x);
    }
    return x + (dense ? (plus ? 2 : 3) : 5);
}

} // namespace nl10_fixture

#endif
