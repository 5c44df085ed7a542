/* chipline.h - the interrupt line kinds the chip cores (CIA, VIA, TPI, RIOT)
 * hand to their owner's interrupt hook. The owner maps them onto its CPU's
 * interrupt status; a core only says which line it drives, or that it lets
 * go of it. */
#ifndef ZEMU_CHIPLINE_H
#define ZEMU_CHIPLINE_H

typedef enum chip_line_kind_e {
    CHIP_LINE_NONE = 0, /* releases the line */
    CHIP_LINE_NMI = 1,  /* the chip drives its CPU's NMI */
    CHIP_LINE_IRQ = 2   /* the chip drives its CPU's IRQ */
} chip_line_kind_t;

#endif
