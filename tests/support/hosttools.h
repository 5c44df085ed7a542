/* hosttools.h - small host-side helpers of the file tests: the names in a
 * directory and whether a program is on PATH. */
#ifndef ZEMU_TESTS_HOSTTOOLS_H
#define ZEMU_TESTS_HOSTTOOLS_H

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

/* The entries of a directory other than "." and "..", in directory order;
   empty when it cannot be read. */
inline std::vector<std::string> list_dir(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

/* true when `tool` is an executable along PATH. */
inline bool have_tool(const char *tool)
{
    const char *path = getenv("PATH");
    std::string p = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string cand = p.substr(start, end - start) + "/" + tool;
        if (access(cand.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

#endif
