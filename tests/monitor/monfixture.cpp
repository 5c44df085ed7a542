/* monfixture.cpp - the monitor on its own for tests (see monfixture.h). */
#include "monfixture.h"

#include <unistd.h>

#include "app/main.h"
#include "framework/lib.h"
#include "host/console.h"
#include "host/ui.h"

namespace {

BYTE ram_read(int bank, WORD addr, void *context)
{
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
    iface.mem_bank_peek = ram_read;
    iface.mem_bank_write = ram_write;
    iface.context = ram;
}

void MonFixture::start(mon_interface_t *main_if, mon_interface_t *drive_if[4])
{
    console_mode = 1;
    in = tmpfile();
    out = tmpfile();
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

std::string MonFixture::text()
{
    fflush(out);
    std::string s;
    rewind(out);
    int c;
    while ((c = fgetc(out)) != EOF)
        s.push_back((char)c);
    rewind(out);
    if (ftruncate(fileno(out), 0) != 0)
        ADD_FAILURE() << "cannot empty the console file";
    return s;
}

void MonFixture::type(const std::string &line)
{
    mon_process_line(lib_strdup(line.c_str()));
}
