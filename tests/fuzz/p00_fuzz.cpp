/* p00_fuzz.cpp - any bytes as a P00 file in the directory of a
 * host-directory drive: the header is checked and its name read, the file
 * is found by pattern, opened by CBM name and by host name, listed with
 * "$", loaded, renamed by its header's name and scratched; the input's
 * first bytes are also a CBM name made into a host name. Seeds: P00 files
 * of every type written by the drive's own file layer. */
#include "fuzzsupport.h"

#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/resources.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fsdevice.h"
#include "storage/p00.h"
#include "storage/vdrive.h"

#define P00_FUZZ_MAX_READ (1 << 20) /* bytes read from one channel */

static std::string p00_fuzz_dir; /* the drive's directory */

/* Empties the drive's directory. */
static void p00_fuzz_clean(void)
{
    DIR *d = opendir(p00_fuzz_dir.c_str());
    if (d == nullptr)
        return;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            unlink((p00_fuzz_dir + "/" + e->d_name).c_str());
    closedir(d);
}

/* ------------------------------------------------------------------------
 * Seeds */

static int write_seeds(const std::string &dir)
{
    static const struct {
        const char *name;
        int type;
        size_t size;
    } files[] = {
        {"HELLO WORLD", CBMDOS_FT_PRG, 300}, {"DATA", CBMDOS_FT_SEQ, 40},
        {"USER FILE", CBMDOS_FT_USR, 1},     {"RECORDS", CBMDOS_FT_REL, 254},
        {"GONE", CBMDOS_FT_DEL, 0},          {"1234567890ABCDEF", CBMDOS_FT_PRG, 10},
    };
    int d = rawfile_dir_open(dir.c_str(), NULL);
    if (d < 0)
        return -1;
    int rc = 0;
    for (const auto &f : files) {
        fileio_info_t *info =
            fileio_open(f.name, d, FILEIO_FORMAT_P00, FILEIO_COMMAND_WRITE, f.type);
        if (info == NULL) {
            rc = -1;
            continue;
        }
        for (size_t i = 0; i < f.size; i++) {
            BYTE b = (BYTE)(i * 13 + f.size);
            fileio_write(info, &b, 1);
        }
        rc |= fileio_close(info);
    }
    rawfile_dir_close(d);
    return rc;
}

/* ------------------------------------------------------------------------
 * One input */

static void p00_fuzz_read_channel(vdrive_t *vdrive, unsigned int secondary)
{
    BYTE b;
    for (int i = 0; i < P00_FUZZ_MAX_READ && fsdevice_read(vdrive, &b, secondary) == 0; i++) {
    }
    fsdevice_close(vdrive, secondary);
}

static void p00_fuzz_command(vdrive_t *vdrive, const BYTE *cmd, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++)
        fsdevice_write(vdrive, cmd[i], 15);
    fsdevice_flush(vdrive, 15);
    p00_fuzz_read_channel(vdrive, 15);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_SETTINGS, write_seeds);
    static const uint8_t nothing = 0;
    std::string input = fuzz_input_file(&nothing, 0, ".p00");
    p00_fuzz_dir = input.substr(0, input.rfind('/')) + "/drive";
    mkdir(p00_fuzz_dir.c_str(), 0755);
    resources_set_value("FSDevice8Dir", p00_fuzz_dir.c_str());
    vdrive_init();
    fsdevice_attach(8, "FS Drive");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes((const char *)data, size);
    p00_fuzz_clean();
    if (fuzz_write(p00_fuzz_dir, "input.p00", bytes) < 0)
        return 0;

    if (size >= P00_HDR_LEN)
        p00_read_header(data, NULL);
    std::string name = bytes.substr(0, bytes.find('\0')).substr(0, 20);
    char *host = p00_make_filename(name.c_str(), (int)(size % 7) - 1);
    lib_free(host);

    int dir = rawfile_dir_open(p00_fuzz_dir.c_str(), NULL);
    if (dir >= 0) {
        lib_free(p00_find_file("*", dir));
        fileio_info_t *f = fileio_open("input.p00", dir, FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW,
                                       FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME,
                                       CBMDOS_FT_PRG);
        if (f != NULL) {
            BYTE buf[256];
            while (fileio_read(f, buf, sizeof buf) > 0) {
            }
            fileio_close(f);
        }
        rawfile_dir_close(dir);
    }

    /* The drive: list, load, rename the file by the name in its header,
       append to it, scratch it. */
    vdrive_t *vdrive = attach_get_vdrive(8);
    fsdevice_open(vdrive, (const BYTE *)"$", 1, 0);
    p00_fuzz_read_channel(vdrive, 0);
    fsdevice_open(vdrive, (const BYTE *)"*", 1, 0);
    p00_fuzz_read_channel(vdrive, 0);
    if (size >= P00_HDR_LEN) {
        BYTE header_name[P00_HDR_NAME_LEN];
        int length = p00_read_header(data, header_name);
        if (length > 0) {
            std::string cmd = "R:RENAMED=" + std::string((const char *)header_name, length);
            p00_fuzz_command(vdrive, (const BYTE *)cmd.data(), (unsigned int)cmd.size());
            static const char append[] = "RENAMED,S,A";
            if (fsdevice_open(vdrive, (const BYTE *)append, sizeof append - 1, 2) == 0)
                fsdevice_write(vdrive, 0x42, 2);
            fsdevice_close(vdrive, 2);
        }
    }
    p00_fuzz_command(vdrive, (const BYTE *)"S:*", 3);
    return 0;
}
