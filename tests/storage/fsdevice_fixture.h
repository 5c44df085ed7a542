/* fsdevice_fixture.h - host-directory drives on units 8 to 11, each
 * serving its own temporary directory, driven the way the serial bus's
 * channel layer drives a unit: an OPEN hands the name to open and then
 * flushes the channel, a command is written byte by byte to channel 15
 * and flushed at the UNLISTEN, reads go byte by byte until the end
 * answer. */
#ifndef ZEMU_TESTS_STORAGE_FSDEVICE_FIXTURE_H
#define ZEMU_TESTS_STORAGE_FSDEVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "storage/attach.h"
#include "storage/channel_fixture.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"
#include "support/tempdir.h"

inline std::string text(const bytes_t &b)
{
    return std::string(b.begin(), b.end());
}

class FsDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dirs_[0].ok() && dirs_[1].ok() && dirs_[2].ok() && dirs_[3].ok());
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(fsdevice_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        vdrive_init();
        for (unsigned int unit = 8; unit < 12; unit++) {
            fsdevice_set_directory(dir(unit).path().c_str(), unit);
            ASSERT_EQ(fsdevice_attach(unit, "FS Drive"), 0);
        }
    }
    void TearDown() override
    {
        /* Closing channel 15 leaves every unit's status at OK for the next
           test; the shutdown closes what a test left open. */
        for (unsigned int unit = 8; unit < 12; unit++)
            fsdevice_close(drive(unit), 15);
        fsdevice_shutdown();
        resources_shutdown();
    }

    const TestTempDir &dir(unsigned int unit = 8) const { return dirs_[unit - 8]; }
    static vdrive_t *drive(unsigned int unit) { return attach_get_vdrive(unit); }

    /* OPEN: the name, then the flush that completes it. The bus answer. */
    static int open(unsigned int unit, unsigned int secondary, const bytes_t &name)
    {
        int rc = fsdevice_open(drive(unit), name.data(), (unsigned int)name.size(), secondary);
        fsdevice_flush(drive(unit), secondary);
        return rc;
    }
    static int open(unsigned int unit, unsigned int secondary, const std::string &name)
    {
        return open(unit, secondary, pet(name));
    }
    static int close(unsigned int unit, unsigned int secondary)
    {
        return fsdevice_close(drive(unit), secondary);
    }

    /* Every byte up to the end answer (channel_read_all). */
    static bytes_t read_all(unsigned int unit, unsigned int secondary, int *last = nullptr)
    {
        return channel_read_all(
            [unit](BYTE *b, unsigned int s) { return fsdevice_read(drive(unit), b, s); },
            secondary, last);
    }

    /* The status message, read to its end. */
    static std::string status(unsigned int unit = 8) { return text(read_all(unit, 15)); }

    /* A command to channel 15 and the status message it leaves. */
    static std::string command(unsigned int unit, const bytes_t &cmd)
    {
        for (BYTE b : cmd)
            fsdevice_write(drive(unit), b, 15);
        fsdevice_flush(drive(unit), 15);
        return status(unit);
    }
    static std::string command(const std::string &cmd) { return command(8, pet(cmd)); }

    /* A whole file written through a channel: the answer of the open, then
       of the close (-1 when a byte was refused). */
    static int save(unsigned int unit, const std::string &name, const std::string &data,
                    unsigned int secondary = 1)
    {
        int rc = open(unit, secondary, name);
        if (rc != 0)
            return rc;
        for (char c : data)
            if (fsdevice_write(drive(unit), (BYTE)c, secondary) != 0)
                rc = -1;
        int closed = close(unit, secondary);
        return rc != 0 ? rc : closed;
    }

    /* A whole file read through a channel; `rc` gets the open's answer. */
    static std::string load(unsigned int unit, const std::string &name, int *rc = nullptr,
                            unsigned int secondary = 0)
    {
        int opened = open(unit, secondary, name);
        if (rc != nullptr)
            *rc = opened;
        if (opened != 0)
            return "";
        std::string data = text(read_all(unit, secondary));
        close(unit, secondary);
        return data;
    }

    /* The "$" listing's bytes. */
    static bytes_t listing(unsigned int unit = 8, const std::string &name = "$")
    {
        if (open(unit, 0, name) != 0)
            return {};
        bytes_t list = read_all(unit, 0);
        close(unit, 0);
        return list;
    }

  private:
    TestTempDir dirs_[4];
};

#endif
