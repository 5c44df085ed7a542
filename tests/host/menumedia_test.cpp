/* menumedia_test.cpp - the media, device and sound menus of the Esc menu on
 * the whole machine with the free replacement ROMs: blank disk images
 * (names, the format name checked by cc1541, the replace question),
 * attaching disks (the image browser's autostart, the same file again, a
 * name that differs only in case, a bad file), the fliplist, tapes,
 * cartridges and the freeze button, snapshots written and loaded, the
 * joystick ports and key sets, and the settings of the drives, the sound,
 * the REU, the host directories and the printers.
 *
 * Each test runs in a child process (gtest death-test fork) with scripted
 * keys (menu_fixture.h). A Script counts the keys that are read, so that a
 * test can name the screen that stood after some keys. */
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ioutil.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/kbdint.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "menu_fixture.h"
#include "peripherals/cart.h"
#include "storage/attach.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "storage/vdrive.h"
#include "support/freeroms.h"
#include "support/hosttools.h"

namespace {

/* Keys with marks: mark() is the number of the read that shows the screen
   after every key added so far (actions read no key). */
struct Script {
    // Keys and actions in the order they are played; run() copies the list into the KeyScript that
    // feeds the menu.
    std::vector<ScriptKey> keys;
    // Number of entries in keys that carry no action. It changes only in add(), which every other
    // way of filling the script goes through.
    int reads = 0;

    // Appends the entries and counts those that use up a key read. Adding B, T and then an action
    // raises reads by 2, not 3, because an action runs between two reads. Returns the script so
    // that calls can be chained.
    Script &add(const std::vector<ScriptKey> &more)
    {
        for (const ScriptKey &k : more) {
            keys.push_back(k);
            reads += k.action ? 0 : 1;
        }
        return *this;
    }
    Script &add(const ScriptKey &k) { return add(std::vector<ScriptKey>{k}); }
    Script &type(const char *text) { return add(keys::typed(text)); }
    Script &act(std::function<void()> action) { return add(keys::act(std::move(action))); }
    // Reads are numbered from 0, so a mark taken before any key is 0 and names the screen the menu
    // opened with. The screen for mark n exists only if the menu asks for a key once more after n
    // keys; that is why a further key, mostly the closing Tab, follows the last mark of a script.
    int mark() const { return reads; }
};

/* Runs the menu from the root item with hotkey first_key. */
std::unique_ptr<KeyScript> run(const Script &s, int first_key)
{
    // The KeyScript is handed back after the menu has ended, since it holds the recorded screens
    // that the marks are looked up in.
    std::unique_ptr<KeyScript> script(new KeyScript(s.keys));
    run_menu(*script, first_key);
    return script;
}

// The current directory, or an empty string when it can't be found out. The buffer from
// ioutil_current_dir() belongs to the caller and is freed here once copied.
std::string cwd(void)
{
    char *dir = ioutil_current_dir();
    std::string out = dir != nullptr ? dir : "";
    free(dir);
    return out;
}

// The whole file as bytes. A file that can't be opened gives an empty string, so the callers'
// checks on size or content fail for a missing file as well.
std::string file_text(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// Creates the file or replaces its old content. The stream is a temporary, closed at the end of
// the statement, so the data is in the file before the caller goes on.
void spit(const std::string &name, const std::string &data)
{
    std::ofstream(name, std::ios::binary) << data;
}

/* A 30-column value shows the start of a longer path. */
std::string shown(const std::string &value)
{
    // Values of 30 characters or fewer come back unchanged, so the length of the temporary
    // directory's path doesn't matter to the caller.
    return value.substr(0, 30);
}

/* A BASIC program at $0801: 10 PRINT "<text>". */
std::string print_program(const std::string &text)
{
    // The length 5 is given because the literal holds a zero byte, the high byte of line number
    // 10, at which a plain C string would end. $99 is the BASIC token for PRINT; the zero at the
    // end closes the line.
    std::string line = std::string("\x0A\x00\x99\x20\"", 5) + text + "\"" + std::string(1, '\0');
    // Address of the line after this one: the load address, 2 bytes for the link itself, then the
    // line. For the text ONE the line has 5 + 3 + 1 + 1 = 10 bytes, so the link is $0801 + 2 + 10
    // = $080D.
    unsigned int next = 0x0801 + 2 + (unsigned int)line.size();
    // The load address $0801 and then the link, both low byte first as the 6510 stores them.
    std::string prg = {'\x01', '\x08', (char)(next & 0xFF), (char)(next >> 8)};
    // A link of two zero bytes marks the end of the program.
    return prg + line + std::string(2, '\0');
}

/* A D64 made by cc1541 holding the named files (name, content). */
void make_disk(const std::string &image, const std::vector<std::pair<std::string, std::string>> &files)
{
    // The argument list starts with the program's own name. Each file adds a -f/-w pair, its name
    // on the disk and the host file to read, and the image comes last. The order of files is the
    // order in which the browser test expects them in the directory.
    std::vector<std::string> args = {"cc1541", "-q", "-n", "FIXTURE"};
    for (const auto &f : files) {
        // cc1541 reads its input from host files, so the content is first written as <name>.prg in
        // the current directory, the one the tool is run in.
        spit(f.first + ".prg", f.second);
        args.insert(args.end(), {"-f", f.first, "-w", f.first + ".prg"});
    }
    args.push_back(image);
    if (run_tool_in(cwd(), args) != 0)
        c64machine_exit(false, "cc1541 failed on " + image);
}

/* The item's value on the last screen that shows it (the last one may
   be under a box). */
std::string last_value(const KeyScript &script, const std::string &label)
{
    // Walks back from the newest screen to the first. item_value() answers with a text starting
    // "(no item" when the label isn't on a screen; rfind with position 0 tests just the start of
    // the value.
    for (int i = script.reads() - 1; i >= 0; i--) {
        std::string value = item_value(script.screen(i), label);
        if (value.rfind("(no item", 0) != 0)
            return value;
    }
    // No screen showed the item: the same form of text as item_value() gives, so a comparison
    // fails with the label in its message.
    return "(no item " + label + ")";
}

// Fixture for the tests below. On top of what FreeRomsTest asks for, it needs cc1541, which builds
// and checks the disk images.
class MenuMediaTest : public FreeRomsTest {
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        // A skip in the base class only returns from the base SetUp(), so it has to be tested for
        // here before going on.
        if (IsSkipped())
            return;
        if (!have_tool("cc1541"))
            GTEST_SKIP() << "cc1541 is not installed";
    }
};

/* ---- blank disks ---- */

[[noreturn]] void child_BlankDiskNamesGetTheTypesExtension(const std::string &roms)
{
    start(roms);
    Script s;
    s.add(keys::ch('b')).add(keys::ch('t')).add(keys::ch('7'));
    // The script notes a mark after each change, and the checks follow once the menu has ended,
    // each on the screen recorded at its mark.
    int type = s.mark();
    s.add(keys::ch('n')).type("game").add(keys::enter);
    int game = s.mark();
    // The box opens with the present name in it. Eight deletes clear "game.d71", and in the next
    // step "game.img", which is also eight characters long.
    s.add(keys::ch('n')).add(keys::repeat(keys::del, 8)).type("game.img").add(keys::enter);
    int img = s.mark();
    // The dot belongs to the directory, not to the file name, so the name still counts as having
    // no extension and gets .d71.
    s.add(keys::ch('n')).add(keys::repeat(keys::del, 8)).type("dir.x/game").add(keys::enter);
    int dir = s.mark();
    /* Esc keeps the name. */
    s.add(keys::ch('n')).type("other").add(keys::esc);
    int esc = s.mark();
    s.add(keys::tab);
    auto script = run(s, 'A');
    expect_equal("type", item_value(script->screen(type), "Disk Image Type"), "D71");
    expect_equal("game", item_value(script->screen(game), "Disk Image Name:"), "game.d71");
    expect_equal("game.img", item_value(script->screen(img), "Disk Image Name:"), "game.img");
    expect_equal("dir.x/game", item_value(script->screen(dir), "Disk Image Name:"), "dir.x/game.d71");
    expect_equal("after Esc", item_value(script->screen(esc), "Disk Image Name:"), "dir.x/game.d71");
    c64machine_exit(true, "names");
}

TEST_F(MenuMediaTest, BlankDiskNamesGetTheTypesExtension)
{
    // gtest runs the call in a child process, so the machine started there leaves no state behind
    // for other tests. The child must end with status 0 and its error output must contain the text
    // of the final c64machine_exit().
    EXPECT_EXIT(child_BlankDiskNamesGetTheTypesExtension(roms), ::testing::ExitedWithCode(0), "child ok: names");
}

/* The format name "TEST,ZZ": cc1541 takes the image as a valid one and
   writes into it; the header holds the name and the ID, and unit 8 reads
   cc1541's file back. */
[[noreturn]] void child_FormatNameMakesAValidDisk(const std::string &roms)
{
    start(roms);
    Script s;
    s.add(keys::ch('b')).add(keys::ch('n')).type("test").add(keys::enter);
    s.add(keys::ch('f')).type("TEST,ZZ").add(keys::enter);
    int format = s.mark();
    s.add(keys::ch('c')).add(keys::tab);
    auto script = run(s, 'A');
    expect_equal("format name", item_value(script->screen(format), "Format name"), "TEST,ZZ");
    // A 35-track D64 has 683 sectors of 256 bytes, 174848 in all. A file that was not created
    // reads as empty and fails here too.
    if (file_text("test.d64").size() != 174848)
        c64machine_exit(false, "test.d64 is not a D64");

    // The filler makes the file span several sectors, so that reading it back follows the sector
    // chain: 30 bytes of program and 700 of filler are 730, which at 254 data bytes a sector take
    // three sectors.
    const std::string data = print_program("WRITTEN BY CC1541") + std::string(700, 'x');
    spit("data.prg", data);
    if (run_tool_in(cwd(), {"cc1541", "-q", "-V", "-f", "data", "-w", "data.prg", "test.d64"}) != 0)
        c64machine_exit(false, "cc1541 -V refused the image");
    // Attached only after cc1541 has written its file, so that unit 8 opens the image with the new
    // directory entry in it.
    if (attach_disk(8, "test.d64") < 0)
        c64machine_exit(false, "attach");
    std::string image = file_text("test.d64");
    // Tracks 1 to 17 have 21 sectors each: 17 * 21 * 256 = 91392 = $16500.
    const size_t header = 0x16500; /* track 18, sector 0 */
    // The name field is padded with $A0. Comparing six bytes checks the four letters and also that
    // the padding starts right after them, so ",ZZ" did not end up in the name.
    expect_equal("disk name", image.substr(header + 0x90, 6), "TEST\xA0\xA0");
    expect_equal("disk ID", image.substr(header + 0xA2, 2), "ZZ");

    vdrive_t *vdrive = attach_get_vdrive(8);
    // The name was given to cc1541 in lower case, but is opened with the codes of the capital
    // letters, which are the PETSCII codes of unshifted letters. The last argument, 2, is the
    // secondary address; the read and close calls must use the same one.
    if (vdrive_iec_open(vdrive, (const BYTE *)"DATA", 4, 2) != 0)
        c64machine_exit(false, "unit 8 does not open DATA");
    std::string read;
    BYTE b = 0;
    // Ends at the first nonzero status. The size test stops a read that doesn't end: at most one
    // byte more than the file is collected, which is enough to make the comparison below fail.
    while (vdrive_iec_read(vdrive, &b, 2) == 0 && read.size() <= data.size())
        read.push_back((char)b);
    vdrive_iec_close(vdrive, 2);
    if (read != data)
        c64machine_exit(false, "unit 8 read " + std::to_string(read.size()) + " bytes, not the file");
    c64machine_exit(true, "format");
}

TEST_F(MenuMediaTest, FormatNameMakesAValidDisk)
{
    EXPECT_EXIT(child_FormatNameMakesAValidDisk(roms), ::testing::ExitedWithCode(0), "child ok: format");
}

[[noreturn]] void child_CreateAsksBeforeReplacing(const std::string &roms)
{
    start(roms);
    // 1000 bytes can't be mistaken for a new image, so the content shows whether the file was left
    // alone and its size whether it was replaced.
    const std::string junk(1000, 'j');
    spit("old.d64", junk);
    Script s;
    s.add(keys::ch('b')).add(keys::ch('c'));
    int no_name = s.mark();
    // Space closes the message, and B opens the blank disk menu again. "old" gets the extension of
    // the default type and so meets the existing old.d64.
    s.add(keys::space).add(keys::ch('b')).add(keys::ch('n')).type("old").add(keys::enter).add(keys::ch('c'));
    int question = s.mark();
    s.add(keys::ch('n'));
    // The action runs when the menu asks for its next key, so N has been dealt with by then, while
    // the Y further down has not yet been read.
    s.act([&junk] {
        if (file_text("old.d64") != junk)
            c64machine_exit(false, "N changed the file");
    });
    /* The attach items ask as well; Y replaces the file. */
    s.add(keys::ch('b')).add(keys::ch('8'));
    int again = s.mark();
    s.add(keys::ch('y')).add(keys::tab);
    auto script = run(s, 'A');
    expect_shown("no name", script->screen(no_name), "Specify a disk image name.");
    expect_shown("exists", script->screen(question), "The specified file already exists.  Replace?  (Y/N)");
    expect_shown("exists", script->screen(again), "The specified file already exists.  Replace?  (Y/N)");
    if (file_text("old.d64").size() != 174848)
        c64machine_exit(false, "Y did not replace the file");
    // The name is the relative one typed in the menu. Images picked in the file selector are
    // attached under their full path instead, as the attach test below expects.
    const char *attached = attach_get_disk_name(8);
    if (attached == nullptr || std::string(attached) != "old.d64")
        c64machine_exit(false, "not attached to drive 8");
    c64machine_exit(true, "replace");
}

TEST_F(MenuMediaTest, CreateAsksBeforeReplacing)
{
    EXPECT_EXIT(child_CreateAsksBeforeReplacing(roms), ::testing::ExitedWithCode(0), "child ok: replace");
}

/* ---- attaching ---- */

std::string attached_name(void)
{
    // The null of an empty drive becomes "(none)", the text the menu shows for it, so that it can
    // be compared and printed as a string.
    const char *name = attach_get_disk_name(8);
    return name != nullptr ? name : "(none)";
}

/* "A.d64" is listed before "a.d64"; the selector's type-ahead finds it
   first, and it is preselected while attached. */
[[noreturn]] void child_AttachComparesNamesExactly(const std::string &roms)
{
    start(roms);
    const std::string dir = cwd();
    // The two images differ in content and have names that differ in case only, which takes a file
    // system that tells the two apart.
    make_disk("A.d64", {{"upper", print_program("UPPER")}});
    make_disk("a.d64", {{"lower", print_program("LOWER")}});
    spit("bad.d64", std::string(5000, 'b'));
    Script s;
    int none = s.mark();
    // 8 opens the file selector for drive 8, the typed letter moves to the first match, and Enter
    // attaches it.
    s.add(keys::ch('8')).type("a").add(keys::enter);
    int upper = s.mark();
    s.act([dir] {
        expect_equal("attached", attached_name(), dir + "/A.d64");
        /* Attaching it again would fail now. */
        spit("A.d64", std::string(5000, 'j'));
    });
    // The selector opens on the attached A.d64, so Enter alone picks it again. Its content is junk
    // by now: a second attach would bring up "Invalid disk image.", and the check on this screen
    // looks for the absence of that message.
    s.add(keys::ch('8')).add(keys::enter);
    int same = s.mark();
    s.act([dir] { expect_equal("after the same file", attached_name(), dir + "/A.d64"); });
    // One step down from the preselected A.d64 is a.d64. If names were compared without regard to
    // case, this would count as the same file and A.d64 would stay attached.
    s.add(keys::ch('8')).add(keys::down).add(keys::enter);
    s.act([dir] { expect_equal("other case", attached_name(), dir + "/a.d64"); });
    // Home leaves the preselected entry, so the search for "bad" starts from the top of the list.
    s.add(keys::ch('8')).add(keys::home).type("bad").add(keys::enter);
    int bad = s.mark();
    s.add(keys::space).add(keys::tab);
    auto script = run(s, 'A');
    expect_equal("before", item_value(script->screen(none), "Drive #8:"), "(none)");
    expect_equal("after", item_value(script->screen(upper), "Drive #8:"), shown(dir + "/A.d64"));
    if (shows(script->screen(same), "Invalid disk image."))
        c64machine_exit(false, "the same file was attached again");
    expect_shown("bad file", script->screen(bad), "Invalid disk image.");
    c64machine_exit(true, "attach");
}

TEST_F(MenuMediaTest, AttachComparesNamesExactly)
{
    EXPECT_EXIT(child_AttachComparesNamesExactly(roms), ::testing::ExitedWithCode(0), "child ok: attach");
}

/* The second program chosen in the browser autostarts; the free ROMs
   speak IEC to unit 8 as its bus-level device. */
int second_program_poll(void *data)
{
    // Zero keeps the poll going. Once the text is on the C64 screen the child ends with success;
    // otherwise the deadline set in browser_body() ends it.
    if (c64machine_screen_text().find("SECOND PROGRAM RUNS") == std::string::npos)
        return 0;
    c64machine_exit(true, "browser");
}

void browser_body(void)
{
    make_disk("two.d64", {{"first", print_program("FIRST PROGRAM RUNS")},
                          {"second", print_program("SECOND PROGRAM RUNS")}});
    Script s;
    // Space, in place of Enter, lists the programs in the selected image. Down moves from the
    // first to the second, and Enter starts that one. No Tab follows, because the choice itself
    // has to close the menus.
    s.add(keys::ch('8')).type("two").add(keys::space).add(keys::down).add(keys::enter);
    auto script = run(s, 'A');
    // Two signs that the emulation has the host back: the text screen is gone and key events go to
    // the emulator's own handler again.
    if (textscreen_is_shown() || keyboard_get_vector() != kbdint_handler)
        c64machine_exit(false, "the menus did not close");
    // The program can run only after this function has returned to the machine, so the check is
    // left to a poll, first after a tenth of an emulated second and then at that interval, with a
    // limit of 30 seconds.
    c64machine_poll(maincpu_clk + PAL_SECOND / 10, PAL_SECOND / 10, second_program_poll, nullptr);
    c64machine_deadline(30 * PAL_SECOND, "the second program did not run");
}

TEST_F(MenuMediaTest, ProgramChosenInTheBrowserAutostarts)
{
    EXPECT_EXIT(run_in_trap(roms, browser_body, "", {{"DriveTrueEmulation", "0"}, {"IECDevice8", "1"}}),
                ::testing::ExitedWithCode(0), "child ok: browser");
}

/* ---- cartridges ---- */

[[noreturn]] void child_CartridgeItems(const std::string &roms)
{
    start(roms);
    {
        /* The freeze button with no cartridge: the menus close. */
        Script s;
        // The script ends with F and has no Tab: the item is expected to leave the menus by
        // itself.
        s.add(keys::ch('f'));
        auto script = run(s, 'R');
        if (textscreen_is_shown() || keyboard_get_vector() != kbdint_handler)
            c64machine_exit(false, "Cartridge Freeze did not resume");
    }
    const std::string dir = cwd();
    // 8192 bytes, the size of an 8 KB cartridge, which the 8 item of the attach menu takes as a
    // raw image.
    spit("game.bin", std::string(8192, '\x42'));
    {
        Script s;
        s.add(keys::ch('c')).add(keys::ch('8')).type("game").add(keys::enter);
        int attached = s.mark();
        s.add(keys::tab);
        auto script = run(s, 'A');
        expect_equal("attached", item_value(script->screen(attached), "Cartridge:"), shown(dir + "/game.bin"));
        // The null test has to come first, as comparing a null pointer with a std::string is
        // undefined.
        if (cart_get_file_name() == nullptr || cart_get_file_name() != dir + "/game.bin")
            c64machine_exit(false, "no cartridge attached");
    }
    // A new script starts counting at 0 again, so "before" is the screen on which the Detach menu
    // opens.
    Script s;
    int before = s.mark();
    s.add(keys::ch('c'));
    int after = s.mark();
    s.add(keys::tab);
    auto script = run(s, 'D');
    expect_equal("detach before", item_value(script->screen(before), "Cartridge:"), shown(dir + "/game.bin"));
    expect_equal("detach after", item_value(script->screen(after), "Cartridge:"), "(none)");
    if (cart_get_file_name() != nullptr)
        c64machine_exit(false, "the cartridge stayed");
    c64machine_exit(true, "cartridge");
}

TEST_F(MenuMediaTest, CartridgeItems)
{
    EXPECT_EXIT(child_CartridgeItems(roms), ::testing::ExitedWithCode(0), "child ok: cartridge");
}

/* The fliplist of drive 8: two images added, then "next" flips to the
   other one and resumes. */
[[noreturn]] void child_FliplistFlips(const std::string &roms)
{
    start(roms);
    make_disk("one.d64", {{"one", print_program("ONE")}});
    make_disk("two.d64", {{"two", print_program("TWO")}});
    // The fliplist's add item takes the image that is in the drive, so each one is attached before
    // the menu is run. After the loop two.d64 is still in drive 8.
    for (const char *image : {"one.d64", "two.d64"}) {
        if (attach_disk(8, image) < 0)
            c64machine_exit(false, image);
        Script s;
        s.add(keys::ch('f')).add(keys::ch('a')).add(keys::tab);
        run(s, 'A');
    }
    Script s;
    s.add(keys::ch('f')).add(keys::ch('n'));
    run(s, 'A');
    if (textscreen_is_shown())
        c64machine_exit(false, "the next image did not resume");
    // With two entries, the one after two.d64 is one.d64. The name is relative because that is how
    // attach_disk() was given it.
    expect_equal("flipped", attached_name(), "one.d64");
    c64machine_exit(true, "fliplist");
}

TEST_F(MenuMediaTest, FliplistFlips)
{
    EXPECT_EXIT(child_FliplistFlips(roms), ::testing::ExitedWithCode(0), "child ok: fliplist");
}

/* ---- tapes ---- */

[[noreturn]] void child_TapeItems(const std::string &roms)
{
    start(roms);
    const std::string dir = cwd();
    // An image made by the emulator itself is the good tape; the 100 bytes of bad.tap serve as the
    // one to be refused.
    if (tap_create("deck.tap") < 0)
        c64machine_exit(false, "deck.tap");
    spit("bad.tap", std::string(100, 'b'));
    Script s;
    int none = s.mark();
    s.add(keys::ch('t')).type("deck").add(keys::enter);
    int attached = s.mark();
    s.add(keys::ch('t')).add(keys::home).type("bad").add(keys::enter);
    int bad = s.mark();
    s.add(keys::space).add(keys::tab);
    auto script = run(s, 'A');
    expect_equal("before", item_value(script->screen(none), "Tape:"), "(none)");
    expect_equal("after", item_value(script->screen(attached), "Tape:"), shown(dir + "/deck.tap"));
    expect_shown("bad file", script->screen(bad), "Invalid tape image.");
    // Detaching sits under another root item, so it takes a second run of the menu with a script
    // and marks of its own.
    Script d;
    d.add(keys::ch('t'));
    int detached = d.mark();
    d.add(keys::tab);
    auto detach = run(d, 'D');
    expect_equal("detached", item_value(detach->screen(detached), "Tape:"), "(none)");
    if (tape_get_file_name() != nullptr)
        c64machine_exit(false, "the tape stayed");
    c64machine_exit(true, "tape");
}

TEST_F(MenuMediaTest, TapeItems)
{
    EXPECT_EXIT(child_TapeItems(roms), ::testing::ExitedWithCode(0), "child ok: tape");
}

/* ---- snapshots ---- */

int snapshot_poll(void *data)
{
    // Called in the resumed machine, a little after the load. The value set before saving must
    // still be in RAM, which shows that the machine runs on with the loaded memory.
    if (c64_ram[0xC000] != 0x5A)
        c64machine_exit(false, "the loaded RAM did not stay");
    c64machine_exit(true, "snapshot");
}

void snapshot_body(void)
{
    // The marker that travels through the snapshot: $5A is saved, overwritten with $A5 from within
    // the script, and must be $5A again after the load.
    c64_ram[0xC000] = 0x5A;
    Script s;
    // End goes to the last item, which does the saving. With no file name set yet, it must answer
    // with a message.
    s.add(keys::ch('w')).add(keys::end).add(keys::enter);
    int no_name = s.mark();
    s.add(keys::space).add(keys::ch('f')).type("snap").add(keys::enter);
    int named = s.mark();
    /* "Save _Disks:" holds the hotkey D before "_Do it!". */
    s.add(keys::ch('d')).add(keys::ch('r'));
    int toggled = s.mark();
    s.add(keys::end).add(keys::enter);
    int saved = s.mark();
    // Space closes the success message with the cursor still on the last item, so Enter saves once
    // more and now finds the file in place.
    s.add(keys::space).add(keys::enter);
    int question = s.mark();
    s.add(keys::ch('y'));
    int saved_again = s.mark();
    s.add(keys::space).add(keys::esc);
    // Changed after the last save and before the load, so that a load which did nothing would
    // leave $A5 and be noticed.
    s.act([] { c64_ram[0xC000] = 0xA5; });
    s.add(keys::ch('l')).type("snap").add(keys::enter);
    auto script = run(s, 'F');
    expect_shown("no name", script->screen(no_name), "Specify a file name first.");
    expect_equal("name", item_value(script->screen(named), "File name:"), "snap.zsf");
    expect_equal("disks", item_value(script->screen(toggled), "Save Disks:"), "On");
    expect_equal("ROMs", item_value(script->screen(toggled), "Save ROMs:"), "On");
    expect_shown("saved", script->screen(saved), "Snapshot saved successfully.");
    expect_shown("again", script->screen(question), "The specified file already exists.  Replace?  (Y/N)");
    expect_shown("saved again", script->screen(saved_again), "Snapshot saved successfully.");
    if (textscreen_is_shown())
        c64machine_exit(false, "the load did not resume");
    if (c64_ram[0xC000] != 0x5A)
        c64machine_exit(false, "the snapshot's RAM was not loaded");
    // The times count from the clock as it stands after the load. The poll comes after a tenth of
    // a second, well before the deadline, which is reached only if the poll did not end the child.
    c64machine_poll(maincpu_clk + PAL_SECOND / 10, PAL_SECOND, snapshot_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "the machine stopped");
}

TEST_F(MenuMediaTest, SnapshotWrittenAndLoaded)
{
    EXPECT_EXIT(run_in_trap(roms, snapshot_body), ::testing::ExitedWithCode(0), "child ok: snapshot");
}

/* ---- joysticks ---- */

[[noreturn]] void child_JoystickSwapAndKeySets(const std::string &roms)
{
    start(roms);
    // The ports start with different devices, since a swap of equal ones could not be seen. After
    // it port 1 holds 4, shown as "Joystick #1", and port 2 holds 2, shown as "Keyset A".
    resources_set_value("JoyDevice1", 2);
    resources_set_value("JoyDevice2", 4);
    {
        Script s;
        s.add(keys::ch('s'));
        int swapped = s.mark();
        s.add(keys::tab);
        auto script = run(s, 'J');
        expect_equal("port 1", int_setting("JoyDevice1"), "4");
        expect_equal("port 2", int_setting("JoyDevice2"), "2");
        expect_equal("port 1 value", item_value(script->screen(swapped), "Port #1:"), "Joystick #1");
        expect_equal("port 2 value", item_value(script->screen(swapped), "Port #2:"), "Keyset A");
    }
    /* The capture's last key wait hands out one key more (Home here)
       before it returns; the menu then reads Tab with the item shown. */
    resources_set_value("KeySet1North", 30);
    // Left Alt as a bare key without a character. Its action is null, so Script counts it as a
    // read.
    const ScriptKey left_alt{KEY_ALT, 0, "Left Alt", nullptr};
    {
        Script s;
        s.add(keys::ch('a')).add(keys::ch('8'));
        int box = s.mark();
        // Alt must not be taken as the direction's key: the setting has to end at 0, which comes
        // from the Esc after it, and neither at Alt's code nor at the earlier 30.
        s.add(left_alt).add(keys::esc).add(keys::home).add(keys::tab);
        auto script = run(s, 'J');
        expect_shown("box", script->screen(box), "Press key for direction North (Esc for none)...");
        expect_equal("KeySet1North after Esc", int_setting("KeySet1North"), "0");
        expect_equal("None", last_value(*script, "8: North:"), "None");
    }
    Script s;
    // Q has scancode 16, and that number is what the setting stores; the menu shows the name that
    // belongs to it.
    s.add(keys::ch('a')).add(keys::ch('8')).add(keys::ch('q')).add(keys::home).add(keys::tab);
    auto script = run(s, 'J');
    expect_equal("KeySet1North", int_setting("KeySet1North"), "16");
    expect_equal("Q", last_value(*script, "8: North:"), kbdint_scancode_name(16));
    c64machine_exit(true, "joystick");
}

TEST_F(MenuMediaTest, JoystickSwapAndKeySets)
{
    EXPECT_EXIT(child_JoystickSwapAndKeySets(roms), ::testing::ExitedWithCode(0), "child ok: joystick");
}

/* ---- settings ---- */

/* The IEEE-488 models need the interface cartridge; a dual drive on unit
   8 takes unit 9. */
[[noreturn]] void child_DriveModels(const std::string &roms)
{
    /* A 1541 ROM and the 8250's on the system path. */
    static TestTempDir drive_roms;
    // Only the presence and size of these ROM files matter here, as the test looks at settings and
    // menu texts and not at a running drive.
    spit(drive_roms.file("dos1541"), std::string(16384, '\0'));
    spit(drive_roms.file("dos1001"), std::string(16384, '\0'));
    start(roms + ";" + drive_roms.path());
    spit("ieee.bin", std::string(4096, '\xEA'));
    if (cart_attach_image(CARTRIDGE_IEEE488, "ieee.bin") < 0)
        c64machine_exit(false, "the IEEE-488 cartridge did not attach");
    // Unit 9 starts with a drive, so that its change to 0 can be put down to the dual drive chosen
    // for unit 8.
    resources_set_value("Drive9Type", 1541);
    resources_set_value("Drive8ExtendImagePolicy", 2);
    {
        Script s;
        // 8 opens the model list of drive 8 and D chooses from it. With the interface cartridge in
        // place this gives the 8250.
        s.add(keys::ch('8')).add(keys::ch('d'));
        int dual = s.mark();
        s.add(keys::tab);
        auto script = run(s, 'K');
        expect_equal("Drive8Type", int_setting("Drive8Type"), "8250");
        expect_equal("Drive9Type", int_setting("Drive9Type"), "0");
        expect_equal("drive 8", item_value(script->screen(dual), "Drive #8 model:"), "8250, 5\"1/4 DD, IEEE488");
        expect_equal("drive 9", item_value(script->screen(dual), "Drive #9 model:"), "None");
        expect_equal("40 tracks", item_value(script->screen(dual), "Drive #8 40-Track Image Support:"),
                     "Extend on access");
        expect_equal("idle", item_value(script->screen(dual), "Drive #8 idle method:"), "Trap idle");
    }
    // The cartridge goes before the second run, in which the same two keys must leave unit 8 as a
    // 1541.
    cart_detach_image();
    Script s;
    s.add(keys::ch('8')).add(keys::ch('d'));
    int serial = s.mark();
    s.add(keys::tab);
    auto script = run(s, 'K');
    expect_equal("Drive8Type without the cartridge", int_setting("Drive8Type"), "1541");
    expect_equal("drive 8 without", item_value(script->screen(serial), "Drive #8 model:"), "1541, 5\"1/4 SS");
    c64machine_exit(true, "drives");
}

TEST_F(MenuMediaTest, DriveModels)
{
    EXPECT_EXIT(child_DriveModels(roms), ::testing::ExitedWithCode(0), "child ok: drives");
}

[[noreturn]] void child_SoundSettings(const std::string &roms)
{
    start(roms);
    Script s;
    // Pairs of keys: the first opens a setting's list, the second picks the value. The mark after
    // a pair shows the menu with the new value.
    s.add(keys::ch('s')).add(keys::ch('2'));
    int rate = s.mark();
    s.add(keys::ch('o')).add(keys::ch('n'));
    int none = s.mark();
    s.add(keys::ch('o')).add(keys::ch('2'));
    int twice = s.mark();
    s.add(keys::ch('e')).add(keys::ch('v'));
    int velox = s.mark();
    s.add(keys::ch('e')).add(keys::ch('c'));
    int cyclon = s.mark();
    s.add(keys::tab);
    auto script = run(s, 'S');
    expect_equal("SoundSampleRate", int_setting("SoundSampleRate"), "22050");
    expect_equal("rate", item_value(script->screen(rate), "Sample Frequency:"), "22050 Hz");
    expect_equal("none", item_value(script->screen(none), "Oversampling Factor:"), "None");
    expect_equal("2x", item_value(script->screen(twice), "Oversampling Factor:"), "2x");
    // The setting is not the factor itself: "2x" is stored as 1. It is read after the whole script
    // has run, so it reflects the last choice, not the earlier "None".
    expect_equal("SoundOversample", int_setting("SoundOversample"), "1");
    expect_equal("velox", item_value(script->screen(velox), "SID Engine:"), "Velox");
    expect_equal("cyclon", item_value(script->screen(cyclon), "SID Engine:"), "Cyclon");
    c64machine_exit(true, "sound");
}

TEST_F(MenuMediaTest, SoundSettings)
{
    EXPECT_EXIT(child_SoundSettings(roms), ::testing::ExitedWithCode(0), "child ok: sound");
}

/* The REU, a host directory and the userport printer, from "Other
   Settings". */
[[noreturn]] void child_OtherDeviceSettings(const std::string &roms)
{
    start(roms);
    // Kept for the action in the script, which checks that confirming the file name box without
    // typing leaves the setting as it was.
    const std::string reu_file = string_setting("REUfilename");
    resources_set_value("FSDevice8Dir", "/tmp");
    Script s;
    // The 4 is a hotkey in the size list and stands for 1024KB, not for 4.
    s.add(keys::ch('i')).add(keys::ch('r')).add(keys::ch('s')).add(keys::ch('4'));
    int size = s.mark();
    s.add(keys::ch('i')).add(keys::enter).add(keys::esc).add(keys::esc);
    s.act([reu_file] { expect_equal("REUfilename", string_setting("REUfilename"), reu_file); });
    s.add(keys::ch('p')).add(keys::ch('8')).add(keys::ch('d'));
    int path = s.mark();
    // The first Esc drops the path box without a change; the other two lead back to the "Other
    // Settings" menu, where R starts the way to the printers.
    s.add(keys::esc).add(keys::esc).add(keys::esc);
    s.add(keys::ch('r')).add(keys::ch('u')).add(keys::ch('d')).add(keys::ch('m'));
    int driver = s.mark();
    s.add(keys::ch('t')).add(keys::ch('2'));
    int text_device = s.mark();
    s.add(keys::tab);
    auto script = run(s, 'O');
    expect_equal("REUsize", int_setting("REUsize"), "1024");
    expect_equal("size", item_value(script->screen(size), "REU size:"), "1024KB");
    expect_shown("path preset", script->screen(path), "/tmp");
    expect_shown("path box", script->screen(path), "Path:");
    expect_equal("FSDevice8Dir after Esc", string_setting("FSDevice8Dir"), "/tmp");
    expect_equal("PrinterUserportDriver", string_setting("PrinterUserportDriver"), "mps803");
    expect_equal("driver", item_value(script->screen(driver), "Printer driver:"), "mps803");
    // The setting counts the text devices from 0 and the menu from 1, so choosing 2 stores 1.
    expect_equal("PrinterUserportTextDevice", int_setting("PrinterUserportTextDevice"), "1");
    expect_equal("text device", item_value(script->screen(text_device), "Text output file/device:"), "2");
    c64machine_exit(true, "devices");
}

TEST_F(MenuMediaTest, OtherDeviceSettings)
{
    EXPECT_EXIT(child_OtherDeviceSettings(roms), ::testing::ExitedWithCode(0), "child ok: devices");
}

} // namespace
