/* ioutil.h - portable wrappers over the C library's file-system calls.
 * See ioutil.cpp. Callers use the access modes and error classes below,
 * never the host's own numbering. */
#ifndef ZEMU_IOUTIL_H
#define ZEMU_IOUTIL_H

#include <cstddef>

/* Access modes of ioutil_access (bits; 0 asks for existence only). */
#define IOUTIL_ACCESS_R_OK 4
#define IOUTIL_ACCESS_W_OK 2
#define IOUTIL_ACCESS_X_OK 1
#define IOUTIL_ACCESS_F_OK 0

/* Error classes of ioutil_errno. */
#define IOUTIL_ERRNO_EPERM 0  /* operation not permitted */
#define IOUTIL_ERRNO_EEXIST 1 /* file exists */
#define IOUTIL_ERRNO_EACCES 2 /* permission denied */
#define IOUTIL_ERRNO_ENOENT 3 /* no such file or directory */
#define IOUTIL_ERRNO_ERANGE 4 /* result out of range (buffer too small) */

typedef struct ioutil_dir_s ioutil_dir_t;

/* 0 when the file exists and allows every asked access, else -1. */
int ioutil_access(const char *pathname, int mode);
int ioutil_chdir(const char *path); /* 0 or -1 */
/* 1 when the C library's last error belongs to the class, else 0. */
int ioutil_errno(unsigned int check);
char *ioutil_getcwd(char *buf, size_t size); /* buf, or NULL */
/* The current directory as a new string; NULL on error. */
char *ioutil_current_dir(void);
int ioutil_isatty(int desc);
int ioutil_mkdir(const char *pathname, int mode);            /* 0 or -1 */
int ioutil_remove(const char *name);                         /* 0 or -1 */
int ioutil_rename(const char *oldpath, const char *newpath); /* 0 or -1 */
/* *len = size in bytes, *isdir = 1 for a directory; 0 or -1. */
int ioutil_stat(const char *file_name, size_t *len, unsigned int *isdir);

/* Directory listing: ioutil_readdir gives the next entry's name (valid
   until the next call) or NULL at the end. */
ioutil_dir_t *ioutil_opendir(const char *path);
const char *ioutil_readdir(ioutil_dir_t *ioutil_dir);
void ioutil_closedir(ioutil_dir_t *ioutil_dir);

#endif
