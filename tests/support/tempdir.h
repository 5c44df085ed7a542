/* A fresh temporary directory for file tests, removed with everything in
 * it when the object goes out of scope. */
#ifndef ZEMU_TESTS_TEMPDIR_H
#define ZEMU_TESTS_TEMPDIR_H

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

class TestTempDir
{
  public:
    TestTempDir()
    {
        char tmpl[] = "/tmp/zemu-test-XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            path_ = tmpl;
    }
    ~TestTempDir()
    {
        if (!path_.empty()) {
            /* Make every directory writable again first, so a test that
               removed permissions cannot leave files behind. */
            nftw(path_.c_str(), make_writable, 16, FTW_PHYS);
            nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TestTempDir(const TestTempDir &) = delete;
    TestTempDir &operator=(const TestTempDir &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    /* Writes bytes to a file in the directory; returns its path. */
    std::string write(const std::string &name, const std::string &content) const
    {
        std::string p = file(name);
        FILE *f = fopen(p.c_str(), "wb");
        if (f != nullptr) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return p;
    }

    static std::string read(const std::string &p)
    {
        std::string s;
        FILE *f = fopen(p.c_str(), "rb");
        if (f == nullptr)
            return "<missing>";
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    }

  private:
    static int make_writable(const char *p, const struct stat *st, int type, struct FTW *)
    {
        if (type == FTW_D || type == FTW_DNR)
            chmod(p, 0700);
        return 0;
    }
    static int remove_entry(const char *p, const struct stat *, int, struct FTW *)
    {
        remove(p);
        return 0;
    }

    std::string path_;
};

#endif
