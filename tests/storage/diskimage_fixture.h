/* diskimage_fixture.h - helpers of the disk-image tests: byte files, images
 * opened through the layer, Debian's disk tools run without a shell, and
 * what cbmconvert unpacks from an image. */
#ifndef ZEMU_TESTS_STORAGE_DISKIMAGE_FIXTURE_H
#define ZEMU_TESTS_STORAGE_DISKIMAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "host/host.h"
#include "storage/diskimage.h"
#include "support/hosttools.h"

typedef std::vector<BYTE> bytes_t;

/* A BASIC program for the load tests on the booted machine:
   10 PRINT "HELLO FROM UNIT 8", with its load address $0801. */
const bytes_t HELLO_PRG = {0x01, 0x08, 0x1B, 0x08, 0x0A, 0x00, 0x99, 0x20, '"', 'H', 'E',
                           'L',  'L',  'O',  ' ',  'F',  'R',  'O',  'M',  ' ', 'U', 'N',
                           'I',  'T',  ' ',  '8',  '"',  0x00, 0x00, 0x00};
const char *const HELLO_OUTPUT = "HELLO FROM UNIT 8";

inline bytes_t slurp(const std::string &name)
{
    bytes_t data;
    FILE *f = fopen(name.c_str(), "rb");
    if (f == nullptr)
        return data;
    BYTE buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

inline void spit(const std::string &name, const bytes_t &data)
{
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    fclose(f);
}

/* `blocks` blocks of 256 bytes, each block recognisable by its number. */
inline bytes_t block_pattern(int blocks, int seed = 0)
{
    bytes_t d((size_t)blocks * 256);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = (BYTE)((i >> 8) * 13 + (i >> 16) * 7 + (i & 255) * 3 + seed);
    return d;
}

/* A deterministic stream of pseudo-random bytes. */
inline bytes_t noise(size_t size, unsigned int seed)
{
    bytes_t d(size);
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1103515245u + 12345u;
        d[i] = (BYTE)(seed >> 16);
    }
    return d;
}

/* An image record with a file media record named `path`, opened when
   asked; closed and freed with the object. */
class TestImage {
  public:
    explicit TestImage(const std::string &path, int read_only = 0, gcr_t *gcr = nullptr)
    {
        diskimage_init();
        image_.read_only = read_only;
        image_.device = DISKIMAGE_DEVICE_FS;
        image_.gcr = gcr;
        diskimage_media_create(&image_);
        diskimage_set_name(&image_, lib_strdup(path.c_str()));
    }
    ~TestImage()
    {
        if (image_.media != nullptr && image_.media->fd != nullptr)
            diskimage_close(&image_);
        diskimage_media_destroy(&image_);
    }
    TestImage(const TestImage &) = delete;
    TestImage &operator=(const TestImage &) = delete;

    int open() { return diskimage_open(&image_); }
    int close() { return diskimage_close(&image_); }
    diskimage_t *operator->() { return &image_; }
    diskimage_t *get() { return &image_; }

  private:
    diskimage_t image_ = {};
};

/* Runs a tool with an argument vector (no shell), its output into `out`
   when given (else into /dev/null). The exit status. */
inline int run_tool(std::vector<std::string> args, const char *out = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return host_spawn(argv[0], argv.data(), out != nullptr ? out : "/dev/null", "/dev/null");
}

/* What cbmconvert unpacks from an image, by file name. */
inline std::map<std::string, bytes_t> cbmconvert_unpack(const std::string &dir, const std::string &image)
{
    std::string out = dir + "/unpacked";
    std::map<std::string, bytes_t> files;
    mkdir(out.c_str(), 0700);
    if (run_tool_in(out, {"cbmconvert", "-N", "-d", image}) != 0) {
        ADD_FAILURE() << "cbmconvert failed on " << image;
        return files;
    }
    for (const std::string &name : list_dir(out)) {
        files[name] = slurp(out + "/" + name);
        remove((out + "/" + name).c_str());
    }
    return files;
}

#endif
