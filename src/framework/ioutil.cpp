/* ioutil.cpp - portable wrappers over the C library's file-system calls,
 * with portable access modes and error classes. The system-file search,
 * the snapshot writer, the monitor's "cd" and the host-directory drive use
 * them, so that no caller depends on the host's numbering. Directory
 * creation and file status go through the host layer. */
#include "framework/ioutil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "framework/lib.h"
#include "host/host.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* One open directory listing. */
struct ioutil_dir_s {
    DIR *dirp; /* the C library's directory stream */
};

/* Buffer size tried first by ioutil_current_dir; kept between calls and
   doubled whenever a directory name does not fit. */
static size_t ioutil_cwd_size = 128;

/* ------------------------------------------------------------------------
 * Calls
 * ------------------------------------------------------------------------ */

int ioutil_access(const char *pathname, int mode)
{
    int access_mode = F_OK;
    if (mode & IOUTIL_ACCESS_R_OK)
        access_mode |= R_OK;
    if (mode & IOUTIL_ACCESS_W_OK)
        access_mode |= W_OK;
    if (mode & IOUTIL_ACCESS_X_OK)
        access_mode |= X_OK;
    return access(pathname, access_mode) == 0 ? 0 : -1;
}

int ioutil_chdir(const char *path)
{
    return chdir(path) == 0 ? 0 : -1;
}

int ioutil_errno(unsigned int check)
{
    static const int codes[] = {
        EPERM,  /* IOUTIL_ERRNO_EPERM */
        EEXIST, /* IOUTIL_ERRNO_EEXIST */
        EACCES, /* IOUTIL_ERRNO_EACCES */
        ENOENT, /* IOUTIL_ERRNO_ENOENT */
        ERANGE  /* IOUTIL_ERRNO_ERANGE */
    };
    if (check >= sizeof(codes) / sizeof(codes[0]))
        return 0;
    return errno == codes[check] ? 1 : 0;
}

char *ioutil_getcwd(char *buf, size_t size)
{
    return getcwd(buf, size);
}

char *ioutil_current_dir(void)
{
    for (;;) {
        char *p = (char *)lib_malloc(ioutil_cwd_size);
        if (getcwd(p, ioutil_cwd_size) != NULL)
            return p;
        lib_free(p);
        if (errno != ERANGE)
            return NULL;
        ioutil_cwd_size *= 2;
    }
}

int ioutil_isatty(int desc)
{
    return isatty(desc);
}

int ioutil_mkdir(const char *pathname, int mode)
{
    return host_mkdir(pathname, mode) == 0 ? 0 : -1;
}

int ioutil_remove(const char *name)
{
    return remove(name) == 0 ? 0 : -1;
}

int ioutil_rename(const char *oldpath, const char *newpath)
{
    return rename(oldpath, newpath) == 0 ? 0 : -1;
}

int ioutil_stat(const char *file_name, size_t *len, unsigned int *isdir)
{
    return host_stat(file_name, len, isdir) == 0 ? 0 : -1;
}

/* ------------------------------------------------------------------------
 * Directory listings
 * ------------------------------------------------------------------------ */

ioutil_dir_t *ioutil_opendir(const char *path)
{
    DIR *dirp = opendir(path);
    if (dirp == NULL)
        return NULL;
    ioutil_dir_t *d = (ioutil_dir_t *)lib_malloc(sizeof(ioutil_dir_t));
    d->dirp = dirp;
    return d;
}

const char *ioutil_readdir(ioutil_dir_t *ioutil_dir)
{
    struct dirent *e = readdir(ioutil_dir->dirp);
    return e != NULL ? e->d_name : NULL;
}

void ioutil_closedir(ioutil_dir_t *ioutil_dir)
{
    if (ioutil_dir == NULL)
        return;
    closedir(ioutil_dir->dirp);
    lib_free(ioutil_dir);
}
