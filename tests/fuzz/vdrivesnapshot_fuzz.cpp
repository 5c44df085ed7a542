/* Fuzz target: any file as a snapshot holding the virtual drive's modules
 * "VDRIVEIMAGE8" to "VDRIVEIMAGE11"; they are read from units 8 and 10 on,
 * as the drive snapshot reads them. Seeds: snapshots the drive's own writer
 * made with images on some units, and one with a newer module
 * (vdrive_seeds.cpp). */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "framework/log.h"
#include "framework/snapshot.h"
#include "storage/vdrive.h"
#include "storage/vdrivesnapshot.h"

static std::string vdrivesnapshot_fuzz_path;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (vdrivesnapshot_fuzz_path.empty()) {
        char dir[] = "/tmp/zemu-fuzz-vdrivesnapshot-XXXXXX";
        if (mkdtemp(dir) == NULL)
            abort();
        vdrivesnapshot_fuzz_path = std::string(dir) + "/snapshot.zsn";
        log_init_with_file(fopen("/dev/null", "w"));
        vdrive_init();
    }

    FILE *f = fopen(vdrivesnapshot_fuzz_path.c_str(), "wb");
    if (f == NULL)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    for (unsigned int first_unit : {8u, 10u}) {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(vdrivesnapshot_fuzz_path.c_str(), &major, &minor, "C64");
        if (s == NULL)
            break;
        vdrive_snapshot_read_module(s, first_unit);
        snapshot_close(s);
    }
    unlink(vdrivesnapshot_fuzz_path.c_str());
    return 0;
}
