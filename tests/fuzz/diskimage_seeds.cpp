/* Seed maker of the disk-image, GCR and file-name fuzz targets:
 *   diskimage_seeds diskimage DIR   new images of every type, made by the
 *                                   layer's own creation code, and a D64 and
 *                                   a G64 with a sector written through it
 *   diskimage_seeds gcr DIR         tracks of a new G64 of each speed zone
 *   diskimage_seeds cbmdos DIR      names of every form the parser knows
 * Exit status 0, or 1 when a seed could not be made. */
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "storage/diskimage.h"

static int seeds_write(const std::string &path, const void *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == NULL)
        return -1;
    int rc = fwrite(data, 1, size, f) == size ? 0 : -1;
    return fclose(f) == 0 ? rc : -1;
}

/* Opens an image written by the layer; with `sector` a sector of it is
   written through the layer too. */
static int seeds_touch(const std::string &path, int sector)
{
    diskimage_t image = {};
    diskimage_media_create(&image);
    diskimage_set_name(&image, lib_strdup(path.c_str()));
    int rc = diskimage_open(&image);
    if (rc == 0 && sector) {
        BYTE buf[256];
        for (int i = 0; i < 256; i++)
            buf[i] = (BYTE)(i * 7);
        rc = diskimage_write_sector(&image, buf, 18, 1);
    }
    if (image.media->fd != NULL && diskimage_close(&image) < 0)
        rc = -1;
    diskimage_media_destroy(&image);
    return rc;
}

static int seeds_diskimage(const std::string &dir)
{
    static const struct {
        const char *name;
        int type;
    } types[] = {
        {"new.d64", DISKIMAGE_TYPE_D64}, {"new.d67", DISKIMAGE_TYPE_D67},
        {"new.d71", DISKIMAGE_TYPE_D71}, {"new.d81", DISKIMAGE_TYPE_D81},
        {"new.d80", DISKIMAGE_TYPE_D80}, {"new.d82", DISKIMAGE_TYPE_D82},
        {"new.qdi", DISKIMAGE_TYPE_QDI}, {"new.g64", DISKIMAGE_TYPE_G64},
        {"written.d64", DISKIMAGE_TYPE_D64}, {"written.g64", DISKIMAGE_TYPE_G64},
    };
    for (const auto &t : types) {
        std::string path = dir + "/" + t.name;
        if (diskimage_create(path.c_str(), t.type) < 0
            || seeds_touch(path, strncmp(t.name, "written", 7) == 0) < 0)
            return -1;
    }
    return 0;
}

static int seeds_gcr(const std::string &dir)
{
    std::string g64 = dir + "/.new.g64";
    if (diskimage_create(g64.c_str(), DISKIMAGE_TYPE_G64) < 0)
        return -1;
    diskimage_t image = {};
    diskimage_media_create(&image);
    diskimage_set_name(&image, lib_strdup(g64.c_str()));
    int rc = diskimage_open(&image);
    for (unsigned int track : {1u, 18u, 25u, 31u}) {
        BYTE seed[1 + GCR_MAX_TRACK_BYTES];
        int length = 0;
        seed[0] = (BYTE)track;
        if (rc == 0)
            rc = diskimage_read_gcr_track(&image, track, seed + 1, &length);
        if (rc == 0)
            rc = seeds_write(dir + "/track" + std::to_string(track), seed, 1 + (size_t)length);
    }
    if (image.media->fd != NULL)
        diskimage_close(&image);
    diskimage_media_destroy(&image);
    remove(g64.c_str());
    return rc;
}

static int seeds_cbmdos(const std::string &dir)
{
    static const char *const names[] = {
        "\x02" "0:GAME,P,R", "\x02" "GAME", "\x00" "$", "\x00" "$0:AB*", "\x02" "DATA,L,\x7f",
        "\x01" "@0:FILE,S,W", "\x03" "FILE,U,A",
    };
    int i = 0;
    for (const char *n : names) {
        size_t len = 1 + strlen(n + 1);
        if (seeds_write(dir + "/name" + std::to_string(i++), n, len) < 0)
            return -1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s diskimage|gcr|cbmdos DIR\n", argv[0]);
        return 1;
    }
    log_init_with_file(fopen("/dev/null", "w"));
    diskimage_init();
    std::string kind = argv[1];
    int rc = kind == "diskimage" ? seeds_diskimage(argv[2])
             : kind == "gcr"     ? seeds_gcr(argv[2])
             : kind == "cbmdos"  ? seeds_cbmdos(argv[2])
                                 : -1;
    if (rc < 0) {
        fprintf(stderr, "%s: cannot make the %s seeds in %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
