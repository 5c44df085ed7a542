/* sounddev.cpp - the sound output devices that are not real-time: "dummy"
 * and "speed" (both discard the samples; the emulation is paced by frame
 * timing alone), "fs" (raw 16-bit little-endian samples), "dump" (one text
 * line per SID register store and the engine's state text once a frame)
 * and "wav" (a RIFF WAVE file of 16-bit PCM).
 *
 * The files are streams: written in place while sound plays, not through
 * a temporary file, so a run that ends early leaves what was played. The
 * WAV header's two lengths hold the placeholder "llll" until the close
 * writes them. Only one instance of each device is open at a time. */
#include "sound/sounddev.h"

#include <cstdio>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "sound/sound.h"

/* ------------------------------------------------------------------------
 * Shared helpers */

/* Writes nr samples little-endian, whatever the host's byte order. 0 when
   all were written. */
static int sounddev_write_le16(FILE *f, const int16_t *pbuf, int nr)
{
    BYTE chunk[1024];
    int done = 0;
    while (done < nr) {
        int n = nr - done < (int)(sizeof chunk / 2) ? nr - done : (int)(sizeof chunk / 2);
        for (int i = 0; i < n; i++) {
            WORD w = (WORD)pbuf[done + i];
            chunk[2 * i] = (BYTE)(w & 0xFF);
            chunk[2 * i + 1] = (BYTE)(w >> 8);
        }
        if (fwrite(chunk, 2, (size_t)n, f) != (size_t)n)
            return 1;
        done += n;
    }
    return 0;
}

/* Opens the device's file: the parameter, or its default name. */
static FILE *sounddev_open_file(const char *param, const char *default_name, const char *mode)
{
    return fopen(param != nullptr ? param : default_name, mode);
}

static int sounddev_close_file(FILE **f)
{
    int rc = 0;
    if (*f != nullptr)
        rc = fclose(*f);
    *f = nullptr;
    return rc;
}

/* ------------------------------------------------------------------------
 * "dummy" and "speed": the samples are discarded */

static int sounddev_dummy_write(int16_t *pbuf, int nr)
{
    return 0;
}

static const sound_device_t sounddev_dummy_device = {
    "dummy",              /* name */
    nullptr,              /* init */
    sounddev_dummy_write, /* write: discards */
    nullptr,              /* dump */
    nullptr,              /* flush */
    nullptr,              /* bufferspace: not real-time */
    nullptr,              /* close */
    nullptr,              /* suspend */
    nullptr,              /* resume */
    0,                    /* need_attenuation */
};

int sounddev_dummy_register(void)
{
    return sound_register_device(&sounddev_dummy_device);
}

static int sounddev_speed_write(int16_t *pbuf, int nr)
{
    return 0;
}

static const sound_device_t sounddev_speed_device = {
    "speed",              /* name */
    nullptr,              /* init */
    sounddev_speed_write, /* write: discards */
    nullptr,              /* dump */
    nullptr,              /* flush */
    nullptr,              /* bufferspace: not real-time */
    nullptr,              /* close */
    nullptr,              /* suspend */
    nullptr,              /* resume */
    0,                    /* need_attenuation */
};

int sounddev_speed_register(void)
{
    return sound_register_device(&sounddev_speed_device);
}

/* ------------------------------------------------------------------------
 * "fs": raw samples */

static FILE *sounddev_fs_file = nullptr;

static int sounddev_fs_init(const char *param, int *speed, int *fragsize, int *fragnr,
                            int *channels)
{
    *channels = 1;
    sounddev_fs_file = sounddev_open_file(param, "zemusnd.raw", "wb");
    return sounddev_fs_file == nullptr ? 1 : 0;
}

static int sounddev_fs_write(int16_t *pbuf, int nr)
{
    return sounddev_write_le16(sounddev_fs_file, pbuf, nr);
}

static void sounddev_fs_close(void)
{
    sounddev_close_file(&sounddev_fs_file);
}

static const sound_device_t sounddev_fs_device = {
    "fs",              /* name */
    sounddev_fs_init,  /* init: mono, opens the file */
    sounddev_fs_write, /* write: appends the samples */
    nullptr,           /* dump */
    nullptr,           /* flush */
    nullptr,           /* bufferspace: not real-time */
    sounddev_fs_close, /* close */
    nullptr,           /* suspend */
    nullptr,           /* resume */
    0,                 /* need_attenuation */
};

int sounddev_fs_register(void)
{
    return sound_register_device(&sounddev_fs_device);
}

/* ------------------------------------------------------------------------
 * "dump": the register stores as text */

static FILE *sounddev_dump_file = nullptr;

static int sounddev_dump_init(const char *param, int *speed, int *fragsize, int *fragnr,
                              int *channels)
{
    *channels = 1;
    sounddev_dump_file = sounddev_open_file(param, "zemusnd.sid", "w");
    return sounddev_dump_file == nullptr ? 1 : 0;
}

static int sounddev_dump_write(int16_t *pbuf, int nr)
{
    return 0;
}

/* One line per store: clocks since the previous store, register, byte. */
static int sounddev_dump_dump(WORD addr, BYTE byte, cycle_count_t clks)
{
    return fprintf(sounddev_dump_file, "%d %d %d\n", (int)clks, (int)addr, (int)byte) < 0 ? 1 : 0;
}

static int sounddev_dump_flush(char *state)
{
    if (fprintf(sounddev_dump_file, "%s", state) < 0)
        return 1;
    return fflush(sounddev_dump_file);
}

static void sounddev_dump_close(void)
{
    sounddev_close_file(&sounddev_dump_file);
}

static const sound_device_t sounddev_dump_device = {
    "dump",              /* name */
    sounddev_dump_init,  /* init: mono, opens the text file */
    sounddev_dump_write, /* write: the samples are not kept */
    sounddev_dump_dump,  /* dump: one line per store */
    sounddev_dump_flush, /* flush: the engine's state text */
    nullptr,             /* bufferspace: not real-time */
    sounddev_dump_close, /* close */
    nullptr,             /* suspend */
    nullptr,             /* resume */
    0,                   /* need_attenuation */
};

int sounddev_dump_register(void)
{
    return sound_register_device(&sounddev_dump_device);
}

/* ------------------------------------------------------------------------
 * "wav": RIFF WAVE, 16-bit PCM */

#define SOUNDDEV_WAV_HEADER_LEN 44
#define SOUNDDEV_WAV_RIFF_LEN_OFFSET 4  /* 36 + data length */
#define SOUNDDEV_WAV_DATA_LEN_OFFSET 40 /* 2 x samples */

static FILE *sounddev_wav_file = nullptr;
static char *sounddev_wav_name = nullptr; /* for the close's report */
static DWORD sounddev_wav_samples = 0;    /* 16-bit samples written, all channels */

static int sounddev_wav_init(const char *param, int *speed, int *fragsize, int *fragnr,
                             int *channels)
{
    /* The lengths stay "llll" until the close: a file whose close never
       ran is recognisably incomplete. */
    BYTE header[SOUNDDEV_WAV_HEADER_LEN] = {
        'R', 'I', 'F', 'F', 'l', 'l', 'l', 'l', 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0,   /* format chunk length */
        1, 0,          /* PCM */
        0, 0,          /* channels */
        0, 0, 0, 0,    /* sample rate */
        0, 0, 0, 0,    /* byte rate */
        0, 0,          /* block align */
        16, 0,         /* bits per sample */
        'd', 'a', 't', 'a', 'l', 'l', 'l', 'l'};
    const char *name = param != nullptr ? param : "zemusnd.wav";

    sounddev_wav_file = fopen(name, "wb");
    if (sounddev_wav_file == nullptr)
        return 1;
    util_set_string(&sounddev_wav_name, name);
    sounddev_wav_samples = 0;

    header[22] = (BYTE)*channels;
    header[23] = 0;
    util_put_le32(header + 24, (DWORD)*speed);
    util_put_le32(header + 28, (DWORD)*speed * (DWORD)*channels * 2u);
    header[32] = (BYTE)(*channels * 2);
    header[33] = 0;
    if (fwrite(header, 1, sizeof header, sounddev_wav_file) != sizeof header) {
        sounddev_close_file(&sounddev_wav_file);
        return 1;
    }
    return 0;
}

static int sounddev_wav_write(int16_t *pbuf, int nr)
{
    /* Both lengths must stay within 32 bits: a write that would pass them
       fails, and the file closes valid. */
    if ((unsigned long long)sounddev_wav_samples + (unsigned long long)nr
        > (0xFFFFFFFFull - 36u) / 2u)
        return 1;
    if (sounddev_write_le16(sounddev_wav_file, pbuf, nr) != 0)
        return 1;
    sounddev_wav_samples += (DWORD)nr;
    return 0;
}

/* Writes a 32-bit length at a header offset; 0 or -1. */
static int sounddev_wav_patch(long offset, DWORD value)
{
    BYTE le[4];
    util_put_le32(le, value);
    if (fseek(sounddev_wav_file, offset, SEEK_SET) != 0)
        return -1;
    return fwrite(le, 1, 4, sounddev_wav_file) == 4 ? 0 : -1;
}

static void sounddev_wav_close(void)
{
    if (sounddev_wav_file == nullptr)
        return;
    DWORD data_len = sounddev_wav_samples * 2u;
    int ok = sounddev_wav_patch(SOUNDDEV_WAV_RIFF_LEN_OFFSET, 36u + data_len) == 0
             && sounddev_wav_patch(SOUNDDEV_WAV_DATA_LEN_OFFSET, data_len) == 0;
    if (sounddev_close_file(&sounddev_wav_file) != 0)
        ok = 0;
    if (!ok)
        log_error(LOG_GENERAL, "WAV file `%s' is incomplete: its header lengths could not be written.",
                  sounddev_wav_name);
    lib_free(sounddev_wav_name);
    sounddev_wav_name = nullptr;
}

static const sound_device_t sounddev_wav_device = {
    "wav",              /* name */
    sounddev_wav_init,  /* init: keeps mono or stereo, writes the header */
    sounddev_wav_write, /* write: appends the samples */
    nullptr,            /* dump */
    nullptr,            /* flush */
    nullptr,            /* bufferspace: not real-time */
    sounddev_wav_close, /* close: the two lengths */
    nullptr,            /* suspend */
    nullptr,            /* resume */
    0,                  /* need_attenuation */
};

int sounddev_wav_register(void)
{
    return sound_register_device(&sounddev_wav_device);
}
