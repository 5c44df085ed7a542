/* testdata.h - where the outside test material lives. */
#ifndef ZEMU_TESTS_TESTDATA_H
#define ZEMU_TESTS_TESTDATA_H

#include <string>

/* The test-material folder as an absolute path: $ZEMU_TESTDATA, else the
   build's default.
   Empty when the folder does not exist. */
std::string testdata_dir();

/* Full path of a file inside the test material, or "" when it is absent. */
std::string testdata_path(const std::string &relative);

/* The folder of the free replacement ROMs, or "" when the test material
   does not have it (support/freeroms.h skips a test then). */
std::string testdata_free_roms(void);

#endif
