/* cart_program_test.cpp - the built program's cartridge options: "-help"
 * lists them in their order with their texts, the IDE64's first, and an
 * image that cannot be attached or a geometry the IDE64 refuses ends the
 * start-up with the option's error. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/freeroms.h"
#include "support/zemuproc.h"

// Both tests run the program as a child process and judge it by its wait status and by the text
// captured from it. Asking for help must end with status 0, while a refused argument must end with
// 255 and an error naming both the option and its value.
TEST(CartProgram, HelpListsTheIde64AndCartridgeOptionsInOrder)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    // WEXITSTATUS means something only after a normal exit, so a failed run or a death by signal
    // stops the test here.
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The block is searched for as one string, so an option added, dropped, reworded or moved
    // inside it fails the test, while text before and after it is free to change.
    const std::string block =
        "-IDE64image <name>\n\tSpecify name of IDE64 image file\n"
        "-IDE64cyl <value>\n\tSet number of cylinders for the IDE64 emulation\n"
        "-IDE64hds <value>\n\tSet number of heads for the IDE64 emulation\n"
        "-IDE64sec <value>\n\tSet number of sectors for the IDE64 emulation\n"
        "-IDE64autosize\n\tAutodetect geometry of formatted images\n"
        "+IDE64autosize\n\tDo not autoetect geometry of formatted images\n"
        "-cartreset\n\tReset machine if a cartridge is attached or detached\n"
        "+cartreset\n\tDo not reset machine if a cartridge is attached or detached\n"
        "-cartcrt <name>\n\tAttach CRT cartridge image\n"
        "-cart8 <name>\n\tAttach generic 8KB cartridge image\n"
        "-cart16 <name>\n\tAttach generic 16KB cartridge image\n"
        "-cartar <name>\n\tAttach raw 32KB Action Replay cartridge image\n"
        "-cartrr <name>\n\tAttach raw 64KB Retro Replay cartridge image\n"
        "-cartide <name>\n\tAttach raw 64KB IDE64 cartridge image\n"
        "-cartap <name>\n\tAttach raw 32KB Atomic Power cartridge image\n"
        "-cartepyx <name>\n\tAttach raw 8KB Epyx fastload cartridge image\n"
        "-cartss4 <name>\n\tAttach raw 32KB Super Snapshot cartridge image\n"
        "-cartss5 <name>\n\tAttach raw 64KB Super Snapshot cartridge image\n"
        "-cartieee488 <name>\n\tAttach CBM IEEE488 cartridge image\n"
        "-cartwestermann <name>\n\tAttach raw 16KB Westermann learning cartridge image\n"
        "-cartexpert\n\tEnable expert cartridge\n";
    std::string out = proc.out();
    EXPECT_NE(out.find(block), std::string::npos) << out;
}

/* A cartridge image too short for its type, and geometry values the
   IDE64's settings refuse (the words are 16 bits wide; a negative count
   would reach wrong sectors). */
TEST(CartProgram, AnArgumentThatIsRefusedEndsTheStartUp)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    // The value is a std::string because the image's path is known only at run time; the option
    // names are literals.
    struct Refused {
        const char *option;
        std::string value;
    };
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    std::string file = proc.file("short.bin");
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // These are 26 bytes, far below the 8192 of an 8 KB image.
    fputs("eight KB is more than this", f);
    // Closing flushes the buffered text, which the child process must find on disk.
    fclose(f);
    // 1025 and 17 are each one above the largest accepted value, 1024 cylinders and 16 heads.
    // Every row gets its own run, since the first refusal ends the process.
    for (const Refused &r : {Refused{"-cart8", file}, Refused{"-IDE64cyl", "1025"},
                             Refused{"-IDE64cyl", "-1"}, Refused{"-IDE64hds", "17"},
                             Refused{"-IDE64sec", "-1"}}) {
        SCOPED_TRACE(std::string(r.option) + " " + r.value);
        int status = proc.run({"-console", "-directory", roms, r.option, r.value});
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
        // Only the low eight bits of an exit code reach the parent, so an exit with -1 also reads
        // as 255.
        EXPECT_EQ(WEXITSTATUS(status), 255);
        // The status alone would not show which argument was refused. The second row, for example,
        // needs '1025' and -IDE64cyl in the same message.
        EXPECT_NE(proc.err().find("Argument '" + r.value + "' not valid for option `" + r.option
                                  + "'.\n"),
                  std::string::npos)
            << proc.err();
    }
}
