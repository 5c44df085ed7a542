/* t64builder.cpp - T64 archives for the tests. See t64builder.h. */
#include "support/t64builder.h"

#include <algorithm>

// Lays out a T64 archive as header, directory and data. One pass over the entries fills the
// directory and a separate data string, whose growing length supplies the default offsets.
// Negative fields are derived; others are stored as given, even if they contradict the contents.
static void t64_put16(std::string &out, unsigned long v)
{
    out.push_back((char)(v & 0xFF));
    out.push_back((char)((v >> 8) & 0xFF));
}

static void t64_put32(std::string &out, unsigned long v)
{
    t64_put16(out, v & 0xFFFF);
    t64_put16(out, (v >> 16) & 0xFFFF);
}

static std::string t64_padded(const std::string &s, size_t size, char fill)
{
    std::string out = s.substr(0, size);
    out.resize(size, fill);
    return out;
}

std::string t64_build(const t64_archive_t &a)
{
    long used = a.used_entries;
    if (used < 0)
        used = (long)std::count_if(a.entries.begin(), a.entries.end(),
                                   [](const t64_entry_t &e) { return e.entry_type == 1; });
    long max = a.max_entries < 0 ? (long)a.entries.size() : a.max_entries;
    // The header keeps max itself: a max of 0 with three entries stores 0 but still writes three
    // slots.
    size_t slots = std::max({(size_t)max, (size_t)1, a.entries.size()});

    std::string out = t64_padded(a.description, 32, '\0');
    t64_put16(out, 0x0100);
    t64_put16(out, (unsigned long)max);
    t64_put16(out, (unsigned long)used);
    t64_put16(out, 0);
    out += t64_padded(a.tape_name, 24, ' ');

    // Data starts behind all slots, free ones included. With two slots that is 128, so after a
    // 10-byte first entry the second defaults to 138.
    unsigned long offset = 64 + 32 * slots;
    std::string data;
    for (const t64_entry_t &e : a.entries) {
        out.push_back((char)e.entry_type);
        out.push_back((char)e.file_type);
        t64_put16(out, e.start);
        t64_put16(out, e.end < 0 ? (e.start + e.data.size()) & 0xFFFF : (unsigned long)e.end);
        t64_put16(out, 0);
        t64_put32(out, e.offset < 0 ? offset + data.size() : (unsigned long)e.offset);
        t64_put32(out, 0);
        out += t64_padded(e.name, 16, ' ');
        data += e.data;
    }
    out.append(32 * (slots - a.entries.size()), '\0');
    return out + data;
}
