/* zfile_fuzz.cpp - the decompression layer's parsers of outside text and
 * bytes: the archive listings of unzip and lha (header word, name column,
 * member), zipcode sector records and the lynx header check. Seeds: a
 * listing unzip prints of an archive zip makes (when both are installed),
 * an lha-style listing, and zipcode and lynx data from a small generator. */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

#include "framework/zfile.h"
#include "host/host.h"

/* Runs a tool with an argument vector, standard output into `out`. */
static int run_tool(std::vector<std::string> args, const std::string &out)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return host_spawn(argv[0], argv.data(), out.c_str(), "/dev/null");
}

static int write_seeds(const std::string &dir)
{
    int rc = 0;
    /* unzip's own listing of a zip with a disk image and a zipcode set. */
    std::string work = dir + "/.work";
    mkdir(work.c_str(), 0755);
    rc |= fuzz_write(work, "GAME.D64", std::string(174848, '\x01'));
    rc |= fuzz_write(work, "1!DISK", "part one");
    rc |= fuzz_write(work, "README.TXT", "read me");
    /* -j: the members' names without the folder. */
    if (run_tool({"zip", "-q", "-j", work + "/a.zip", work + "/README.TXT", work + "/GAME.D64",
                  work + "/1!DISK"},
                 "/dev/null")
        == 0)
        run_tool({"unzip", "-l", work + "/a.zip"}, dir + "/unzip.lst");
    std::string cleanup = "rm -rf '" + work + "'";
    if (system(cleanup.c_str()) != 0)
        rc = 1;

    rc |= fuzz_write(dir, "lha.lst",
                     " PERMISSION  UID  GID      SIZE  RATIO     STAMP           NAME\n"
                     "---------- ----------- ------- ------ ------------ --------------------\n"
                     "[generic]                174848 100.0% Jan  1  2024 GAME.D64\n"
                     "---------- ----------- ------- ------ ------------ --------------------\n");

    /* Zipcode records of track 1: plain, filled, run-length coded. */
    std::string zip = std::string("\x01\x00", 2) + std::string(256, '\x42');
    zip += std::string("\x41\x01\x55", 3);
    zip += std::string("\x81\x02\x06\xfe\x11\xfe\x80\x22\x33\x44", 10);
    rc |= fuzz_write(dir, "zipcode.bin", zip);

    /* A lynx archive's start: BASIC stub, then the header line. */
    rc |= fuzz_write(dir, "lynx.bin",
                     std::string("\x01\x08\x5b\x08\x0a\x00\x97\x35\x33\x00\x00\x00\x0d", 13)
                         + " 1  *LYNX XII\rGAME\r   4\rP\r");
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (f == nullptr)
        return 0; /* an empty input: nothing to parse */
    for (const char *word : {"Name", "NAME"}) {
        rewind(f);
        free(zfile_listing_member(f, word));
    }

    /* Sector records of the track the first byte names, as the zipcode
       check reads up to 20 of them. */
    rewind(f);
    int track = size > 0 ? data[0] & 0x3f : 1;
    BYTE sector_data[256];
    for (int i = 0; i < 21; i++) {
        int sector = 0;
        if (zfile_read_zipcode_sector(f, track, &sector, sector_data) != 0)
            break;
    }

    rewind(f);
    zfile_lynx_header(f);
    fclose(f);
    return 0;
}
