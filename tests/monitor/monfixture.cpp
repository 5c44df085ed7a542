/* monfixture.cpp - the monitor on its own for tests (see monfixture.h). */
#include "monfixture.h"

#include <unistd.h>

#include "app/machine.h"
#include "app/main.h"
#include "framework/alarm.h"
#include "framework/lib.h"
#include "host/console.h"
#include "host/ui.h"
#include "machine/maincpu.h"
#include "support/cpubus.h"

namespace {

BYTE ram_read(int bank, WORD addr, void *context)
{
    // A WORD index reaches 0 to 0xFFFF, so ram must hold 64 KiB; bank plays no part.
    return ((BYTE *)context)[addr];
}

void ram_write(int bank, WORD addr, BYTE value, void *context)
{
    ((BYTE *)context)[addr] = value;
}

} // namespace

MonRamCpu::MonRamCpu(BYTE *ram)
{
    iface.cpu_regs = &regs;
    iface.int_status = &int_status;
    iface.clk = &clk;
    iface.mem_bank_read = ram_read;
    // Reading plain RAM changes nothing, so peek can share the read function.
    iface.mem_bank_peek = ram_read;
    iface.mem_bank_write = ram_write;
    iface.context = ram;
}

void MonFixture::start(mon_interface_t *main_if, mon_interface_t *drive_if[4])
{
    console_mode = 1;
    in = tmpfile();
    out = tmpfile();
    // The streams are set before the window opens and detached again before TearDown closes them.
    host_console_set_streams(in, out);
    mon_cpu6502_init(&cpu);
    mon_cpu_type_t *cpus[] = {&cpu, nullptr};
    mon_init(main_if, drive_if, cpus);
    mon_state.console = ui_monitor_window_open();
}

void MonFixture::TearDown()
{
    ui_monitor_window_close();
    mon_state.console = nullptr;
    host_console_set_streams(nullptr, nullptr);
    fclose(in);
    fclose(out);
    mon_shutdown();
}

void MonMainCpuFixture::start_on_main_cpu(mon_interface_t *drive_if[4])
{
    cpubus_flat_setup();
    if (maincpu_monitor_interface == nullptr)
        maincpu_monitor_interface = mon_interface_alloc();
    start(maincpu_monitor_interface_get(), drive_if);
}

void MonMainCpuFixture::TearDown()
{
    // The base goes first, so that mon_shutdown runs while the interface given to mon_init still
    // exists.
    MonFixture::TearDown();
    mon_interface_free(maincpu_monitor_interface);
    maincpu_monitor_interface = nullptr;
    interrupt_status_destroy(maincpu_int_status);
    maincpu_int_status = nullptr;
    alarm_context_destroy(maincpu_alarm_context);
    maincpu_alarm_context = nullptr;
}

std::string MonDriveMapFixture::in_child(
    const std::function<std::string(const TestTempDir &)> &body)
{
    // Created in the parent, so the folder outlives the child, whose _exit runs no destructors.
    TestTempDir tmp;
    if (!tmp.ok()) {
        ADD_FAILURE() << "no temporary folder";
        return "";
    }
    // The child's memory is lost when it exits, so the body's text comes back through a file.
    EXPECT_EXIT(
        {
            tmp.write("seen", body(tmp));
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string seen = TestTempDir::read(tmp.file("seen"));
    return seen == "<missing>" ? "" : seen;
}

std::string MonFixture::text()
{
    fflush(out);
    std::string s;
    rewind(out);
    // An int keeps EOF apart from a 0xFF byte.
    int c;
    while ((c = fgetc(out)) != EOF)
        s.push_back((char)c);
    // Truncating does not move the file position. After reading the 3 bytes of "\t1\n" it would
    // stay at 3, and the next output would follow three zero bytes.
    rewind(out);
    if (ftruncate(fileno(out), 0) != 0)
        ADD_FAILURE() << "cannot empty the console file";
    return s;
}

void MonFixture::type(const std::string &line)
{
    mon_process_line(lib_strdup(line.c_str()));
}
