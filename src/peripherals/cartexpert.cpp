/* cartexpert.cpp - the Expert cartridge (type 6): 8 KB of RAM and no ROM,
 * kept in ROML bank 0 and shown at ROML and at ROMH. Its switch is the
 * setting "CartridgeMode": off; PRG, the RAM at $8000 in 8 KB mode for
 * loading the cartridge's software; and ON, where the cartridge stays
 * hidden until the CPU takes an NMI (RESTORE, or another source's) or a
 * reset, which switch it to ultimax mode so that the vectors come from the
 * RAM ($1FFA, $1FFC). Its code leaves ultimax mode by touching
 * $DE00-$DEFF. I/O-2 belongs to the REU (the memory glue passes it on).
 *
 * The memory map gives the Expert extra page entries while it is in
 * force (cart.cpp): the RAM written wherever ROML is mapped and in ultimax
 * mode, read and written at $8000 in 8 KB mode, and ultimax mode showing
 * the machine's RAM and ROMs outside ROML and ROMH. The NMI and reset
 * hooks act only while the Expert is the cartridge in force.
 *
 * Callers: the memory glue's dispatch and start configuration (cart.cpp),
 * the attach and the "CartridgeMode" setter (cartattach.cpp), the main
 * CPU's hooks. */
#include "peripherals/cartexpert.h"

#include <cstring>

#include "framework/resources.h"
#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* State */

/* 1 after a reset was acknowledged in ON mode, until the next start. */
static int cart_expert_reset_pending;

static inline int cart_expert_on(void)
{
    return cart_get_mode() == CART_EXPERT_MODE_ON;
}

static inline void cart_expert_port_off(void)
{
    cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
}

static inline void cart_expert_ultimax(void)
{
    cart_config_change(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
}

/* ------------------------------------------------------------------------ */
/* Memory access */

BYTE cart_expert_io1_read(WORD addr)
{
    if (cart_expert_on())
        cart_expert_port_off();
    return 0;
}

void cart_expert_io1_store(WORD addr, BYTE value)
{
    if (cart_expert_on())
        cart_expert_port_off();
}

BYTE cart_expert_roml_read(WORD addr)
{
    return cart_roml_data[addr & 0x1FFF];
}

void cart_expert_roml_store(WORD addr, BYTE value)
{
    cart_roml_data[addr & 0x1FFF] = value;
}

/* ------------------------------------------------------------------------ */
/* Switch, start, attach */

void cart_expert_apply_mode(int mode)
{
    switch (mode) {
    case CART_EXPERT_MODE_OFF:
    case CART_EXPERT_MODE_ON: cart_expert_port_off(); break;
    case CART_EXPERT_MODE_PRG: cart_config_change(CART_MODE_8K, CART_MODE_8K, 0); break;
    default: break;
    }
}

void cart_expert_config_init(void)
{
    if (cart_expert_reset_pending) {
        cart_expert_reset_pending = 0;
        cart_expert_ultimax();
    } else {
        cart_expert_apply_mode(cart_get_mode());
    }
}

void cart_expert_config_setup(const BYTE *buffer)
{
    if (buffer != nullptr)
        memcpy(cart_roml_data, buffer, CART_BANK_SIZE);
}

int cart_expert_attach(void)
{
    resources_set_value("CartridgeMode", CART_EXPERT_MODE_PRG);
    return 0;
}

void cart_expert_detach(void)
{
    cart_expert_reset_pending = 0;
}

/* ------------------------------------------------------------------------ */
/* The CPU's hooks */

void cart_expert_nmi(void)
{
    if (cart_current_type == CARTRIDGE_EXPERT && cart_expert_on())
        cart_expert_ultimax();
}

void cart_expert_reset_ack(void)
{
    if (cart_current_type == CARTRIDGE_EXPERT && cart_expert_on())
        cart_expert_reset_pending = 1;
}
