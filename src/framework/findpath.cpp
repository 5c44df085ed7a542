/* findpath.cpp - finding a file along a search path.
 *
 * The system-file loader (sysfile.cpp) asks here for the full path of a
 * ROM image, keymap, palette or ROM set. A name with a "/" in it is taken
 * as a path of its own and only normalised; a plain name is tried in every
 * entry of the ";"-separated search path in order. */
#include "framework/findpath.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "host/host.h"

/* A joined path is refused when it would not fit the 1,024-character
   working buffer together with the separator and a safety margin. */
#define FINDPATH_MAX_JOINED 1018
#define FINDPATH_MAX_CWD 895

/* Removes doubled separators and "." components, and ".." components
   together with the component before them (never climbing above the start
   of the path). A "." or ".." at the very end, not followed by "/", stays. */
static std::string findpath_normalise(const std::string &path)
{
    std::vector<std::string> parts;
    bool absolute = !path.empty() && path[0] == '/';
    bool trailing_slash = !path.empty() && path.back() == '/';
    size_t pos = 0;

    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string seg = path.substr(pos, next - pos);
        bool at_end = next == path.size();
        pos = next + 1;
        if (seg.empty())
            continue;
        if (!at_end && seg == ".")
            continue;
        if (!at_end && seg == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }

    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    if (trailing_slash && !parts.empty())
        out += '/';
    return out;
}

char *findpath_search(const char *name, const char *path, int mode)
{
    if (name == NULL)
        return NULL;
    size_t name_len = strlen(name);

    if (strchr(name, '/') != NULL) {
        std::string joined;
        if (host_path_is_relative(name)) {
            char *cwd = ioutil_current_dir();
            if (cwd == NULL)
                return NULL;
            size_t cwd_len = strlen(cwd);
            if (cwd_len > FINDPATH_MAX_CWD || cwd_len + name_len > FINDPATH_MAX_JOINED) {
                lib_free(cwd);
                return NULL;
            }
            joined = cwd;
            lib_free(cwd);
            if (joined.empty() || joined.back() != '/')
                joined += '/';
        } else if (name_len > FINDPATH_MAX_JOINED) {
            return NULL;
        }
        joined += name;
        return lib_strdup(findpath_normalise(joined).c_str());
    }

    if (path == NULL)
        return NULL;
    const char *entry = path;
    for (;;) {
        const char *end = strchr(entry, ';');
        size_t entry_len = end ? (size_t)(end - entry) : strlen(entry);
        if (entry_len + name_len <= FINDPATH_MAX_JOINED) {
            std::string candidate(entry, entry_len);
            if (candidate.empty() || candidate.back() != '/')
                candidate += '/';
            candidate += name;
            if (ioutil_access(candidate.c_str(), mode) == 0)
                return lib_strdup(candidate.c_str());
        }
        if (end == NULL)
            break;
        entry = end + 1;
    }
    return NULL;
}
