/* velox_text.h - reads the lines of the Velox engine's state text (the
 * "dump" device's once-a-frame text): a line counts only when printing its
 * values again in the engine's format gives exactly the same line, so the
 * widths, the letters and the punctuation are checked too. */
#ifndef ZEMU_TESTS_VELOX_TEXT_H
#define ZEMU_TESTS_VELOX_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

namespace velox_text {

/* "#SID: clk=%ld v=%d s3=%d" */
struct Head {
    long clk = 0;
    int volume = -1, voice3 = -1;
};

/* "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%" */
struct Voice {
    int number = -1;
    double envelope = 0.0; /* percent */
    char phase = '?';      /* A, D, S, R, I */
    double hz = 0.0;
    char wave = '?';       /* the control register's top digit */
    double position = 0.0; /* percent of the period */
    double pulse = 0.0;    /* percent */
};

inline bool parse(const std::string &line, Head *h)
{
    char again[128];
    if (sscanf(line.c_str(), "#SID: clk=%ld v=%d s3=%d", &h->clk, &h->volume, &h->voice3) != 3)
        return false;
    snprintf(again, sizeof again, "#SID: clk=%ld v=%d s3=%d", h->clk, h->volume, h->voice3);
    return line == again;
}

inline bool parse(const std::string &line, Voice *v)
{
    char again[160];
    if (sscanf(line.c_str(), "#SID: V%d: e=%lf%%(%c) w=%lfHz(%c) f=%lf%% p=%lf%%", &v->number,
               &v->envelope, &v->phase, &v->hz, &v->wave, &v->position, &v->pulse)
        != 7)
        return false;
    snprintf(again, sizeof again, "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%",
             v->number, v->envelope, v->phase, v->hz, v->wave, v->position, v->pulse);
    return line == again;
}

/* The text's lines without their line ends. */
inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

} // namespace velox_text

#endif
