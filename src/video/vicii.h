/* vicii.h - the VIC-II video chip as the rest of the machine sees it: life
 * cycle, register access, the RAM store hooks of the video bank, the memory
 * configuration setters, catch-up, light pen, settings and snapshot.
 *
 * The chip's record and its internal cross-file interface are in
 * viciitypes.h; the code is split by concern over vicii.cpp (state, timing,
 * memory pointers, life cycle), viciimem.cpp (register file),
 * viciifetch.cpp (fetch and draw alarms, cycle stealing, store hooks),
 * viciiirq.cpp, viciisprites.cpp, viciidraw.cpp, viciisnapshot.cpp and
 * viciiresources.cpp. */
#ifndef ZEMU_VIDEO_VICII_H
#define ZEMU_VIDEO_VICII_H

#include "framework/types.h"

struct raster_s;
struct canvas_s;
struct screenshot_s;
struct raster_screen_info_s;
struct snapshot_s;
struct c64_timing_s;

/* ------------------------------------------------------------------------ */
/* Life cycle (machine glue) */

/* Creates the chip: log, interrupt source, its three alarms, raster and
   canvas, tables. Returns the raster, or NULL when the raster, the palette
   or the canvas cannot be set up. The machine passes variant 0. */
struct raster_s *vicii_init(unsigned int variant);
/* Machine reset: alarms re-armed for line 0 of a new frame. */
void vicii_reset(void);
/* Machine power-up: all 64 registers written with 0, sprite state reset. */
void vicii_powerup(void);
void vicii_shutdown(void);
/* The video standard changed; reads "MachineVideoStandard" itself. Also
   called before vicii_init, when it only sets the timing values. */
void vicii_change_timing(struct c64_timing_s *timing);

struct canvas_s *vicii_get_canvas(void);
void vicii_set_canvas_refresh(int enable);
int vicii_get_screenshot_info(struct screenshot_s *screenshot);
void vicii_get_screen_info(struct raster_screen_info_s *info);

/* ------------------------------------------------------------------------ */
/* Register access ($D000-$D3FF, register = address & 0x3F) */

void vicii_store(WORD addr, BYTE value);
BYTE vicii_read(WORD addr);
/* The value a read would return, without side effects (monitor). */
BYTE vicii_peek(WORD addr);

/* The byte the chip leaves on the data bus in the first half of the current
   cycle; read by unconnected addresses after catching up. */
BYTE vicii_open_bus_read(void);
/* The same without catching up (CPU-port RAM cells). */
BYTE vicii_phi1_bus_byte(void);

/* ------------------------------------------------------------------------ */
/* RAM stores into the selected 16 KB video bank */

/* Store functions the memory map places in the pages of the bank the chip
   sees: the chip first catches up with its fetches, then the byte is
   written. Pages $x9 and $xF of the bank (relative to the bank: $39xx and
   $3Fxx) use the variants that also follow the idle byte. */
void vicii_ram_store(WORD addr, BYTE value);
void vicii_ram_store_39ff(WORD addr, BYTE value);
void vicii_ram_store_3fff(WORD addr, BYTE value);

/* ------------------------------------------------------------------------ */
/* Memory configuration */

/* Video bank 0-3 from CIA2 port A (through mem_set_vbank). */
void vicii_set_vbank(int bank);
void vicii_set_phi1_vbank(int bank);
void vicii_set_phi2_vbank(int bank);
/* The RAM array the chip fetches from (both phases, or one). */
void vicii_set_ram_base(BYTE *ram);
void vicii_set_phi1_ram_base(BYTE *ram);
void vicii_set_phi2_ram_base(BYTE *ram);
/* AND mask and OR value applied to the chip addresses of one phase. */
void vicii_set_phi1_addr_options(WORD mask, WORD offset);
void vicii_set_phi2_addr_options(WORD mask, WORD offset);
/* The character ROM is seen where (chip address & mask) == value; the
   machine sets 0x7000 / 0x1000 (banks 0 and 2, $1000-$1FFF). */
void vicii_set_chargen_addr_options(WORD mask, WORD value);
void vicii_set_phi1_chargen_addr_options(WORD mask, WORD value);
void vicii_set_phi2_chargen_addr_options(WORD mask, WORD value);
/* A cartridge changed what the chip fetches: recompute the pointers. */
void vicii_update_memory_ptrs_external(void);

/* ------------------------------------------------------------------------ */
/* Timing */

/* Runs the chip's due fetch and draw alarms up to the cycle of the access
   about to happen: write_cycles is the number of write cycles the current
   instruction ends with before a store, 0 before a read. Called by the
   CIAs and the machine glue; does nothing before vicii_init. */
void vicii_handle_pending_alarms(int write_cycles);

/* ------------------------------------------------------------------------ */
/* Light pen */

/* Falling edge of the light-pen line at clk (CIA1 port B bit 4, keyboard
   column 4). Only the first trigger of a frame is latched. */
void vicii_trigger_light_pen(cycle_count_t clk);

/* ------------------------------------------------------------------------ */
/* Settings and options */

int vicii_resources_init(void);
int vicii_cmdline_options_init(void);

/* ------------------------------------------------------------------------ */
/* Snapshot (module "VIC-II") */

int vicii_snapshot_write_module(struct snapshot_s *s);
int vicii_snapshot_read_module(struct snapshot_s *s);
/* Unsets the chip's alarms before the modules of a snapshot are read. */
void vicii_snapshot_prepare(void);

#endif
