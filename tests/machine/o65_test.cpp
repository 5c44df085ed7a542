/* o65_test.cpp - the o65 relocator on small objects built here (WORD, HIGH
 * and LOW entries, segment rules, the 255-offset continuation, header
 * options, undefined references, globals, refused modes and truncated
 * objects) and on objects assembled by xa, compared with the same source
 * assembled at the target base. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "machine/o65.h"
#include "support/tempdir.h"

extern char **environ;

namespace {

typedef std::vector<BYTE> bytes_t;

/* Builds an object: header, options, text, data, undefined names, the two
   relocation tables and the globals, each given as raw bytes. */
struct O65Builder {
    WORD mode = 0;
    WORD text_base = 0x1000;
    WORD data_base = 0x2000;
    bytes_t options = {0};
    bytes_t text;
    bytes_t data;
    bytes_t undefined = {0, 0};
    bytes_t text_reloc = {0};
    bytes_t data_reloc = {0};
    bytes_t globals = {0, 0};

    bytes_t build() const
    {
        bytes_t o = {0x01, 0x00, 'o', '6', '5', 0x00};
        auto word = [&o](unsigned v) {
            o.push_back((BYTE)(v & 0xFF));
            o.push_back((BYTE)(v >> 8));
        };
        word(mode);
        word(text_base);
        word((unsigned)text.size());
        word(data_base);
        word((unsigned)data.size());
        word(0x4000); /* bss base */
        word(0);
        word(0x0002); /* zero-page base */
        word(0);
        word(0); /* stack */
        for (const bytes_t *part : {&options, &text, &data, &undefined, &text_reloc, &data_reloc,
                                    &globals})
            o.insert(o.end(), part->begin(), part->end());
        return o;
    }
};

/* Relocates a copy of obj; returns the result, the text and the buffer. */
struct Relocated {
    int result;
    bytes_t buffer;
    bytes_t text;
    int text_offset;
};

Relocated relocate(const bytes_t &obj, int new_base)
{
    Relocated r;
    r.buffer = obj;
    BYTE *p = r.buffer.data();
    int len = (int)r.buffer.size();
    r.result = o65_relocate(&p, &len, new_base);
    r.text_offset = (int)(p - r.buffer.data());
    if (r.result == 1)
        r.text.assign(p, p + len);
    return r;
}

/* ------------------------------------------------------------------------ */
/* Relocation entries */

TEST(O65Relocate, WordEntryMovesTextReferencesOnly)
{
    O65Builder b;
    b.text = {0x4C, 0x03, 0x10, 0xAD, 0x03, 0x10, 0x60};
    /* position 1: WORD text; position 4: WORD data */
    b.text_reloc = {2, 0x82, 3, 0x83, 0};
    Relocated r = relocate(b.build(), 0x3000);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text, (bytes_t{0x4C, 0x03, 0x30, 0xAD, 0x03, 0x10, 0x60}));
    /* The header carries the new text base; the pointer is the text. */
    EXPECT_EQ(r.buffer[8], 0x00);
    EXPECT_EQ(r.buffer[9], 0x30);
    EXPECT_EQ(r.text_offset, O65_HEADER_SIZE + 1);
}

TEST(O65Relocate, HighEntryUpdatesSegmentAndTableLowByte)
{
    O65Builder b;
    b.text_base = 0x10F0;
    /* LDX #>($10F0+$20); the low byte $10 of $1110 sits in the table */
    b.text = {0xA2, 0x11, 0xA9, 0x10};
    b.text_reloc = {2, 0x42, 0x10, 2, 0x22, 0};
    bytes_t obj = b.build();
    size_t table_low = obj.size() - 2 /* globals */ - 1 /* data reloc */ - 6 /* table */ + 2;
    ASSERT_EQ(obj[table_low], 0x10);

    /* +$0020: $1110 -> $1130, no carry; +$FF20 wraps to $1030 */
    Relocated r = relocate(obj, 0x1110);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text, (bytes_t{0xA2, 0x11, 0xA9, 0x30}));
    EXPECT_EQ(r.buffer[table_low], 0x30);

    /* A displacement whose low byte carries into the high byte. */
    r = relocate(obj, 0x10F0 + 0x00F8);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text[1], 0x12); /* $1110 + $F8 = $1208 */
    EXPECT_EQ(r.text[3], 0x08); /* LOW: $10 + $F8 = $08 (low 8 bits) */
    EXPECT_EQ(r.buffer[table_low], 0x08);
}

TEST(O65Relocate, OffsetOf255Continues)
{
    O65Builder b;
    b.text = bytes_t(300, 0xEA);
    /* 255 then 10: -1 + 254 + 10 = position 263 */
    b.text[263] = 0x05;
    b.text[264] = 0x10;
    b.text_reloc = {255, 10, 0x82, 0};
    Relocated r = relocate(b.build(), 0x2000);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text[263], 0x05);
    EXPECT_EQ(r.text[264], 0x20);
    EXPECT_EQ(r.text[262], 0xEA);
    EXPECT_EQ(r.text[265], 0xEA);

    O65Builder c;
    c.text = bytes_t(600, 0xEA);
    c.text[509] = 0x10; /* LOW entry at -1 + 254 + 254 + 2 = 509 */
    c.text_reloc = {255, 255, 2, 0x22, 0};
    r = relocate(c.build(), 0x1080);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text[509], 0x90);
}

TEST(O65Relocate, SegmentRules)
{
    /* The data segment's own table is applied to the data segment, but
       only text references move; other kinds change nothing. */
    O65Builder b;
    b.text = {0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x34, 0x12};
    b.text_reloc = {1, 0x84 /* bss */, 2, 0x85 /* zero page */, 2, 0x81 /* unknown segment */,
                    2, 0x62 /* unknown kind */, 0};
    b.data = {0x02, 0x10, 0x05, 0x20};
    b.data_reloc = {1, 0x82, 2, 0x83, 0};
    Relocated r = relocate(b.build(), 0x5000);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text, b.text);
    const BYTE *data = r.buffer.data() + r.text_offset + b.text.size();
    EXPECT_EQ(data[0], 0x02);
    EXPECT_EQ(data[1], 0x50);
    EXPECT_EQ(data[2], 0x05);
    EXPECT_EQ(data[3], 0x20);
}

TEST(O65Relocate, SkipsOptionsUndefinedAndRelocatesGlobals)
{
    O65Builder b;
    /* a file-name option and an author option */
    b.options = {6, 0, 'd', 'r', 'v', 0, 5, 3, 'm', 'e', 0, 0};
    b.text = {0x20, 0x00, 0x00, 0x4C, 0x01, 0x10};
    /* two undefined names; a WORD entry on the first (segment 0 with its
       index) must move nothing and skip the index bytes */
    b.undefined = {2, 0, 'f', 'o', 'o', 0, 'b', 0};
    b.text_reloc = {2, 0x80, 0x00, 0x00, 3, 0x82, 0};
    /* globals: "go" in text at $1003, "tbl" in data at $2000 */
    b.globals = {2, 0, 'g', 'o', 0, 2, 0x03, 0x10, 't', 'b', 'l', 0, 3, 0x00, 0x20};
    Relocated r = relocate(b.build(), 0x0800);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.text_offset, O65_HEADER_SIZE + (int)b.options.size());
    EXPECT_EQ(r.text, (bytes_t{0x20, 0x00, 0x00, 0x4C, 0x01, 0x08}));
    const BYTE *g = r.buffer.data() + r.buffer.size() - b.globals.size();
    EXPECT_EQ(g[6], 0x03);
    EXPECT_EQ(g[7], 0x08);
    EXPECT_EQ(g[13], 0x00);
    EXPECT_EQ(g[14], 0x20);
}

/* ------------------------------------------------------------------------ */
/* Refusals */

TEST(O65Relocate, RefusesWrongMarkerAndModes)
{
    O65Builder good;
    good.text = {0x4C, 0x00, 0x10};
    good.text_reloc = {2, 0x82, 0};

    struct Case {
        const char *what;
        size_t at;
        BYTE value;
    } cases[] = {
        {"page-wise relocation", 7, 0x40},
        {"32-bit sizes", 7, 0x20},
        {"first marker byte", 0, 0x02},
        {"marker text", 3, '7'},
    };
    for (const Case &c : cases) {
        bytes_t obj = good.build();
        obj[c.at] = c.value;
        Relocated r = relocate(obj, 0x3000);
        EXPECT_EQ(r.result, 0) << c.what;
        EXPECT_EQ(r.buffer, obj) << c.what;
        EXPECT_EQ(r.text_offset, 0) << c.what;
    }
    /* Other mode bits are ignored (6502 code, CPU bits, alignment). */
    bytes_t obj = good.build();
    obj[6] = 0x03;
    obj[7] = 0x90;
    EXPECT_EQ(relocate(obj, 0x3000).result, 1);
}

TEST(O65Relocate, RefusesEveryTruncationUntouched)
{
    O65Builder b;
    b.options = {4, 1, 'x', 0, 0};
    b.text = {0x4C, 0x03, 0x10, 0xA9, 0x10, 0xA2, 0x10};
    b.data = {0x00, 0x10};
    b.undefined = {1, 0, 'u', 0};
    b.text_reloc = {2, 0x82, 3, 0x22, 2, 0x42, 0x03, 0};
    b.data_reloc = {1, 0x82, 0};
    b.globals = {1, 0, 's', 0, 2, 0x00, 0x10};
    bytes_t whole = b.build();
    ASSERT_EQ(relocate(whole, 0x2000).result, 1);

    for (size_t n = 0; n < whole.size(); n++) {
        bytes_t obj(whole.begin(), whole.begin() + n);
        /* Allocate exactly n bytes so that a read past the end is caught
           by the sanitizer build. */
        Relocated r = relocate(obj, 0x2000);
        EXPECT_EQ(r.result, 0) << "length " << n;
        EXPECT_EQ(r.buffer, obj) << "length " << n;
    }
}

TEST(O65Relocate, RefusesEntriesOutsideTheSegment)
{
    struct Case {
        const char *what;
        bytes_t table;
    } cases[] = {
        {"WORD on the last byte", {5, 0x82, 0}},
        {"LOW just past the end", {6, 0x22, 0}},
        {"HIGH just past the end", {6, 0x42, 0x00, 0}},
        {"continuation past the end", {255, 1, 0x22, 0}},
    };
    for (const Case &c : cases) {
        O65Builder b;
        b.text = {0x01, 0x02, 0x03, 0x00, 0x10};
        b.text_reloc = c.table;
        bytes_t obj = b.build();
        Relocated r = relocate(obj, 0x3000);
        EXPECT_EQ(r.result, 0) << c.what;
        EXPECT_EQ(r.buffer, obj) << c.what;
    }
    /* A table entry earlier in the object is not applied when a later one
       is bad: the relocator checks everything first. */
    O65Builder b;
    b.text = {0x00, 0x10, 0x00};
    b.text_reloc = {1, 0x82, 0};
    b.data = {0x00};
    b.data_reloc = {1, 0x82, 0}; /* WORD on a one-byte data segment */
    bytes_t obj = b.build();
    Relocated r = relocate(obj, 0x3000);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.buffer, obj);
}

TEST(O65Relocate, OptionListHelpers)
{
    const BYTE opts[] = {3, 0, 'a', 2, 1, 0};
    EXPECT_EQ(o65_skip_options(opts, sizeof opts), 6);
    EXPECT_EQ(o65_skip_options(opts, 5), -1);
    const BYTE undef[] = {2, 0, 'a', 'b', 0, 0, 0x55};
    EXPECT_EQ(o65_skip_undefined(undef, sizeof undef), 6);
    EXPECT_EQ(o65_skip_undefined(undef, 5), -1);
}

/* ------------------------------------------------------------------------ */
/* Objects from xa */

/* Runs xa with the arguments: 0 when it exits with 0, 1 when it fails,
   -1 when it cannot be started. */
int run_xa(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("xa"));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xa", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return -1; /* not found */
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

bytes_t read_file(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(O65Relocate, XaObjectMatchesAssemblyAtTheNewBase)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string src = dir.file("prog.s");
    {
        std::ofstream s(src);
        s << "start   jmp go\n"
             "table   .word start, go, table+1\n"
             "go      lda #<table\n"
             "        ldx #>table\n"
             "        ldy #>(far+$80)\n"
             "        lda table,x\n"
             "        sta $d020\n"
             "        jsr $ffd2\n"
             "        jmp start\n"
             "        .dsb 300, $ea\n"
             "far     jmp go\n"
             "        rts\n";
    }
    std::string at1000 = dir.file("at1000.o65");
    std::string at3480 = dir.file("at3480.o65");
    int rc = run_xa({"-R", "-c", "-bt", "4096", "-o", at1000, src});
    if (rc < 0)
        GTEST_SKIP() << "xa is not available";
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(run_xa({"-R", "-c", "-bt", "13440", "-o", at3480, src}), 0);

    bytes_t obj = read_file(at1000);
    bytes_t want = read_file(at3480);
    Relocated r = relocate(obj, 0x3480);
    ASSERT_EQ(r.result, 1);
    Relocated w = relocate(want, 0x3480); /* displacement 0: its text as is */
    ASSERT_EQ(w.result, 1);
    ASSERT_EQ(r.text.size(), w.text.size());
    EXPECT_EQ(r.text, w.text);
    /* The relocated jump at the start points at "go" = $3480 + 3 + 6. */
    EXPECT_EQ(r.text[1], 0x89);
    EXPECT_EQ(r.text[2], 0x34);
}

} // namespace
