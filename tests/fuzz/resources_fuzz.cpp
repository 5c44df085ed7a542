/* resources_fuzz.cpp - the configuration file: sections, Name=Value lines
 * and every setting's setter with the values read, at the point of the
 * start-up where the program reads it (settings registered, modules not
 * yet started); a failed load is followed by the factory settings, as
 * there. Seeds: files the configuration writer saves. */
#include "fuzzsupport.h"

#include "framework/resources.h"

static int write_seeds(const std::string &dir)
{
    int rc = 0;
    rc |= resources_save((dir + "/zemurc").c_str());
    /* Another machine's section before ours, kept by the writer. */
    std::string two = dir + "/two_sections";
    rc |= fuzz_write(dir, "two_sections", "[VIC20]\nSound=1\nDirectory=\"x;y\"\n\n");
    rc |= resources_set_value("KeymapIndex", 0);
    rc |= resources_set_value("Directory", "roms;$$");
    rc |= resources_save(two.c_str());
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_SETTINGS, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (resources_load(fuzz_input_file(data, size, "")) < 0)
        resources_set_defaults();
    return 0;
}
