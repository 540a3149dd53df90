// The redirector on a prepared guest memory image with real host folders:
// the driver's set-up and attachment, drive selection and CDS marking, the
// redirection list, file operations and searches, and bad guest input.
#include "hostshare/RedirectorFixture.h"

#include "host/HostFile.h"

#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using Outcome = RedirectorOutcome;

// The minor version counts as a plain number, so 3.9 lies below 3.10. The cases sit on both sides
// of each edge: 3.10 to 3.31 give class 1, 4.0 and 4.1 class 2, 5.0 class 3, 6.22 and 7.10 class
// 4. Everything else tried here gives 0, the class of a version without support.
TEST(DosVersionClassTest, VersionsAndLayouts) {
    struct Case {
        uint8_t major, minor, expected;
    };
    for (const Case& c : {Case{3, 9, 0}, Case{3, 10, 1}, Case{3, 31, 1}, Case{3, 32, 0},
                          Case{4, 0, 2}, Case{4, 1, 2}, Case{4, 2, 0}, Case{5, 0, 3},
                          Case{6, 22, 4}, Case{7, 10, 4}, Case{2, 11, 0}}) {
        EXPECT_EQ(DosVersionClass(c.major, c.minor), c.expected)
            << int(c.major) << "." << int(c.minor);
    }
    // Class 0 still yields a usable layout, with CDS entries of 58h bytes, so looking up a layout
    // needs no earlier check of the class.
    EXPECT_EQ(LayoutOfClass(1).FileName1, 0x92);
    EXPECT_EQ(LayoutOfClass(3).FileName1, 0x9E);
    EXPECT_EQ(LayoutOfClass(0).CdsEntrySize, 0x58);
}

using DriverTest = RedirectorFixture;

TEST_F(DriverTest, InstallationCheckAndUnknownFunctions) {
    cpu.AX = 0x0000;
    redirector.DriverService(cpu);
    EXPECT_EQ(cpu.AX, 0xAA55);
    EXPECT_EQ(cpu.BX, 0x9114);
    cpu.AX = 0x0021;
    // The carry flag is cleared first, so a set flag afterwards can only come from the service
    // refusing function 21h.
    cpu.CF = 0;
    redirector.DriverService(cpu);
    EXPECT_EQ(cpu.CF, 1u);
    // Before the set-up every redirector call fails and is not passed on.
    EXPECT_EQ(Call(0x00), Outcome::Failed);
}

TEST_F(DriverTest, LineWithoutArgumentAttachesTheHostCAtTheDriversLetter) {
    SetupDos();
    // The first argument is the drive number, counted from A: = 0, so 2 stands for C:. The result
    // is the number of units the driver reports, and the same number must stand in the request
    // block.
    EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS"), 1);
    EXPECT_EQ(redirector.Drives()[2].rootPath, "C:\\");
    EXPECT_FALSE(redirector.Drives()[3].Attached());
    EXPECT_EQ(memory[Data(REQUEST) + init_request::UNIT_COUNT], 1);
    // The first 27 bytes of the message are skipped and the rest is compared. The text has to end
    // in a dollar sign, where the DOS print-string function stops.
    EXPECT_EQ(GetString(Data(MESSAGE) + 27, 9), "\"C:\\\"\r\n\n$");
}

TEST_F(DriverTest, DirectoryWithReadOnlyOptionThenTheHostC) {
    host.MakeDir("games");
    SetupDos();
    // The R option belongs to the named folder alone. That folder takes the driver's own letter,
    // and the host C moves to the next one and stays writable. The unit count is still 1 although
    // two drives are now attached, and the message names only the folder.
    EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS \"C:\\games\" R"), 1);
    EXPECT_EQ(redirector.Drives()[2].rootPath, "C:\\games");
    EXPECT_TRUE(redirector.Drives()[2].readOnly);
    EXPECT_EQ(redirector.Drives()[3].rootPath, "C:\\");
    EXPECT_FALSE(redirector.Drives()[3].readOnly);
    EXPECT_EQ(GetString(Data(MESSAGE) + 27, 14), "\"C:\\games\"\r\n\n$");
}

// A bad argument costs the user only that folder. The line still loads with one unit, the host C
// takes the letter the folder would have had, and D: stays empty. The message tells a name that is
// merely absent from one that is refused: a native path, a climb with dots, or a server name.
TEST_F(DriverTest, MissingOrForbiddenDirectoryLeavesTheDriversLetterToTheHostC) {
    TempDir outside;
    const std::string native = outside.Path().string();
    const std::string refused = "\" refused: not in a HostDrives folder\r\n";
    struct Case {
        std::string argument, note;
    };
    for (const Case& c : {
             Case{"C:\\missing", "VSHARE: \"C:\\missing\" is not a host directory\r\n"},
             Case{native, "VSHARE: \"" + native + refused},
             Case{"C:\\..\\..", "VSHARE: \"C:\\..\\.." + refused},
             Case{"\\\\server\\share", "VSHARE: \"\\\\server\\share" + refused},
         }) {
        // Each case starts from an empty redirector. Otherwise the drive attached by the case
        // before would still hold C:, and this line would be treated as a later one.
        redirector.Reset();
        SetupDos();
        EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS " + c.argument), 1) << c.argument;
        EXPECT_EQ(redirector.Drives()[2].rootPath, "C:\\");
        EXPECT_FALSE(redirector.Drives()[3].Attached());
        // The note comes after the list of attached drives and before the closing newline and
        // dollar sign, so the guest sees both what it got and what it did not.
        const std::string message = "\"C:\\\"\r\n" + c.note + "\n$";
        EXPECT_EQ(GetString(Data(MESSAGE) + 27, message.size()), message);
    }
}

TEST_F(DriverTest, HostDrivesFolderThatIsNotOneIsNamedAndNothingLoads) {
    host.Write("afile", "x");
    // The first folder is a plain file and the second does not exist. Both must give the same
    // answer: no units, and a message that quotes the configured host path so that the setting can
    // be found and corrected.
    for (const std::string& folder :
         {(host.Path() / "afile").string(), (host.Path() / "gone").string()}) {
        store.WriteString("HostDrives", "C", folder);
        redirector.Reset();
        SetupDos();
        EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS"), 0);
        EXPECT_EQ(memory[Data(REQUEST) + init_request::UNIT_COUNT], 0);
        const std::string message =
            "(none)\r\nVSHARE: \"C:\\\" is not a folder: HostDrives C is " + folder + "\r\n$";
        EXPECT_EQ(GetString(Data(MESSAGE) + 27, message.size()), message);
    }
}

TEST_F(DriverTest, LaterLineIsServedThroughTheFirstDriversHook) {
    host.MakeDir("more");
    SetupDos();
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS"), 1);
    // BX carries the answer about the interrupt hook back to the driver. A second hook would put
    // the same redirector into the chain twice, so just the first line is told to install one.
    EXPECT_EQ(cpu.BX, 0); // hook INT 2Fh
    ASSERT_EQ(Attach(3, "A:\\VSHARE.SYS C:\\more"), 1);
    EXPECT_EQ(cpu.BX, 1); // do not
    EXPECT_EQ(redirector.Drives()[3].rootPath, "C:\\more");
}

TEST_F(DriverTest, LaterLineBelowTheFirstDriveIsRefused) {
    SetupDos();
    ASSERT_EQ(Attach(3, "A:\\VSHARE.SYS"), 1);
    // The first line took D:, and this one asks for C:. A drive number under the first one is
    // turned down with no units, and the drive table keeps no trace of the attempt.
    EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS"), 0);
    EXPECT_FALSE(redirector.Drives()[2].Attached());
}

TEST_F(DriverTest, NothingToAttachAndNoSetupIsRefused) {
    // Two things are missing at once: the host folder is gone, and SetupDos has not run. The
    // request block must still be answered with zero units.
    fs::remove_all(host.Path());
    EXPECT_EQ(Attach(2, "A:\\VSHARE.SYS"), 0);
    EXPECT_EQ(memory[Data(REQUEST) + init_request::UNIT_COUNT], 0);
}

TEST_F(DriverTest, MarksSharedDrivesBelowLastdriveOnly) {
    host.MakeDir("far");
    ShareHostAtC();
    // H: is attached directly, without a driver line. It succeeds although the guest has no CDS
    // entry for that letter, so the marking below has to check the bound itself.
    ASSERT_EQ(redirector.AttachHostDirectory(7, "C:\\far", std::nullopt), FileError::NONE); // H:
    // The entry of C: starts with a flag and an old path, which shows how marking treats each:
    // flags are added to what is there, while the path is replaced by the drive's root.
    Poke(Cds(2) + cds::FLAGS, cds::PHYSICAL, 2);
    PutString(Cds(2), "C:\\OLD");
    EXPECT_EQ(Call(0x00), Outcome::Done);
    EXPECT_EQ(cpu.AL(), 0xFF);
    EXPECT_EQ(cpu.SP, 0x0100); // as it came
    EXPECT_EQ(Peek(Cds(2) + cds::FLAGS, 2), 0xC080u | cds::PHYSICAL);
    EXPECT_EQ(GetAsciiz(Cds(2)), "C:\\");
    // D: is below LASTDRIVE but not shared, so its entry must stay untouched.
    EXPECT_EQ(Peek(Cds(3) + cds::FLAGS, 2), 0u);
    // Nothing is written where the CDS array ends.
    EXPECT_EQ(Peek(Cds(7) + cds::FLAGS, 2), 0u);
}

TEST_F(DriverTest, Dos3KernelGetsItsOwnLayout) {
    SetupDos(3, 30);
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS"), 1);
    EXPECT_EQ(redirector.VersionClass(), 1);
    // CDS entries of 51h bytes; FN1 at 92h and the CDS pointer at 26Ch.
    const uint32_t entry = Linear(CDS_SEGMENT, 2 * DOS3_LAYOUT.CdsEntrySize);
    EXPECT_EQ(Call(0x00), Outcome::Done);
    EXPECT_EQ(Peek(entry + cds::FLAGS, 2), 0xC080u);
    host.Write("dos3.txt", "three");
    PutString(Sda(DOS3_LAYOUT.FileName1), "C:\\DOS3.TXT");
    // The call finds its drive through the current-CDS pointer in the SDA, stored as offset and
    // then segment. Both halves have to be written at this version's offset, or the drive is not
    // recognised as shared.
    Poke(Sda(DOS3_LAYOUT.CurrentCds), 2 * DOS3_LAYOUT.CdsEntrySize, 2);
    Poke(Sda(DOS3_LAYOUT.CurrentCds + 2), CDS_SEGMENT, 2);
    EXPECT_EQ(Call(0x0F), Outcome::Done);
    EXPECT_EQ(cpu.DI, 5); // the size of DOS3.TXT
}

using RedirectionListTest = RedirectorFixture;

TEST_F(RedirectionListTest, ListEndsOrPassesOnToTheNextRedirector) {
    ShareHostAtC();
    SetSegment(cpu, SEG_DS, DATA_SEGMENT);
    cpu.SI = NAMES;
    SetSegment(cpu, SEG_ES, DATA_SEGMENT);
    cpu.DI = NAMES + 0x10;
    // BX is the index into the list, starting at 0, so this asks for C:, the only shared drive so
    // far. The names go to DS:SI and ES:DI, but the BX and CX results go into the saved register
    // frame at 0F00h and not into the CPU's registers.
    cpu.BX = 0;
    EXPECT_EQ(Call(0x1E, 0x5F02), Outcome::Done);
    EXPECT_EQ(GetAsciiz(Data(NAMES)), "C:");
    EXPECT_EQ(GetAsciiz(Data(NAMES + 0x10)), "\\\\C:\\");
    EXPECT_EQ(Peek(Data(0x0F00) + 2, 2), 0x0004u); // caller's BX
    EXPECT_EQ(Peek(Data(0x0F00) + 4, 2), 0x0080u); // caller's CX

    // The driver found no other redirector (DX = 0 at its attachment); a
    // later driver line finds the first one's hook, which changes nothing.
    host.MakeDir("more");
    cpu.DX = 1;
    ASSERT_EQ(Attach(3, "A:\\VSHARE.SYS C:\\more"), 1);
    SetSegment(cpu, SEG_DS, DATA_SEGMENT);
    SetSegment(cpu, SEG_ES, DATA_SEGMENT);
    // C: and D: are shared now, with indexes 0 and 1, so 3 is past the end. With no other
    // redirector to ask, the list closes with error 12h, no more files.
    cpu.BX = 3;
    EXPECT_EQ(Call(0x1E, 0x5F02), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x12);

    // One that found another redirector: the list goes on there.
    redirector.Reset();
    SetupDos();
    cpu.DX = 1;
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS"), 1);
    SetSegment(cpu, SEG_DS, DATA_SEGMENT);
    SetSegment(cpu, SEG_ES, DATA_SEGMENT);
    // After the reset only C: is shared. The index is reduced by the drives listed here, 3 - 1 =
    // 2, so that the next redirector can count its own entries from 0.
    cpu.BX = 3;
    EXPECT_EQ(Call(0x1E, 0x5F02), Outcome::NotMine);
    EXPECT_EQ(cpu.BX, 2); // the next redirector's own index
}

TEST_F(RedirectionListTest, RedirectAndCancel) {
    host.MakeDir("sub");
    ShareHostAtC();
    struct Case {
        std::string network;
        uint8_t cl;
    };
    // The network name is accepted with or without the server part, and the local name in lower
    // case. CL decides the access: 0 gives a writable drive and 1 a read-only one.
    for (const Case& c : {Case{"\\\\WIN32_FS\\C:\\sub", 0}, Case{"\\\\C:\\sub", 1}}) {
        PutString(Data(NAMES), "e:");
        PutString(Data(NAMES + 0x10), c.network);
        SetSegment(cpu, SEG_DS, DATA_SEGMENT);
        cpu.SI = NAMES;
        SetSegment(cpu, SEG_ES, DATA_SEGMENT);
        cpu.DI = NAMES + 0x10;
        cpu.BX = 0x0004;
        cpu.CX = c.cl;
        EXPECT_EQ(Call(0x1E, 0x5F03), Outcome::Done) << c.network;
        EXPECT_EQ(redirector.Drives()[4].rootPath, "C:\\sub");
        EXPECT_EQ(redirector.Drives()[4].readOnly, c.cl == 1);
        // E: is marked at once; 5F04h detaches it again.
        EXPECT_EQ(Peek(Cds(4) + cds::FLAGS, 2) & 0xC000, 0xC000u);
        // DS:SI still points at the local name, which is all the cancel call needs. It clears the
        // CDS flags completely, so the next case finds E: as free as the first one did.
        EXPECT_EQ(Call(0x1E, 0x5F04), Outcome::Done);
        EXPECT_FALSE(redirector.Drives()[4].Attached());
        EXPECT_EQ(Peek(Cds(4) + cds::FLAGS, 2), 0u);
    }
}

TEST_F(RedirectionListTest, RefusedRedirections) {
    ShareHostAtC();
    struct Case {
        std::string local, network;
        uint8_t bl;
        Outcome outcome;
        uint16_t error;
        // Most cases test function 5F03h, so 03h is the default. The last three give their own:
        // 04h cancels a redirection, and 77h is a function that does not exist.
        uint8_t listFunction = 0x03;
    };
    // B: is made a SUBST drive so that one case can show a letter already in use being refused
    // with 55h.
    Poke(Cds(1) + cds::FLAGS, cds::SUBST | cds::PHYSICAL, 2);
    for (const Case& c : {
             // This folder would lie inside the shared one but does not exist, hence 35h. The
             // names after it lead outside and get 03h, whether or not the host has something
             // there.
             Case{"E:", "\\\\C:\\missing", 4, Outcome::Failed, 0x35},
             // Names the guest may not share: native paths, out of the folder.
             Case{"E:", "\\\\/tmp", 4, Outcome::Failed, 0x03},
             Case{"E:", "\\\\/", 4, Outcome::Failed, 0x03},
             Case{"E:", "\\\\..\\..", 4, Outcome::Failed, 0x03},
             Case{"E:", "\\\\WIN32_FS\\C:\\..", 4, Outcome::Failed, 0x03},
             Case{"E:", "\\\\C:\\", 3, Outcome::Failed, 0x01},
             Case{"E", "\\\\C:\\", 4, Outcome::Failed, 0x01},
             Case{"F:", "\\\\C:\\", 4, Outcome::Failed, 0x0F}, // past LASTDRIVE
             Case{"B:", "\\\\C:\\", 4, Outcome::Failed, 0x55}, // a SUBST drive
             Case{"D:", "", 4, Outcome::NotMine, 0, 0x04},     // not shared: passed on
             Case{"Z:", "", 4, Outcome::Failed, 0x0F, 0x04},
             Case{"C:", "", 4, Outcome::Failed, 0x01, 0x77},
         }) {
        PutString(Data(NAMES), c.local);
        PutString(Data(NAMES + 0x10), c.network);
        SetSegment(cpu, SEG_DS, DATA_SEGMENT);
        cpu.SI = NAMES;
        SetSegment(cpu, SEG_ES, DATA_SEGMENT);
        cpu.DI = NAMES + 0x10;
        cpu.BX = c.bl;
        EXPECT_EQ(Call(0x1E, uint16_t(0x5F00 | c.listFunction)), c.outcome) << c.local << c.network;
        // AX holds an error only when the call failed. A call that is passed on is for the next
        // handler to answer, so nothing is expected of AX then.
        if (c.outcome == Outcome::Failed) {
            EXPECT_EQ(cpu.AX, c.error) << c.local << c.network;
        }
    }
    // Several refused cases named E:, and none of them may leave it half attached.
    EXPECT_FALSE(redirector.Drives()[4].Attached());
}

using FileOperationTest = RedirectorFixture;

TEST_F(FileOperationTest, ReadsInChunksAndShortAtTheEnd) {
    std::string contents;
    for (int i = 0; i < 1300; ++i)
        contents += char('a' + i % 26);
    // The letters repeat every 26 bytes and 1000 is not a multiple of 26, so the second chunk
    // starts with m. A read from the wrong position would therefore give different text.
    host.Write("data.bin", contents);
    ShareHostAtC();
    ASSERT_EQ(OpenOnC("C:\\DATA.BIN", 0), Outcome::Done);
    EXPECT_EQ(Peek(Data(SFT) + sft::SIZE, 4), 1300u);
    EXPECT_EQ(GetString(Data(SFT) + sft::NAME, 11), "DATA    BIN");
    // The low bits of this word hold the drive number, here 2 for C:. Later calls on the open file
    // find their drive through it and not through a path.
    EXPECT_EQ(Peek(Data(SFT) + sft::DEVICE_INFO, 2), 0x8042u);
    cpu.CX = 1000;
    EXPECT_EQ(CallOnFile(0x08), Outcome::Done);
    EXPECT_EQ(cpu.CX, 1000);
    EXPECT_EQ(GetString(Data(DTA), 1000), contents.substr(0, 1000));
    EXPECT_EQ(Peek(Data(SFT) + sft::POSITION, 4), 1000u);
    cpu.CX = 1000;
    EXPECT_EQ(CallOnFile(0x08), Outcome::Done);
    // A read that meets the end of the file succeeds with the count it got, 1300 - 1000 = 300. A
    // program learns of the end from CX, not from an error.
    EXPECT_EQ(cpu.CX, 300);
    EXPECT_EQ(GetString(Data(DTA), 300), contents.substr(1000));
    // A positive distance from the end counts back.
    cpu.CX = 0;
    // CX:DX is the distance, here 100, so the new position is 1300 - 100 = 1200. It is returned in
    // AX and also stored in the SFT, where the next read or write will start.
    cpu.DX = 100;
    EXPECT_EQ(CallOnFile(0x21), Outcome::Done);
    EXPECT_EQ(cpu.AX, 1200);
    EXPECT_EQ(Peek(Data(SFT) + sft::POSITION, 4), 1200u);
}

TEST_F(FileOperationTest, CreateWriteTruncateAndCloseWithTheSftTime) {
    ShareHostAtC();
    // The test fills in what the kernel would have put into the SFT before the call: mode 2 for
    // reading and writing, and one handle.
    Poke(Data(SFT) + sft::OPEN_MODE, 2, 2);
    Poke(Data(SFT) + sft::HANDLE_COUNT, 1, 2);
    ASSERT_EQ(CallOnC(0x17, "C:\\NEW.TXT", {}, 0x0020), Outcome::Done);
    // The stack word has the file attribute in its low byte and the kind of creation in its high
    // byte. With 01h on top an existing file is an error, 50h, where 00h would have replaced it.
    EXPECT_EQ(CallOnC(0x17, "C:\\NEW.TXT", {}, 0x0120), Outcome::Failed); // create new
    EXPECT_EQ(cpu.AX, 0x50);
    std::string text(700, 'x');
    PutString(Data(DTA), text);
    cpu.CX = 700;
    EXPECT_EQ(CallOnFile(0x09), Outcome::Done);
    EXPECT_EQ(cpu.CX, 700);
    EXPECT_EQ(Peek(Data(SFT) + sft::SIZE, 4), 700u);
    // A write of nothing cuts the file at the position.
    Poke(Data(SFT) + sft::POSITION, 10, 4);
    cpu.CX = 0;
    EXPECT_EQ(CallOnFile(0x09), Outcome::Done);
    EXPECT_EQ(fs::file_size(host / "NEW.TXT"), 10u);
    // 2026-03-04 10:20:30, as DOS stamps a copy.
    const DosDateTime stamp{uint16_t((46 << 9) | (3 << 5) | 4),
                            uint16_t((10 << 11) | (20 << 5) | 15)};
    // The year is counted from 1980, so 2026 is 46, and seconds are stored halved, so 30 becomes
    // 15. The stamp is set after the last write and just before the close, which carries it over
    // to the host file.
    Poke(Data(SFT) + sft::DATE, stamp.date, 2);
    Poke(Data(SFT) + sft::TIME, stamp.time, 2);
    EXPECT_EQ(CallOnFile(0x06), Outcome::Done);
    // The time is read back from the host file itself, since the SFT would only show the value put
    // there above.
    auto reopened = HostFile::Open(host / "NEW.TXT", OpenAccess::READ_ONLY);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ToDosDateTime(reopened.value.LastWriteTime().value), stamp);
}

TEST_F(FileOperationTest, ReadOnlyFolderRefusesEveryChangeThroughEveryLetterAndStillReads) {
    // C: shows C:\ro read-only, D: the host's C:\ around it.
    host.Write("ro/file.txt", "read me");
    host.MakeDir("ro/sub");
    host.Write("mine.txt", "mine");
    SetupDos();
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS C:\\ro R"), 1);
    struct Case {
        int drive;
        uint8_t subfunction;
        std::string name1, name2;
        uint16_t stackWord;
    };
    // The protection goes with the folder, not with the letter. The cases on drive 3 reach the
    // same files through D:, which is writable itself, and must fail alike. A rename is tried in
    // both directions, because moving a file into the folder changes it as much as moving one out.
    for (const Case& c : {
             Case{2, 0x01, "C:\\", "", 0},
             Case{2, 0x03, "C:\\DIR", "", 0},
             Case{2, 0x0E, "C:\\FILE.TXT", "", 1},
             Case{2, 0x11, "C:\\FILE.TXT", "C:\\X", 0},
             Case{2, 0x13, "C:\\*.*", "", 0},
             Case{2, 0x17, "C:\\NEW.TXT", "", 0},
             Case{3, 0x13, "D:\\RO\\FILE.TXT", "", 0},
             Case{3, 0x13, "D:\\RO\\*.*", "", 0},
             Case{3, 0x17, "D:\\RO\\NEW.TXT", "", 0x0020},
             Case{3, 0x17, "D:\\RO\\FILE.TXT", "", 0x0020},
             Case{3, 0x11, "D:\\RO\\FILE.TXT", "D:\\MOVED.TXT", 0},
             Case{3, 0x11, "D:\\MINE.TXT", "D:\\RO\\MINE.TXT", 0},
             Case{3, 0x03, "D:\\RO\\DIR", "", 0},
             Case{3, 0x01, "D:\\RO\\SUB", "", 0},
             Case{3, 0x0E, "D:\\RO\\FILE.TXT", "", 0x0001},
         }) {
        EXPECT_EQ(CallOnDrive(c.drive, c.subfunction, c.name1, c.name2, c.stackWord),
                  Outcome::Failed)
            << int(c.subfunction) << " " << c.name1;
        EXPECT_EQ(cpu.AX, 0x05) << int(c.subfunction) << " " << c.name1;
    }
    // Mode 2 asks for writing as well, so the open itself is refused instead of a later write.
    // Mode 0 on the same file succeeds below.
    EXPECT_EQ(OpenOnC("C:\\FILE.TXT", 2), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x05);
    EXPECT_EQ(CallOnDrive(3, 0x16, "D:\\RO\\FILE.TXT"), Outcome::Failed); // still for writing
    EXPECT_EQ(cpu.AX, 0x05);
    ASSERT_EQ(OpenOnC("C:\\FILE.TXT", 0), Outcome::Done);
    cpu.CX = 7;
    EXPECT_EQ(CallOnFile(0x08), Outcome::Done);
    EXPECT_EQ(GetString(Data(DTA), 7), "read me");
    EXPECT_EQ(ReadAll(host / "ro/file.txt"), "read me");
    EXPECT_TRUE(fs::exists(host / "ro/sub"));
    // Two entries, the file and the subdirectory, means that no refused call left a new file or
    // folder behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(host / "ro"), fs::directory_iterator()), 2);
    // The rest of D: is writable.
    EXPECT_EQ(CallOnDrive(3, 0x13, "D:\\MINE.TXT"), Outcome::Done);
    // Nothing is free on the read-only drive.
    SetSegment(cpu, SEG_ES, CDS_SEGMENT);
    // ES:DI must point at the CDS entry of C:, so the offset is the entry's linear address less
    // the start of its segment.
    cpu.DI = uint16_t(Cds(2) - Linear(CDS_SEGMENT, 0));
    ASSERT_EQ(Call(0x0C), Outcome::Done);
    EXPECT_EQ(cpu.DX, 0);

    // 5F03h does not give write access to the folder or one below it.
    PutString(Data(NAMES), "E:");
    SetSegment(cpu, SEG_DS, DATA_SEGMENT);
    SetSegment(cpu, SEG_ES, DATA_SEGMENT);
    // The second name differs in case and lies one level down, so the check has to ignore case and
    // look at the parent folders too.
    for (const char* network : {"\\\\C:\\ro", "\\\\C:\\RO\\SUB"}) {
        PutString(Data(NAMES + 0x10), network);
        // Write access is asked for first, while E: is still free, so that refusal can only come
        // from the folder. E: is not cancelled between the two names, and a new redirection of a
        // letter already redirected is accepted.
        for (uint8_t readOnly : {0, 1}) {
            cpu.SI = NAMES;
            cpu.DI = NAMES + 0x10;
            cpu.BX = 0x0004;
            cpu.CX = readOnly;
            EXPECT_EQ(Call(0x1E, 0x5F03), readOnly ? Outcome::Done : Outcome::Failed) << network;
            if (!readOnly) {
                EXPECT_EQ(cpu.AX, 0x05);
            }
        }
    }
}

TEST_F(FileOperationTest, SftSizeFollowsTheHostFile) {
    host.Write("grow.txt", "12345");
    ShareHostAtC();
    ASSERT_EQ(OpenOnC("C:\\GROW.TXT", 2), Outcome::Done);
    EXPECT_EQ(Peek(Data(SFT) + sft::SIZE, 4), 5u);
    host.Write("grow.txt", "1234567890");
    // Any call on the file refreshes the size in the SFT. The read takes 2 bytes from a file that
    // has grown from 5 to 10 since the open, and leaves the position at 2.
    cpu.CX = 2;
    ASSERT_EQ(CallOnFile(0x08), Outcome::Done);
    EXPECT_EQ(Peek(Data(SFT) + sft::SIZE, 4), 10u);
    // Written past the end by another program too: the size after a write.
    host.Write("grow.txt", std::string(20, 'x'));
    // The write covers bytes 2 and 3 and ends at 4, well inside the 20 bytes now there. The SFT
    // must show 20, the real size, and not the end of the write.
    PutString(Data(DTA), "ab");
    cpu.CX = 2;
    ASSERT_EQ(CallOnFile(0x09), Outcome::Done);
    EXPECT_EQ(Peek(Data(SFT) + sft::SIZE, 4), 20u);
}

TEST_F(FileOperationTest, CallsForOtherDrivesPassOn) {
    ShareHostAtC();
    // A:, not shared: another redirector's, or the kernel's.
    for (uint8_t subfunction : {0x01, 0x05, 0x0F, 0x13, 0x16, 0x19})
        EXPECT_EQ(CallOnDrive(0, subfunction, "A:\\X.TXT"), Outcome::NotMine) << int(subfunction);
    // The drive bits are 0 here, so the file belongs to A: and the call goes on to the next
    // handler. Failing it instead would keep the rightful owner from seeing it.
    Poke(Data(SFT) + sft::DEVICE_INFO, 0x8040, 2); // an SFT of drive A:
    EXPECT_EQ(CallOnFile(0x08), Outcome::NotMine);
}

TEST_F(FileOperationTest, DirectoriesAttributesRenameAndDelete) {
    host.Write("dir/a.txt", "a");
    host.Write("dir/b.txt", "bb");
    host.MakeDir("dir/keep");
    ShareHostAtC();
    EXPECT_EQ(CallOnC(0x03, "C:\\DIR"), Outcome::Failed); // exists
    EXPECT_EQ(cpu.AX, 0x05);
    EXPECT_EQ(CallOnC(0x03, "C:\\NEWDIR"), Outcome::Done);
    EXPECT_TRUE(fs::is_directory(host / "NEWDIR"));
    EXPECT_EQ(CallOnC(0x05, "C:\\DIR\\KEEP"), Outcome::Done);
    // A successful change of directory leaves the new path in the CDS entry of the drive.
    EXPECT_EQ(GetAsciiz(Cds(2)), "C:\\DIR\\KEEP");
    EXPECT_EQ(CallOnC(0x05, "C:\\NOWHERE"), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x03);
    EXPECT_EQ(CallOnC(0x0F, "C:\\DIR\\B.TXT"), Outcome::Done);
    EXPECT_EQ(cpu.DI, 2);
    EXPECT_EQ(CallOnC(0x0E, "C:\\DIR\\B.TXT", {}, 0x01), Outcome::Done);
    EXPECT_EQ(CallOnC(0x0F, "C:\\DIR\\B.TXT"), Outcome::Done);
    EXPECT_EQ(cpu.AX, 0x01);
    EXPECT_EQ(CallOnC(0x11, "C:\\DIR\\A.TXT", "C:\\DIR\\C.TXT"), Outcome::Done);
    EXPECT_TRUE(fs::exists(host / "dir/C.TXT"));
    // The new name does not fit the 8.3 form, so it is refused as a target.
    EXPECT_EQ(CallOnC(0x11, "C:\\DIR\\C.TXT", "C:\\DIR\\A LONG NAME.TXT"), Outcome::Failed);
    // DEL *.*: the read-only file is refused, the subdirectory stays.
    EXPECT_EQ(CallOnC(0x13, "C:\\DIR\\????????.???"), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x05);
    EXPECT_EQ(CallOnC(0x0E, "C:\\DIR\\B.TXT", {}, 0x00), Outcome::Done);
    // With the attribute cleared the same pattern now succeeds. A third try matches no file and
    // reports 02h, file not found, as the subdirectory does not count as a match.
    EXPECT_EQ(CallOnC(0x13, "C:\\DIR\\????????.???"), Outcome::Done);
    EXPECT_EQ(CallOnC(0x13, "C:\\DIR\\????????.???"), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x02);
    EXPECT_TRUE(fs::is_directory(host / "dir/keep"));
    EXPECT_EQ(std::distance(fs::directory_iterator(host / "dir"), fs::directory_iterator()), 1);
    EXPECT_EQ(CallOnC(0x01, "C:\\DIR\\KEEP"), Outcome::Done);
    EXPECT_EQ(CallOnC(0x01, "C:\\"), Outcome::Failed); // never the drive's root
}

TEST_F(FileOperationTest, FcbOpenRunsTheHookCodeOnTheGuestStack) {
    host.Write("fcb.dat", "x");
    ShareHostAtC();
    // The hook's address is placed in the interrupt table, four bytes to a vector with the offset
    // first. The FCB flag in the SFT mode is what makes the open below jump there.
    Poke(FCB_OPEN_HOOK_VECTOR * 4, 0xE1FA, 2);
    Poke(FCB_OPEN_HOOK_VECTOR * 4 + 2, 0xF000, 2);
    memory[Sda(DOS4_LAYOUT.OpenMode)] = 0;
    Poke(Data(SFT) + sft::OPEN_MODE, sft::FCB_OPEN, 2);
    SetSegment(cpu, SEG_CS, 0x1234);
    cpu.IP = 0x5678;
    cpu.IF = 1;
    ASSERT_EQ(CallOnC(0x16, "C:\\FCB.DAT"), Outcome::Done);
    EXPECT_EQ(cpu.CS(), 0xF000);
    EXPECT_EQ(cpu.IP, 0xE1FA);
    // The jump imitates an INT instruction: flags, CS and IP are pushed, six bytes in all, and
    // interrupts are turned off. The hook's IRET then brings the guest back to 1234h:5678h.
    EXPECT_EQ(cpu.IF, 0u);
    // Return address and flags (carry and zero clear: Done) on the stack.
    EXPECT_EQ(cpu.SP, 0x0100 - 6);
    EXPECT_EQ(Peek(Linear(STACK_SEGMENT, 0x00FA), 2), 0x5678u);
    EXPECT_EQ(Peek(Linear(STACK_SEGMENT, 0x00FC), 2), 0x1234u);
    // The mask 41h covers carry, bit 0, and zero, bit 6. The result must be in the pushed flags,
    // because IRET loads those over the flags of the CPU.
    EXPECT_EQ(Peek(Linear(STACK_SEGMENT, 0x00FE), 2) & 0x41, 0u);
    EXPECT_EQ(Peek(Data(SFT) + sft::OPEN_MODE, 2), 0x80F0u);
}

TEST_F(FileOperationTest, ExtendedOpenActions) {
    host.Write("there.txt", "here");
    ShareHostAtC();
    struct Case {
        std::string name;
        uint16_t action;
        Outcome outcome;
        uint16_t result; // CX when done, AX when failed
    };
    // The low digit of the action is for a file that exists: 0 fails, 1 opens, 2 replaces. The
    // high digit 1 allows a missing one to be created. CX then tells what happened: 1 opened, 2
    // created, 3 replaced. The failing case for MISSING.TXT must come before the one that creates
    // it.
    for (const Case& c : {Case{"C:\\THERE.TXT", 0x01, Outcome::Done, 1},
                          Case{"C:\\THERE.TXT", 0x00, Outcome::Failed, 0x50},
                          Case{"C:\\THERE.TXT", 0x12, Outcome::Done, 3},
                          Case{"C:\\MISSING.TXT", 0x01, Outcome::Failed, 0x02},
                          Case{"C:\\MISSING.TXT", 0x10, Outcome::Done, 2}}) {
        Poke(Sda(DOS4_LAYOUT.ExtendedOpenAction), c.action, 2);
        Poke(Sda(DOS4_LAYOUT.ExtendedOpenMode), 2, 2);
        Poke(Data(SFT) + sft::OPEN_MODE, 2, 2);
        Poke(Data(SFT) + sft::HANDLE_COUNT, 1, 2);
        EXPECT_EQ(CallOnC(0x2E, c.name, {}, 0x20), c.outcome) << c.name << " " << c.action;
        EXPECT_EQ(c.outcome == Outcome::Done ? cpu.CX : cpu.AX, c.result)
            << c.name << " " << c.action;
        // The file is closed before the next case uses the same SFT, so no host file stays open
        // behind it.
        if (c.outcome == Outcome::Done) CallOnFile(0x06);
    }
    EXPECT_EQ(fs::file_size(host / "there.txt"), 0u); // replaced
    EXPECT_TRUE(fs::exists(host / "MISSING.TXT"));
}

TEST_F(FileOperationTest, NullDeviceInADirectory) {
    host.MakeDir("dir");
    ShareHostAtC();
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0;
    // DOS programs look for NUL in a directory to learn whether the directory exists. The search
    // therefore succeeds with the directory's own name, and fails when there is no such directory.
    EXPECT_EQ(CallOnC(0x1B, "C:\\DIR\\NUL"), Outcome::Done);
    EXPECT_EQ(GetString(Sda(DOS4_LAYOUT.SearchData) + sdb::FOUND_NAME, 11), "DIR        ");
    EXPECT_EQ(CallOnC(0x1B, "C:\\NONE\\NUL"), Outcome::Failed);
    ASSERT_EQ(OpenOnC("C:\\DIR\\NUL", 2), Outcome::Done);
    PutString(Data(DTA), "gone");
    cpu.CX = 4;
    // The write reports success and the data is dropped. No host file named NUL may appear, even
    // though the path leads into a real folder.
    EXPECT_EQ(CallOnFile(0x09), Outcome::Done);
    EXPECT_FALSE(fs::exists(host / "dir/NUL"));
}

using SearchTest = RedirectorFixture;

TEST_F(SearchTest, RootSubdirectoryAliasesAndVolumeLabel) {
    host.Write("A long name.text", "long");
    host.Write("sub/inner.txt", "inner");
    ShareHostAtC();
    // Walks a whole search, find first and then find next, and collects the blank-padded names.
    // Each find next continues from the block the last call left in the SDA. The walk has to end
    // with 12h and no other error.
    auto names = [&](std::string_view pattern) {
        std::vector<std::string> found;
        memory[Sda(DOS4_LAYOUT.SearchAttribute)] = dos_attribute::DIRECTORY;
        Outcome outcome = CallOnC(0x1B, pattern);
        while (outcome == Outcome::Done) {
            found.push_back(GetString(Sda(DOS4_LAYOUT.SearchData) + sdb::FOUND_NAME, 11));
            outcome = CallOnC(0x1C, pattern);
        }
        EXPECT_EQ(cpu.AX, 0x12);
        return found;
    };
    EXPECT_EQ(names("C:\\????????.???"), (std::vector<std::string>{"AL6BCA~1TEX", "SUB        "}));
    // A subdirectory lists the two dot entries before its files, while the root above has none.
    EXPECT_EQ(names("C:\\SUB\\????????.???"),
              (std::vector<std::string>{".          ", "..         ", "INNER   TXT"}));

    // Attribute 08h alone asks for the volume label and not for files. The label has ten letters
    // and a zero byte in the eleventh place, so it can be read as a terminated string.
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0x08;
    EXPECT_EQ(CallOnC(0x1B, "C:\\????????.???"), Outcome::Done);
    EXPECT_EQ(GetAsciiz(Sda(DOS4_LAYOUT.SearchData) + sdb::FOUND_NAME), "WINDOWS_CE");
    EXPECT_EQ(memory[Sda(DOS4_LAYOUT.SearchData) + sdb::FOUND_ATTRIBUTE], 0x08);
}

TEST_F(SearchTest, ThirtyThirdSearchTakesTheFirstSlot) {
    for (int i = 0; i < 3; ++i)
        host.Write(std::string(1, 'f').append(std::to_string(i)).append(".txt"), "x");
    ShareHostAtC();
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0;
    const uint32_t block = Sda(DOS4_LAYOUT.SearchData);
    // These 15h bytes are the part of a search block that holds its state. DOS programs keep them
    // in their own DTA, and saving and restoring them here plays that role.
    std::vector<uint8_t> first(0x15);
    for (int search = 0; search < 33; ++search) {
        ASSERT_EQ(CallOnC(0x1B, "C:\\????????.TXT"), Outcome::Done) << search;
        // There are 32 slots, numbered 0 to 31. Every search stops after its first of three files
        // and so keeps its slot, which leaves none free for the 33rd. It takes slot 0 from the
        // oldest.
        EXPECT_EQ(Peek(block + sdb::SLOT, 2), search < 32 ? uint32_t(search) : 0u);
        if (search == 0) std::copy_n(memory.begin() + block, first.size(), first.begin());
    }
    // The first search's block: its slot now serves the 33rd, still open on F0.TXT.
    ASSERT_EQ(CallOnC(0x1C, "C:\\????????.TXT"), Outcome::Done);
    EXPECT_EQ(GetString(block + sdb::FOUND_NAME, 11), "F1      TXT");
    // A block whose template differs from its slot's ends with no more files.
    std::copy(first.begin(), first.end(), memory.begin() + block);
    // The slot number in the old block is still valid, but the slot may serve another search by
    // now. Comparing the templates keeps an outdated block from returning files of a pattern it
    // never asked for.
    memory[block + sdb::TEMPLATE] = 'X';
    EXPECT_EQ(CallOnC(0x1C, "C:\\????????.TXT"), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x12);
}

TEST_F(SearchTest, ProcessEndClosesItsOwnSearchesAndPassesOn) {
    host.Write("a.txt", "a");
    host.Write("b.txt", "b");
    ShareHostAtC();
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0;
    const uint32_t block = Sda(DOS4_LAYOUT.SearchData);
    std::vector<uint8_t> parents(0x15);
    // The parent (PSP 1000h) searches, then a program it started (2000h).
    Poke(Sda(sda::CURRENT_PSP), 0x1000, 2);
    ASSERT_EQ(CallOnC(0x1B, "C:\\????????.TXT"), Outcome::Done);
    std::copy_n(memory.begin() + block, parents.size(), parents.begin());
    Poke(Sda(sda::CURRENT_PSP), 0x2000, 2);
    ASSERT_EQ(CallOnC(0x1B, "C:\\????????.TXT"), Outcome::Done);
    // Searches are tied to the PSP that was current when they began, so only those of 2000h are
    // closed. The call is passed on because other redirectors must hear of the process end too.
    EXPECT_EQ(CallOnC(0x22, ""), Outcome::NotMine);
    EXPECT_EQ(CallOnC(0x1C, "C:\\????????.TXT"), Outcome::Failed);
    EXPECT_EQ(cpu.AX, 0x12);
    // The parent's search goes on.
    Poke(Sda(sda::CURRENT_PSP), 0x1000, 2);
    std::copy(parents.begin(), parents.end(), memory.begin() + block);
    ASSERT_EQ(CallOnC(0x1C, "C:\\????????.TXT"), Outcome::Done);
    EXPECT_EQ(GetString(block + sdb::FOUND_NAME, 11), "B       TXT");
}

TEST_F(SearchTest, SearchesOfTwoDrivesRunSideBySide) {
    host.MakeDir("one");
    for (const char* name : {"one/a.txt", "one/b.txt", "one/c.txt", "d.txt"})
        host.Write(name, "x");
    SetupDos();
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS C:\\one"), 1); // C: one, D: the host root
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0;
    const uint32_t block = Sda(DOS4_LAYOUT.SearchData);
    std::vector<uint8_t> onC(0x15);
    ASSERT_EQ(CallOnC(0x1B, "C:\\????????.TXT"), Outcome::Done);
    std::copy_n(memory.begin() + block, onC.size(), onC.begin());
    std::vector<std::string> onD;
    // This search runs to its end in the same SDA block, so the state of the one on C: was saved
    // before and is put back after it. Search attribute 0 leaves out directories, so D.TXT is the
    // only match in the root.
    for (Outcome o = CallOnDrive(3, 0x1B, "D:\\????????.TXT"); o == Outcome::Done;
         o = CallOnDrive(3, 0x1C, "D:\\????????.TXT"))
        onD.push_back(GetString(block + sdb::FOUND_NAME, 11));
    EXPECT_EQ(onD, std::vector<std::string>{"D       TXT"});
    std::copy(onC.begin(), onC.end(), memory.begin() + block);
    ASSERT_EQ(CallOnC(0x1C, "C:\\????????.TXT"), Outcome::Done);
    EXPECT_EQ(GetString(block + sdb::FOUND_NAME, 11), "B       TXT");
}

// Runs check with the file permissions in force. Root passes every permission
// check through two capabilities, so as root the check runs in a child that
// has given them up; it answers through its exit status.
bool WithFilePermissionsEnforced(const std::function<bool()>& check) {
    // Without root the permissions already apply, so the check runs right here and what it changes
    // stays. In the forked child its changes to the CPU and guest memory are lost, which is why
    // only a true or false comes back.
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface splits the capability sets into two 32-bit halves, so the
        // array needs two elements. Both bits to drop are in the first.
        __user_cap_data_struct data[2]{};
        const uint32_t bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (syscall(SYS_capget, &header, data) != 0) _exit(2);
        data[0].effective &= ~bypass;
        if (syscall(SYS_capset, &header, data) != 0) _exit(2);
        // The child leaves with _exit, which skips destructors and exit handlers. It would
        // otherwise remove the temporary folders the parent still uses.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    // A failed fork, a child killed by a signal and exit status 2 from a failed capability call
    // all count as false, so the test cannot pass without the check having run.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(SearchTest, UnreadableFolderIsAccessDenied) {
    host.MakeDir("locked");
    host.Write("locked/x.txt", "x");
    // Execute permission alone lets a path pass through the folder but not list it. So the folder
    // is found and the failure comes from reading its entries, 05h and not a path error.
    fs::permissions(host / "locked", fs::perms::owner_exec);
    ShareHostAtC();
    memory[Sda(DOS4_LAYOUT.SearchAttribute)] = 0;
    EXPECT_TRUE(WithFilePermissionsEnforced([&] {
        return CallOnC(0x1B, "C:\\LOCKED\\????????.???") == Outcome::Failed && cpu.AX == 0x05;
    }));
    // The permissions are given back so that the temporary folder can be emptied and removed.
    fs::permissions(host / "locked", fs::perms::owner_all);
}

using BadInputTest = RedirectorFixture;

TEST_F(BadInputTest, NamesNeverReachOutsideTheRoot) {
    TempDir outside;
    outside.Write("secret.txt", "secret");
    host.MakeDir("share");
    // The two links lie inside the shared folder but lead outside, one to a file and one to a
    // directory. Checking the text of a name would not notice them; the place it resolves to has
    // to be checked.
    fs::create_symlink(outside.Path() / "secret.txt", host.Path() / "share/link.txt");
    fs::create_directory_symlink(outside.Path(), host.Path() / "share/out");
    SetupDos();
    ASSERT_EQ(Attach(2, "A:\\VSHARE.SYS C:\\share"), 1);
    // The shared folder is one level inside the host folder, so the first pair of dots reaches the
    // host folder and the second goes above it.
    std::string escape = "C:\\..\\..\\";
    escape += outside.Path().filename().string();
    struct Case {
        uint8_t subfunction;
        std::string name1, name2;
        uint16_t stackWord;
    };
    for (const Case& c : {
             Case{0x16, "C:\\LINK.TXT", "", 0},
             Case{0x16, escape + "\\SECRET.TXT", "", 0},
             Case{0x16, "C:\\OUT\\SECRET.TXT", "", 0},
             Case{0x13, "C:\\OUT\\*.*", "", 0},
             Case{0x13, escape + "\\*.*", "", 0},
             Case{0x01, escape, "", 0},
             Case{0x0E, "C:\\OUT\\SECRET.TXT", "", 1},
             Case{0x11, "C:\\OUT\\SECRET.TXT", "C:\\MINE.TXT", 0},
             Case{0x11, "C:\\LINK.TXT", "C:\\..\\STOLEN.TXT", 0},
             Case{0x17, "C:\\..\\NEW.TXT", "", 0},
             Case{0x17, "C:\\OUT\\NEW.TXT", "", 0},
             Case{0x17, "C:\\NAME WITH BLANKS AND MORE.TXT", "", 0},
             Case{0x03, "C:\\..\\NEWDIR", "", 0},
             Case{0x03, "C:\\A/B", "", 0},
             Case{0x16, "C:\\" + std::string(200, 'A'), "", 0}, // no terminator in FN1
             Case{0x05, escape, "", 0},
         }) {
        // Both places that hold an open mode ask for reading and writing, and are set again for
        // each case so that no earlier call affects it.
        Poke(Data(SFT) + sft::OPEN_MODE, 2, 2);
        memory[Sda(DOS4_LAYOUT.OpenMode)] = 2;
        // FN1 is 128 bytes: a longer name runs on into FN2.
        Outcome outcome = CallOnC(c.subfunction, c.name1, c.name2, c.stackWord);
        EXPECT_EQ(outcome, Outcome::Failed) << int(c.subfunction) << " " << c.name1;
    }
    // An error code alone is not enough. The secret must be unchanged, the outside folder must
    // hold just that file and the host folder just the share, and the failed directory change must
    // not have altered the CDS path.
    EXPECT_EQ(ReadAll(outside / "secret.txt"), "secret");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(host.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(GetAsciiz(Cds(2)), "C:\\");
}

TEST_F(BadInputTest, PointersAtTheEndOfGuestMemory) {
    host.Write("file.txt", std::string(600, 'z'));
    ShareHostAtC();
    ASSERT_EQ(OpenOnC("C:\\FILE.TXT", 0), Outcome::Done);
    // A DTA that runs past the end of guest memory takes nothing.
    Poke(Sda(DOS4_LAYOUT.Dta), 0xFFF0, 2);
    Poke(Sda(DOS4_LAYOUT.Dta + 2), 0xFFFF, 2);
    cpu.CX = 600;
    EXPECT_EQ(CallOnFile(0x08), Outcome::Failed);
    EXPECT_EQ(cpu.CX, 0);
    // An SFT, CDS and names at the very end: nothing read or written beyond it.
    Poke(Sda(DOS4_LAYOUT.CurrentCds), 0xFFFF, 2);
    Poke(Sda(DOS4_LAYOUT.CurrentCds + 2), 0xFFFF, 2);
    SetSegment(cpu, SEG_ES, 0xFFFF);
    // ES:DI is the SFT for the file calls and the CDS for the free-space call. The results of this
    // loop are not compared; it is enough that each call returns without touching memory past the
    // end.
    cpu.DI = 0xFFFF;
    for (uint8_t subfunction : {0x06, 0x08, 0x09, 0x0C, 0x21, 0x05, 0x1C})
        Call(subfunction);
    SetSegment(cpu, SEG_DS, 0xFFFF);
    cpu.SI = 0xFFFE;
    EXPECT_EQ(Call(0x23), Outcome::NotMine); // no shared drive's name there
    cpu.SI = 0xFFFF;
    SetSegment(cpu, SEG_ES, 0xFFFF);
    cpu.DI = 0xFFFF;
    // The device type is a valid one, so the refusal has to come from the names that cannot be
    // read.
    cpu.BX = 4;
    EXPECT_EQ(Call(0x1E, 0x5F03), Outcome::Failed);
}

} // namespace
} // namespace vemlo::test
