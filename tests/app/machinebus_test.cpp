/* Tests of the serial-bus slot code: empty slots answer "device not
 * present", attaching replaces a device and clears its channel state,
 * detaching gives the slot its empty operations back. */
#include <gtest/gtest.h>

#include "app/machinebus.h"
#include "support/logcapture.h"

namespace {

static int dev_read(void *context, BYTE *data, unsigned int channel)
{
    *data = 0x41;
    return 0;
}
static int dev_write(void *context, BYTE data, unsigned int channel)
{
    return 0;
}
static int dev_open(void *context, const BYTE *name, unsigned int length, unsigned int channel)
{
    return 0;
}
static int dev_close(void *context, unsigned int channel)
{
    return 0;
}
static void dev_flush(void *context, unsigned int channel) {}
// Returns 2, which differs from both dev_read's 0 and the empty slot's 0x80, so the result tells
// whose operation ran.
static int other_read(void *context, BYTE *data, unsigned int channel)
{
    return 2;
}

/* Every operation of an empty slot answers 0x80 and nothing flushes. */
static void expect_empty(unsigned int unit)
{
    serial_device_t *d = serial_device_get(unit);
    BYTE b = 0;
    EXPECT_EQ(d->in_use, 0) << unit;
    EXPECT_EQ(d->read_byte(nullptr, &b, 0), 0x80) << unit;
    EXPECT_EQ(d->write_byte(nullptr, 0x20, 1), 0x80) << unit;
    EXPECT_EQ(d->open_channel(nullptr, (const BYTE *)"$", 1, 0), 0x80) << unit;
    EXPECT_EQ(d->close_channel(nullptr, 15), 0x80) << unit;
    // Unlike the other four operations, which can be called on an empty slot, flush_channel is
    // null there, so a caller has to test it first.
    EXPECT_EQ(d->flush_channel, nullptr) << unit;
}

class MachinebusTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        // The slots are shared by the whole program, so all 16 are emptied before each test and
        // again after it.
        for (unsigned int u = 0; u < 16; u++)
            machine_bus_detach_device(u);
        machine_bus_slots_init();
    }
    void TearDown() override
    {
        for (unsigned int u = 0; u < 16; u++)
            machine_bus_detach_device(u);
    }
};

TEST_F(MachinebusTest, EveryEmptySlotAnswersDeviceNotPresent)
{
    EXPECT_EQ(machine_bus_default_status(), 0x80);
    for (unsigned int u = 0; u < 16; u++)
        expect_empty(u);
}

TEST_F(MachinebusTest, AttachStoresTheDeviceWithAllChannelsClosed)
{
    serial_device_t *d = serial_device_get(8);
    // Channel state is made non-zero first; otherwise the zeros checked below could simply be left
    // from set-up. Channel 15 covers the end of the arrays.
    d->isopen[3] = 2;
    d->nextok[15] = 1;
    EXPECT_EQ(machine_bus_attach_device(8, "CBM Disk Drive", dev_read, dev_write, dev_open,
                                        dev_close, dev_flush),
              0);
    EXPECT_EQ(d->in_use, 1);
    EXPECT_STREQ(d->name, "CBM Disk Drive");
    EXPECT_EQ(d->read_byte, dev_read);
    EXPECT_EQ(d->flush_channel, dev_flush);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(d->isopen[i], 0) << i;
        EXPECT_EQ(d->nextok[i], 0) << i;
    }
    // The neighbouring slot must be untouched by the attach to unit 8.
    expect_empty(9);
}

TEST_F(MachinebusTest, AttachingToAnOccupiedSlotReplacesTheDevice)
{
    machine_bus_attach_device(4, "Printer", dev_read, dev_write, dev_open, dev_close, dev_flush);
    // The same pointer is used after the second attach: the device is replaced inside its slot,
    // which stays where it is.
    serial_device_t *d = serial_device_get(4);
    d->isopen[0] = 2;
    d->nextok[0] = 1;
    // No detach comes in between. The null flush function shows that every operation is
    // overwritten, even when the new device has none, so dev_flush does not linger.
    machine_bus_attach_device(4, "FS Drive", other_read, dev_write, dev_open, dev_close, nullptr);
    EXPECT_STREQ(d->name, "FS Drive");
    BYTE b = 0;
    EXPECT_EQ(d->read_byte(nullptr, &b, 0), 2);
    EXPECT_EQ(d->flush_channel, nullptr);
    EXPECT_EQ(d->isopen[0], 0);
    EXPECT_EQ(d->nextok[0], 0);
}

/* A detached slot must not keep the departed device's operations: callers
   call them without looking at in_use. */
TEST_F(MachinebusTest, DetachRestoresTheEmptyOperations)
{
    machine_bus_attach_device(8, "CBM Disk Drive", dev_read, dev_write, dev_open, dev_close,
                              dev_flush);
    EXPECT_EQ(machine_bus_detach_device(8), 0);
    // The name goes as well; expect_empty does not check it.
    EXPECT_EQ(serial_device_get(8)->name, nullptr);
    expect_empty(8);

    /* Detaching an empty slot changes nothing. */
    EXPECT_EQ(machine_bus_detach_device(8), 0);
    expect_empty(8);
}

// Valid units are 0 to 15. The two refusals differ, 1 from attach and -1 from detach, and only one
// of them logs a message.
TEST_F(MachinebusTest, Unit16IsRefused)
{
    LogCapture log;
    EXPECT_EQ(machine_bus_attach_device(16, "X", dev_read, dev_write, dev_open, dev_close,
                                        nullptr),
              1);
    EXPECT_EQ(machine_bus_detach_device(16), -1);
    EXPECT_EQ(log.text(), "Illegal device number 16.\n");
    // If 16 were cut to four bits it would become unit 0, so that slot is checked for a stray
    // device.
    expect_empty(0);
}

} // namespace
