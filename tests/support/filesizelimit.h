/* filesizelimit.h - a file-size limit for this process while the object
 * lives: writes past it fail with EFBIG instead of raising SIGXFSZ. The
 * tests use it to make a write fail part-way on any file system, also for
 * a process that may write anywhere. */
#ifndef ZEMU_TESTS_FILESIZELIMIT_H
#define ZEMU_TESTS_FILESIZELIMIT_H

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    struct rlimit old_;
    void (*old_handler_)(int);
};

#endif
