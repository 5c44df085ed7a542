/* module_fixture.h - a drive's snapshot module as file bytes: written into
 * a snapshot of its own by the module's writer, and read back by its
 * reader from bytes a test may have changed. */
#ifndef ZEMU_TESTS_DRIVE_MODULE_FIXTURE_H
#define ZEMU_TESTS_DRIVE_MODULE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "drive/drive.h"
#include "framework/snapshot.h"
#include "storage/diskimage_fixture.h"
#include "support/tempdir.h"

class DriveModuleFile
{
  public:
    typedef int (*module_func_t)(drive_context_t *drv, snapshot_t *s);

    /* The snapshot file holding what `write` put in it. */
    bytes_t write(drive_context_t *drv, module_func_t write)
    {
        std::string name = dir_.file("write.zsf");
        snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(write(drv, s), 0);
        EXPECT_EQ(snapshot_close(s), 0);
        return slurp(name);
    }

    /* The answer of `read` on a snapshot file of these bytes. */
    int read(drive_context_t *drv, module_func_t read, const bytes_t &bytes)
    {
        std::string name = dir_.file("read.zsf");
        spit(name, bytes);
        BYTE major, minor;
        snapshot_t *s = snapshot_open(name.c_str(), &major, &minor, "C64");
        EXPECT_NE(s, nullptr);
        int rc = read(drv, s);
        snapshot_close(s);
        return rc;
    }

  private:
    TestTempDir dir_;
};

#endif
