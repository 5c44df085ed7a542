/* monitor_fuzz.cpp - monitor command lines, as command files and
 * checkpoint commands hand them over: every line of the input runs through
 * the monitor's line processing (repetition of an empty line, the scanner
 * with its states across lines, the parser and its error report), with the
 * commands of the machine standing still. Running from the scratch
 * folder keeps what a line may write there (give the corpus folders as
 * absolute paths). A listing may legitimately cover the whole 64 KB, and
 * an empty line repeats it: each input gets a second of processor time,
 * after which its output is stopped as the user's stop key stops it and
 * its remaining lines are skipped. Seeds: the golden command files of the
 * monitor's tests. */
#include "fuzzsupport.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/time.h>

#include "framework/lib.h"
#include "monitor/montypes.h"

static int write_seeds(const std::string &dir)
{
    std::string golden = std::string(ZEMU_SOURCE_DIR) + "/tests/monitor/golden";
    DIR *d = opendir(golden.c_str());
    if (d == nullptr)
        return 1;
    int rc = 0;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mon") != 0)
            continue;
        FILE *f = fopen((golden + "/" + name).c_str(), "rb");
        if (f == nullptr) {
            rc = 1;
            continue;
        }
        std::string text;
        int c;
        while ((c = fgetc(f)) != EOF)
            text.push_back((char)c);
        fclose(f);
        rc |= fuzz_write(dir, name, text);
    }
    closedir(d);
    return rc;
}

static volatile sig_atomic_t budget_spent;

static void budget_alarm(int)
{
    budget_spent = 1;
    mon_stop_output_flag = 1;
}

/* The processor-time budget of one input (the fuzzer's own timeout runs
   on the real-time timer, so this one uses the virtual one). */
static void budget_arm(long usec)
{
    struct itimerval t = {};
    t.it_value.tv_sec = usec / 1000000;
    t.it_value.tv_usec = usec % 1000000;
    setitimer(ITIMER_VIRTUAL, &t, nullptr);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MONITOR, write_seeds);
    signal(SIGVTALRM, budget_alarm);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    budget_spent = 0;
    budget_arm(1000000);
    size_t start = 0;
    while (start <= size && !budget_spent) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\0')
            end++;
        char *line = (char *)lib_malloc(end - start + 1);
        memcpy(line, data + start, end - start);
        line[end - start] = '\0';
        mon_process_line(line);
        /* Leaving or quitting only happens between lines of the prompt
           loop, which does not run here. "cd" takes the rest of its line:
           back in the scratch folder, the next line's relative names land
           there. */
        mon_state.exit_mon = MON_EXIT_STAY;
        fuzz_return_to_scratch();
        start = end + 1;
    }
    budget_arm(0);
    mon_state.asm_mode = 0;
    return 0;
}
