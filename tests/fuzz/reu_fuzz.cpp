/* reu_fuzz.cpp - libFuzzer target for the RAM expansion unit's readers of
 * outside data: any bytes as the unit's image file, read when the unit is
 * switched on (a 128 KB unit), and the same bytes as a snapshot file whose
 * "REU1764" module the unit reads with the unit off and on. The unit must
 * refuse or take them without reading or writing outside its RAM, and a
 * refused module must not leave a half-read state behind. Seeds:
 * reu_seeds writes images and modules with the unit's own writers. */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "framework/resources.h"
#include "framework/snapshot.h"
#include "peripherals/reu.h"

namespace
{

/* The settings the unit needs, registered once. */
bool reu_fuzz_start(void)
{
    return resources_init("C64") == 0 && reu_resources_init() == 0
           && resources_set_defaults() == 0;
}

/* One scratch file per process holding the input. */
const char *reu_fuzz_file(const uint8_t *data, size_t size)
{
    static std::string path;
    if (path.empty()) {
        char tmpl[] = "/tmp/zemu-reu-fuzz-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0)
            abort();
        close(fd);
        path = tmpl;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
    return path.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = reu_fuzz_start();
    if (!ready)
        abort();
    const char *file = reu_fuzz_file(data, size);

    /* The image: loaded when its size is the unit's, else left alone. */
    resources_set_value("REUsize", 128);
    resources_set_value("REUfilename", file);
    resources_set_value("REU", 1);
    resources_set_value("REU", 0);
    resources_set_value("REUfilename", "");

    /* The module, as the memory snapshot reads it: with the unit off and
       with it on. */
    for (int on = 0; on < 2; on++) {
        resources_set_value("REUsize", 128);
        resources_set_value("REU", on);
        BYTE major = 0, minor = 0;
        snapshot_t *s = snapshot_open(file, &major, &minor, "C64");
        if (s != nullptr) {
            reu_enabled_flag = reu_snapshot_read(s) == 0 ? 1 : 0;
            snapshot_close(s);
        }
        resources_set_value("REU", 0);
    }
    return 0;
}
