/* logcapture.h - collects the log lines written while an object lives.
 *
 * Points the log output at one temporary file shared by the whole test
 * program and hands back what was written since the object was made. */
#ifndef ZEMU_TEST_LOGCAPTURE_H
#define ZEMU_TEST_LOGCAPTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/log.h"

class LogCapture {
  public:
    LogCapture()
    {
        if (file() != nullptr) {
            log_init_with_file(file());
            fseek(file(), 0, SEEK_END);
            start_ = ftell(file());
        }
    }

    /* Everything logged since construction, lines ending in "\n". */
    std::string text() const
    {
        std::string out;
        if (file() == nullptr)
            return out;
        fflush(file());
        long end = ftell(file());
        fseek(file(), start_, SEEK_SET);
        for (long i = start_; i < end; i++) {
            int c = fgetc(file());
            if (c == EOF)
                break;
            out.push_back((char)c);
        }
        fseek(file(), 0, SEEK_END);
        return out;
    }

  private:
    static FILE *file()
    {
        static FILE *f = tmpfile();
        return f;
    }
    long start_ = 0;
};

/* A log file shared by the whole test program, for tests that point the log
   output at it once (log_init_with_file(test_log())) and take what each step
   wrote with take_log(), which also empties it. */
inline FILE *test_log()
{
    static FILE *f = tmpfile();
    return f;
}

inline std::string take_log()
{
    FILE *f = test_log();
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = getc(f)) != EOF)
        s.push_back((char)c);
    if (ftruncate(fileno(f), 0) != 0)
        ADD_FAILURE() << "cannot empty the log";
    rewind(f);
    return s;
}

#endif
