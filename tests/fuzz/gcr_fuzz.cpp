/* Fuzz target: any bytes as a GCR track ring (at most one row of a raw
 * disk). The first byte picks the track; every sector of a 1541 track is
 * searched, read and rewritten on a copy of the ring. Seeds: the tracks of
 * a new G64 that the disk-image layer creates (diskimage_seeds.cpp). */
#include <cstdint>
#include <cstring>

#include "storage/gcr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 + GCR_MAX_TRACK_BYTES)
        return 0;
    static BYTE ring[GCR_MAX_TRACK_BYTES];
    int track = data[0];
    int length = (int)size - 1;
    memcpy(ring, data + 1, (size_t)length);

    BYTE sector[256];
    for (int s = 0; s < 22; s++) {
        int pos = gcr_find_sector_header(track, s, ring, length);
        if (pos >= 0) {
            BYTE block[GCR_BLOCK_BYTES];
            int at = gcr_find_sector_data(pos, ring, length);
            if (at >= 0)
                gcr_decode_sector_data(block, at, ring, length);
        }
        if (gcr_read_sector(ring, length, sector, track, s) == 0)
            gcr_write_sector(ring, length, sector, track, s);
    }
    return 0;
}
