/* crt_fuzz.cpp - libFuzzer target for the CRT cartridge reader: any bytes
 * as a CRT file, read from memory into the attach work buffer. The reader
 * must refuse or accept without reading or writing outside the buffer,
 * whatever the header, the packet headers and the data say. */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "peripherals/cart.h"
#include "peripherals/cartcrt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<BYTE> buffer(CART_WORK_BUFFER_SIZE);
    if (size == 0) /* fmemopen takes no empty buffer */
        return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (f == nullptr)
        return 0;
    int type = CARTRIDGE_NONE;
    cart_crt_read_stream(f, buffer.data(), &type);
    fclose(f);
    return 0;
}
