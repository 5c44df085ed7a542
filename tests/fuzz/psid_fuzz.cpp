/* psid_fuzz.cpp - PSID/RSID music files: the header, the load address, the
 * tune data and the free-page search, then the driver installed and the
 * tune started with what was read, as SID-player mode does at start-up and
 * at every reset. Seeds: a small generator of version 1 and 2 files. */
#include "fuzzsupport.h"

#include <vector>

#include "machine/psid.h"

/* A PSID/RSID file: header fields big-endian, the data after it. */
static std::string psid_file(const char *magic, int version, int load, int init, int play,
                             int songs, int start, uint32_t speed, int flags, int start_page,
                             int pages, const std::string &data)
{
    std::string f(magic, 4);
    auto be16 = [&f](int v) {
        f.push_back((char)(v >> 8));
        f.push_back((char)v);
    };
    be16(version);
    be16(version == 1 ? 0x76 : 0x7c);
    be16(load);
    be16(init);
    be16(play);
    be16(songs);
    be16(start);
    be16((int)(speed >> 16));
    be16((int)(speed & 0xffff));
    for (const char *text : {"Seed tune", "zemu", "generated"}) {
        std::string t(text);
        t.resize(32, '\0');
        f += t;
    }
    if (version == 2) {
        be16(flags);
        f.push_back((char)start_page);
        f.push_back((char)pages);
        be16(0);
    }
    return f + data;
}

static int write_seeds(const std::string &dir)
{
    /* init: LDA #0, STA $D418, RTS; play: INC $D020, RTS. */
    const std::string code("\xa9\x00\x8d\x18\xd4\x60\xee\x20\xd0\x60", 10);
    const std::string embedded = std::string("\x00\x10", 2) + code;
    int rc = 0;
    rc |= fuzz_write(dir, "v1.sid", psid_file("PSID", 1, 0, 0x1000, 0x1006, 1, 1, 0, 0, 0, 0, embedded));
    rc |= fuzz_write(dir, "v2_pal_6581.sid",
                     psid_file("PSID", 2, 0x1000, 0x1000, 0x1006, 3, 2, 0x2, 0x14, 0, 0, code));
    rc |= fuzz_write(dir, "v2_ntsc_8580_pages.sid",
                     psid_file("PSID", 2, 0xc000, 0, 0xc006, 40, 33, 0x80000001u, 0x28, 0x04, 0x10,
                               code));
    rc |= fuzz_write(dir, "rsid.sid", psid_file("RSID", 2, 0, 0, 0, 1, 1, 0, 0x02, 0, 0, embedded));
    rc |= fuzz_write(dir, "bigdata.sid",
                     psid_file("PSID", 2, 0x0800, 0x0800, 0x0806, 1, 1, 0, 0, 0, 0,
                               code + std::string(0x9000, '\xea')));
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (psid_load_file(fuzz_input_file(data, size, ".sid")) == 0) {
        psid_init_driver();
        psid_init_tune();
    }
    return 0;
}
