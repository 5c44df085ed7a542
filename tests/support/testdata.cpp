/* testdata.cpp - locating the outside test material. */
#include "support/testdata.h"

#include <cstdlib>
#include <sys/stat.h>

#ifndef ZEMU_TESTDATA_DEFAULT
#define ZEMU_TESTDATA_DEFAULT "../shared/testdata"
#endif

std::string testdata_dir()
{
    const char *env = getenv("ZEMU_TESTDATA");
    std::string dir = (env && *env) ? env : ZEMU_TESTDATA_DEFAULT;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "";
    /* Absolute, so tests that run the program from another directory can
       hand the path on. */
    char *abs = realpath(dir.c_str(), nullptr);
    if (abs != nullptr) {
        dir = abs;
        free(abs);
    }
    return dir;
}

std::string testdata_free_roms(void)
{
    return testdata_path("roms/openroms");
}

std::string testdata_path(const std::string &relative)
{
    std::string dir = testdata_dir();
    if (dir.empty())
        return "";
    std::string path = dir + "/" + relative;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "";
    return path;
}
