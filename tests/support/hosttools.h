/* hosttools.h - small host-side helpers of the file tests: the names in a
 * directory, whether a program is on PATH, and running one. */
#ifndef ZEMU_TESTS_HOSTTOOLS_H
#define ZEMU_TESTS_HOSTTOOLS_H

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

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

/* Runs a tool in a directory (cbmconvert unpacks into the current one),
   its output to /dev/null or a file. The exit status, or -1. */
inline int run_tool_in(const std::string &dir, std::vector<std::string> args,
                       const char *out = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out != nullptr ? out : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int status = -1, result = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0
        && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result = WEXITSTATUS(status);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

#endif
