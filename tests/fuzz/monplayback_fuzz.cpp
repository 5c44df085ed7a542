/* monplayback_fuzz.cpp - monitor command files read from disk: playback
 * files and label files, which are played back the same way. The whole
 * file is read through the bounded text reader (lines of any length, LF or
 * CR LF, up to a "stop" line), then every line runs on the machine
 * standing still. Running from the scratch folder keeps what a line may
 * write there. Seeds: labels of every memory space saved by the monitor
 * itself, and a recording of typed lines made by its own "record". */
#include "fuzzsupport.h"

#include <string>

#include "framework/lib.h"
#include "monitor/montypes.h"

static void type(const char *line)
{
    mon_process_line(lib_strdup(line));
}

static int write_seeds(const std::string &dir)
{
    type("al 1000 .loop");
    type("al 2000 .loop");
    type("al 00ff .zp_end");
    type("al 8:0300 .drive");
    type("al 9:0500 .drive_9::");
    mon_label_save(MON_SPACE_COMPUTER, (dir + "/labels.mon").c_str());
    mon_label_save(MON_SPACE_DISK8, (dir + "/labels8.mon").c_str());
    mon_label_save(MON_SPACE_DISK9, (dir + "/labels9.mon").c_str());

    type(("record \"" + dir + "/recording.mon\"").c_str());
    for (const char *line :
         {"a 1000 lda #$01", "sta $d020", "bne $1000", "", "d 1000 1008", "al 1002 .here",
          "d .here", "a 2000 nop : jmp ($10ff)", "", "r A=1, X=$20", "print (1 + 2) * 3", "shl",
          "dl .here", "break 1000 if .A == 1", "m 1000 1010; i 1000", "stop"})
        type(line);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MONITOR, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    mon_playback(fuzz_input_file(data, size, ".mon"));
    /* Nothing of one input reaches the next. */
    if (mon_state.recording_fp != nullptr)
        mon_record_stop();
    mon_label_clear_all();
    fuzz_return_to_scratch();
    mon_state.exit_mon = MON_EXIT_STAY;
    mon_state.asm_mode = 0;
    return 0;
}
