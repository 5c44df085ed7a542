/* logcapture.h - collects the log lines written while an object lives.
 *
 * Points the log output at one temporary file shared by the whole test
 * program and hands back what was written since the object was made. */
#ifndef ZEMU_TEST_LOGCAPTURE_H
#define ZEMU_TEST_LOGCAPTURE_H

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

#endif
