/* Tests of DOS file-name parsing, file-type names and directory-name
 * patterns. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/lib.h"
#include "storage/cbmdos.h"

namespace
{

// Checks how a raw command splits into name, file type, access mode and record length, how type
// names and wildcards are looked up, and how directory patterns match. Parsing takes a byte
// pointer plus a length, whereas matching compares names first laid out as 16-byte slots padded
// with 0xA0. Parsed names and slots are both buffers the caller owns, so each test releases them
// with lib_free.
TEST(CbmdosTest, ParsesNamesLikeTheDos)
{
    // The secondary address can outweigh the suffix: "FILE,W" on 0 still gives READ, and "FILE,R"
    // on 1 still gives WRITE. It also picks the default type, since a bare "GAME" on 2 becomes SEQ
    // while "FILE,W" on 0 or 1 is PRG.
    struct {
        std::string text;
        unsigned int secondary;
        int result;
        const char *name; /* parsed name, when the result is 0 */
        unsigned int filetype;
        unsigned int readmode;
        unsigned int recordlength; /* the caller preset 99 */
    } cases[] = {
        {"0:GAME,P,R", 2, 0, "GAME", CBMDOS_FT_PRG, CBMDOS_FAM_READ, 99},
        {"GAME", 2, 0, "GAME", CBMDOS_FT_SEQ, CBMDOS_FAM_READ, 99},
        {"$", 0, 0, "", CBMDOS_FT_PRG, CBMDOS_FAM_READ, 99},
        {"$0:AB*", 0, 0, "AB*", CBMDOS_FT_PRG, CBMDOS_FAM_READ, 99},
        {"DATA,L,", 2, 31, nullptr, 0, 0, 99},
        {std::string("DATA,L,\x80", 8), 2, 51, nullptr, 0, 0, 99},
        {"DATA,L", 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 99},
        {std::string("DATA,L,\x7f", 8), 3, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 127},
        {"FILE,W", 0, 0, "FILE", CBMDOS_FT_PRG, CBMDOS_FAM_READ, 99},
        {"FILE,W", 1, 0, "FILE", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 99},
        {"FILE,R", 1, 0, "FILE", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 99},
        {"FILE,S,W", 2, 0, "FILE", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 99},
        {"@0:FILE,U,X", 5, 0, "FILE", CBMDOS_FT_USR, CBMDOS_FAM_READ, 99},
        {"", 2, 34, nullptr, 0, 0, 99},
    };
    for (auto &c : cases) {
        cbmdos_cmd_parse_t p = {};
        p.cmd = (const BYTE *)c.text.data();
        p.cmdlength = (unsigned int)c.text.size();
        p.secondary = c.secondary;
        // A marker value: rows expecting 99 show that the parser left the field alone, even on
        // errors. Only "DATA,L,\x7f" replaces it, with 127.
        p.recordlength = 99;
        EXPECT_EQ(cbmdos_parse_name(&p), c.result) << c.text;
        if (c.result == 0) {
            ASSERT_NE(p.parsecmd, nullptr) << c.text;
            EXPECT_EQ(std::string(p.parsecmd), c.name) << c.text;
            EXPECT_EQ(p.parselength, strlen(c.name)) << c.text;
            EXPECT_EQ(p.filetype, c.filetype) << c.text;
            EXPECT_EQ(p.readmode, c.readmode) << c.text;
        }
        EXPECT_EQ(p.recordlength, c.recordlength) << c.text;
        // Results 31 and 51 still leave a name buffer behind; just 34, for the empty text, leaves
        // the pointer null. Failed rows therefore need the free below as well.
        EXPECT_EQ(p.parsecmd == nullptr, c.result == 34) << c.text;
        lib_free(p.parsecmd);
    }
}

TEST(CbmdosTest, NoNameTextAndOverlongNames)
{
    cbmdos_cmd_parse_t p = {};
    p.secondary = 1;
    // Here cmd is null and the length 0; the call fails, yet the access mode still follows from
    // secondary address 1.
    EXPECT_EQ(cbmdos_parse_name(&p), CBMDOS_IPE_NO_NAME);
    EXPECT_EQ(p.readmode, (unsigned int)CBMDOS_FAM_WRITE);

    /* A name longer than the parse buffer is cut, never written past it. */
    std::string name(600, 'X');
    name += ",S";
    p = {};
    p.cmd = (const BYTE *)name.data();
    p.cmdlength = (unsigned int)name.size();
    p.secondary = 2;
    EXPECT_EQ(cbmdos_parse_name(&p), 0);
    EXPECT_EQ(p.parselength, 255u);
    EXPECT_EQ(strlen(p.parsecmd), 255u);
    EXPECT_EQ(p.filetype, (unsigned int)CBMDOS_FT_SEQ);
    lib_free(p.parsecmd);
}

TEST(CbmdosTest, FileTypeNamesAndWildcards)
{
    const char *names[] = {"DEL", "SEQ", "PRG", "USR", "REL", "CBM"};
    for (unsigned int t = 0; t < 6; t++)
        EXPECT_STREQ(cbmdos_filetype_name(t), names[t]);
    EXPECT_EQ(cbmdos_filetype_name(6), nullptr);

    EXPECT_EQ(cbmdos_has_wildcards((const BYTE *)"AB*", 3), 1);
    EXPECT_EQ(cbmdos_has_wildcards((const BYTE *)"A?C", 3), 1);
    EXPECT_EQ(cbmdos_has_wildcards((const BYTE *)"ABC*", 3), 0); /* beyond the length */
}

TEST(CbmdosTest, PatternsMatchSlotNames)
{
    struct {
        const char *pattern;
        const char *name;
        int match;
    } cases[] = {
        {"AB", "AB", 1},    {"AB", "ABC", 0},   {"AB", "A", 0},     {"AB*", "ABC", 1},
        {"AB*", "AB", 1},   {"AB*", "AC", 0},   {"A?C", "ABC", 1},  {"A?C", "ABCD", 0},
        {"*", "ANYTHING", 1}, {"????", "ABCD", 1},
    };
    for (auto &c : cases) {
        BYTE *pattern = cbmdos_dir_slot_name((const BYTE *)c.pattern, (unsigned int)strlen(c.pattern));
        BYTE *name = cbmdos_dir_slot_name((const BYTE *)c.name, (unsigned int)strlen(c.name));
        // Padding makes the length count: the slots of "AB" and "ABC" differ at the third byte,
        // 0xA0 against 'C', while "AB*" accepts both.
        EXPECT_EQ(cbmdos_match_pattern(pattern, name), c.match) << c.pattern << " / " << c.name;
        lib_free(pattern);
        lib_free(name);
    }

    // Nineteen characters are cut to sixteen, ending at P. Comparing with an explicit length
    // avoids relying on a terminator.
    BYTE *slot = cbmdos_dir_slot_name((const BYTE *)"ABCDEFGHIJKLMNOPQRS", 19);
    EXPECT_EQ(std::string((char *)slot, 16), "ABCDEFGHIJKLMNOP");
    lib_free(slot);
    slot = cbmdos_dir_slot_name((const BYTE *)"AB", 2);
    EXPECT_EQ(std::string((char *)slot, 16), std::string("AB") + std::string(14, '\xA0'));
    lib_free(slot);
}

} // namespace
