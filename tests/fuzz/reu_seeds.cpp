/* reu_seeds.cpp - writes the seed files of the RAM expansion unit's fuzz
 * target into the folder named by its argument, with the unit's own
 * writers: a new 128 KB image as the unit creates it at switch-on, and
 * snapshot files holding the "REU1764" module of a 128 KB and a 256 KB
 * unit with registers set. Exit status 0, or 1 when a file cannot be
 * written. */
#include <cstdio>
#include <string>

#include "framework/resources.h"
#include "framework/snapshot.h"
#include "peripherals/reu.h"

namespace
{

/* Registers 2-10 of a transfer set up but not started. */
void reu_seeds_registers(void)
{
    const BYTE values[] = {0x00, 0x20, 0x34, 0x12, 0x01, 0x00, 0x01, 0xE0, 0xC0};
    for (unsigned int r = 0; r < sizeof values; r++)
        reu_register_store((WORD)(2 + r), values[r]);
    reu_register_store(1, 0x12); /* a command without its execute bit */
}

int reu_seeds_snapshot(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (reu_snapshot_write(s) != 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

/* A unit of `kb` KB switched on (its image made when `image` is given),
   its registers set and its module written. */
int reu_seeds_unit(int kb, const std::string &image, const std::string &snapshot)
{
    if (resources_set_value("REUsize", kb) != 0
        || resources_set_value("REUfilename", image.c_str()) != 0
        || resources_set_value("REU", 1) != 0)
        return -1;
    reu_seeds_registers();
    int rc = reu_seeds_snapshot(snapshot);
    if (resources_set_value("REU", 0) != 0 || resources_set_value("REUfilename", "") != 0)
        rc = -1;
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: reu_seeds <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (resources_init("C64") != 0 || reu_resources_init() != 0 || resources_set_defaults() != 0) {
        fprintf(stderr, "reu_seeds: cannot register the settings\n");
        return 1;
    }
    int rc = 0;
    if (reu_seeds_unit(128, dir + "/image128.bin", dir + "/reu128.zsn") != 0) {
        fprintf(stderr, "reu_seeds: cannot write %s/image128.bin or reu128.zsn\n", dir.c_str());
        rc = 1;
    }
    if (reu_seeds_unit(256, "", dir + "/reu256.zsn") != 0) {
        fprintf(stderr, "reu_seeds: cannot write %s/reu256.zsn\n", dir.c_str());
        rc = 1;
    }
    return rc;
}
