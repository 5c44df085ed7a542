/* vdrive_fixture.h - a virtual drive on an image file in a temporary
 * directory, driven the way the serial bus's channel layer drives it: an
 * OPEN hands the name to open and then flushes the channel, a command is
 * written byte by byte to channel 15 and flushed at the UNLISTEN, reads go
 * byte by byte until the end answer. */
#ifndef ZEMU_TESTS_STORAGE_VDRIVE_FIXTURE_H
#define ZEMU_TESTS_STORAGE_VDRIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/channel_fixture.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/vdrive.h"
#include "storage/vdrivebam.h"
#include "storage/vdrivecommand.h"
#include "storage/vdrivedir.h"
#include "support/tempdir.h"

/* A drive record, set up as unit 8, freed with the object. */
class TestDrive {
  public:
    TestDrive()
    {
        vdrive_init();
        vdrive_setup_unit(&drive_, 8);
    }
    ~TestDrive()
    {
        if (drive_.image != nullptr)
            vdrive_detach_image(drive_.image, 8, &drive_);
        vdrive_free_channel_buffers(&drive_);
    }
    TestDrive(const TestDrive &) = delete;
    TestDrive &operator=(const TestDrive &) = delete;

    vdrive_t *get() { return &drive_; }
    vdrive_t *operator->() { return &drive_; }

    /* OPEN: the name, then the flush that completes it. The bus answer. */
    int open(unsigned int secondary, const bytes_t &name)
    {
        int rc = vdrive_iec_open(&drive_, name.data(), (unsigned int)name.size(), secondary);
        vdrive_iec_flush(&drive_, secondary);
        return rc;
    }
    int open(unsigned int secondary, const std::string &name) { return open(secondary, pet(name)); }
    int close(unsigned int secondary) { return vdrive_iec_close(&drive_, secondary); }

    /* Every byte up to the end answer (channel_read_all). */
    bytes_t read_all(unsigned int secondary, int *last = nullptr)
    {
        return channel_read_all(
            [this](BYTE *b, unsigned int s) { return vdrive_iec_read(&drive_, b, s); }, secondary,
            last);
    }

    /* Bytes written to a channel; the first answer that was not 0, or 0. */
    int write(unsigned int secondary, const bytes_t &data)
    {
        for (BYTE b : data) {
            int rc = vdrive_iec_write(&drive_, b, secondary);
            if (rc != 0)
                return rc;
        }
        return 0;
    }

    /* A command on channel 15 as PRINT# sends it, then the flush. */
    void command(const bytes_t &text)
    {
        write(15, text);
        vdrive_iec_flush(&drive_, 15);
    }
    void command(const std::string &text) { command(pet(text)); }

    /* The status message, read to its end. */
    std::string status()
    {
        bytes_t b = read_all(15);
        return std::string(b.begin(), b.end());
    }

    /* Saves a file on secondary 1 (or another); the close answer. */
    int save(const std::string &name, const bytes_t &data, unsigned int secondary = 1)
    {
        int rc = open(secondary, name);
        if (rc != 0)
            return rc;
        rc = write(secondary, data);
        int closed = close(secondary);
        return rc != 0 ? rc : closed;
    }

    /* Loads a file on secondary 0; an open that fails gives no bytes. */
    bytes_t load(const std::string &name, int *rc = nullptr)
    {
        int open_rc = open(0, name);
        if (rc != nullptr)
            *rc = open_rc;
        if (open_rc != 0)
            return {};
        bytes_t data = read_all(0);
        close(0);
        return data;
    }

  private:
    vdrive_t drive_ = {};
};

/* A new image file of a type made by the image layer, formatted "N:" with
   a name unless asked otherwise, opened and attached to a drive. */
class DriveOnImage {
  public:
    explicit DriveOnImage(int type = DISKIMAGE_TYPE_D64, const char *format = "TEST,AB",
                          const char *file = "disk.img")
        : path_(dir_.file(file))
    {
        diskimage_init();
        EXPECT_EQ(diskimage_create(path_.c_str(), type), 0);
        attach();
        if (format != nullptr) {
            drive_.status();
            drive_.command(std::string("N:") + format);
            EXPECT_EQ(drive_.status(), "00, OK,00,00\r");
        }
    }
    ~DriveOnImage() { detach(); }

    void attach(int read_only = 0)
    {
        image_.reset(new TestImage(path_, read_only));
        ASSERT_EQ(image_->open(), 0);
        ASSERT_EQ(vdrive_attach_image(image_->get(), 8, drive_.get()), 0);
    }
    void detach()
    {
        if (image_ && drive_->image != nullptr)
            vdrive_detach_image(image_->get(), 8, drive_.get());
        image_.reset();
    }
    /* Attached again, so that what the drive reads comes from the file. */
    void reattach(int read_only = 0)
    {
        detach();
        attach(read_only);
    }

    BYTE *sector(unsigned int track, unsigned int sector)
    {
        EXPECT_EQ(diskimage_read_sector(image_->get(), buf_, track, sector), 0);
        return buf_;
    }
    void put_sector(unsigned int track, unsigned int sector, const BYTE *data)
    {
        EXPECT_EQ(diskimage_write_sector(image_->get(), data, track, sector), 0);
    }

    TestDrive &drive() { return drive_; }
    TestDrive *operator->() { return &drive_; }
    diskimage_t *image() { return image_->get(); }
    const std::string &path() const { return path_; }
    TestTempDir &dir() { return dir_; }

  private:
    TestTempDir dir_;
    std::string path_;
    TestDrive drive_;
    std::unique_ptr<TestImage> image_;
    BYTE buf_[256] = {};
};

/* The "$" listing as the drive's own channel 0 gives it; empty when the
   drive cannot open it. */
inline bytes_t vdrive_listing(vdrive_t *vdrive)
{
    const BYTE dollar[] = {'$'};
    if (vdrive_iec_open(vdrive, dollar, 1, 0) != 0)
        return {};
    bytes_t out = channel_read_all(
        [vdrive](BYTE *b, unsigned int s) { return vdrive_iec_read(vdrive, b, s); }, 0);
    vdrive_iec_close(vdrive, 0);
    return out;
}

#endif
