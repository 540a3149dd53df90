// Host files on a real temporary directory: open with the read-only fallback,
// exact-size creation, positioned and absolute I/O, ends, times, delete and
// move, and the error values of each failure.
#include "host/HostFile.h"
#include "host/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vemlo::test {
namespace {

using test::ReadAll;
using test::TempDir;

// Drives HostFile and the free functions for moving and deleting through both their successes and
// their failures. Opening or creating gives a Result that holds either a file or an error, and
// later calls report through a Result or a plain FileError. Contents are often read back by path
// with ReadAll, so the checks see what reached the disk and not just what the object reports.
// Steps inside a test build on each other: positions, file contents and names left by one line are
// what the next one relies on.
TEST(HostFile, CreateGivesExactSizeZeroFilled) {
    TempDir dir;
    auto created = HostFile::Create(dir / "image.dsk", 368640, false);
    ASSERT_TRUE(created) << FileErrorText(created.error);
    EXPECT_EQ(created.value.Size().value, 368640u);
    EXPECT_FALSE(created.value.IsReadOnly());
    EXPECT_EQ(ReadAll(dir / "image.dsk"), std::string(368640, '\0'));

    // The last argument allows replacing. Without it an existing file is refused; with it, below,
    // the old 368640 bytes give way to a file of 10.
    EXPECT_EQ(HostFile::Create(dir / "image.dsk", 10, false).error, FileError::ALREADY_EXISTS);
    EXPECT_EQ(ReadAll(dir / "image.dsk").size(), 368640u); // refused: left alone
    auto replaced = HostFile::Create(dir / "image.dsk", 10, true);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced.value.Size().value, 10u);
}

TEST(HostFile, ReadWriteSeekAndSetEnd) {
    TempDir dir;
    auto file = HostFile::Create(dir / "f.bin", 0, false).value;
    // Taking .value straight from the Result drops its error, so this is where a failed Create
    // would show.
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Write("hello world", 11).value, 11u);
    EXPECT_EQ(file.Seek(6, SeekFrom::BEGIN).value, 6u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer).value, 5u); // short only at the end
    EXPECT_EQ(std::string(buffer, 5), "world");
    // The file has 11 bytes, so five back from the end is 6, and one back from there is 5. SetEnd
    // then cuts at the current position, which leaves "hello".
    EXPECT_EQ(file.Seek(-5, SeekFrom::END).value, 6u);
    EXPECT_EQ(file.Seek(-1, SeekFrom::CURRENT).value, 5u);
    EXPECT_EQ(file.SetEnd(), FileError::NONE);
    EXPECT_EQ(file.Size().value, 5u);
    // Extending by seeking past the end.
    EXPECT_EQ(file.Seek(8, SeekFrom::BEGIN).value, 8u);
    // The position is 8 and the size 5, so the same call now grows the file by three zero bytes.
    EXPECT_EQ(file.SetEnd(), FileError::NONE);
    // The explicit length is needed because the text contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(ReadAll(dir / "f.bin"), std::string("hello\0\0\0", 8));
    EXPECT_EQ(file.Seek(-100, SeekFrom::BEGIN).error, FileError::INVALID_ARGUMENT);
}

TEST(HostFile, AbsoluteAccessLeavesThePositionAlone) {
    TempDir dir;
    auto file = HostFile::Create(dir / "f.bin", 512, false).value;
    EXPECT_EQ(file.WriteAt(510, "\x55\xAA", 2).value, 2u);
    // A seek of zero from the current position just asks where it is: still 0 after the write at
    // 510.
    EXPECT_EQ(file.Seek(0, SeekFrom::CURRENT).value, 0u);
    char tail[4] = {};
    // Four bytes are asked for but 510 + 2 reaches the end at 512, so two come back. Reading
    // wholly past the end gives a count of 0, not an error.
    EXPECT_EQ(file.ReadAt(510, tail, 4).value, 2u);
    EXPECT_EQ(std::string(tail, 2), "\x55\xAA");
    EXPECT_EQ(file.ReadAt(1000, tail, 4).value, 0u);
}

TEST(HostFile, OpenFailuresAreDistinguished) {
    TempDir dir;
    dir.Write("present.txt", "x");
    dir.MakeDir("sub");
    struct Case {
        std::string path;
        FileError error;
    } cases[] = {
        {dir / "absent.txt", FileError::FILE_NOT_FOUND},
        {dir / "nodir/absent.txt", FileError::PATH_NOT_FOUND},
        {dir / "present.txt/below", FileError::PATH_NOT_FOUND},
        {dir / "sub", FileError::IS_DIRECTORY},
    };
    // The error tells which part of the path failed. FILE_NOT_FOUND means the folder exists and
    // the last name doesn't; PATH_NOT_FOUND means a folder on the way is absent or is really a
    // file.
    for (const auto& c : cases) {
        EXPECT_EQ(HostFile::Open(c.path, OpenAccess::READ_WRITE_OR_READ_ONLY).error, c.error)
            << c.path;
    }
    EXPECT_EQ(HostFile::Create(dir / "nodir/new", 0, false).error, FileError::PATH_NOT_FOUND);
    // A named pipe is refused at once rather than waiting for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(HostFile::Open(dir / "pipe", OpenAccess::READ_ONLY).error, FileError::ACCESS_DENIED);
    // Creating over anything but a regular file is refused and leaves it in place.
    for (bool replace : {false, true}) {
        EXPECT_EQ(HostFile::Create(dir / "pipe", 512, replace).error, FileError::ACCESS_DENIED);
        struct stat info {};
        // lstat looks at the entry itself, so this proves the pipe was not swapped for a regular
        // file, even when replacing was allowed.
        ASSERT_EQ(lstat((dir / "pipe").c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(HostFile::Create(dir / "sub", 512, replace).error, FileError::IS_DIRECTORY);
    }
}

TEST(HostFile, OpenRegularFollowsItsDispositionAndNoLinkAtTheEnd) {
    TempDir dir;
    dir.Write("present.txt", "abc");
    ASSERT_EQ(symlink((dir / "present.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    using D = OpenDisposition;
    // The cases run in order on shared files. Those that create use a new absent name each, and
    // the one that empties present.txt comes last because earlier ones expect "abc" in it.
    struct Case {
        const char* name;
        D disposition;
        FileError error; // NONE: opened
        // Null skips the read-back, for names that don't exist afterwards and for the pipe, where
        // a read could block.
        const char* contentsAfter;
    } cases[] = {
        {"present.txt", D::OPEN_ONLY, FileError::NONE, "abc"},
        {"absent1.txt", D::OPEN_ONLY, FileError::FILE_NOT_FOUND, nullptr},
        {"present.txt", D::CREATE_ONLY, FileError::ALREADY_EXISTS, "abc"},
        {"absent2.txt", D::CREATE_ONLY, FileError::NONE, ""},
        {"present.txt", D::OPEN_OR_CREATE, FileError::NONE, "abc"},
        {"absent3.txt", D::OPEN_OR_CREATE, FileError::NONE, ""},
        {"absent4.txt", D::TRUNCATE_ONLY, FileError::FILE_NOT_FOUND, nullptr},
        // A link at the end is never followed, whatever the disposition.
        {"link.txt", D::OPEN_ONLY, FileError::ACCESS_DENIED, "abc"},
        {"link.txt", D::CREATE_OR_TRUNCATE, FileError::ACCESS_DENIED, "abc"},
        // A pipe is refused at once rather than waited on.
        {"pipe", D::OPEN_OR_CREATE, FileError::ACCESS_DENIED, nullptr},
        {"present.txt", D::CREATE_OR_TRUNCATE, FileError::NONE, ""},
    };
    for (const Case& c : cases) {
        const Result<HostFile> opened =
            HostFile::OpenRegular(dir / c.name, true, true, c.disposition);
        EXPECT_EQ(opened.error, c.error) << c.name;
        if (c.contentsAfter != nullptr) {
            // ReadAll on link.txt shows the target's text, so "abc" there proves that the refused
            // truncation did not reach present.txt.
            EXPECT_EQ(ReadAll(dir / c.name), c.contentsAfter) << c.name;
        }
    }
    // Truncating needs the right to write; opening without it gives a read-only file.
    EXPECT_EQ(HostFile::OpenRegular(dir / "absent2.txt", true, false, D::TRUNCATE_ONLY).error,
              FileError::INVALID_ARGUMENT);
    // absent2.txt exists by now, because the CREATE_ONLY case in the loop made it.
    Result<HostFile> reader = HostFile::OpenRegular(dir / "absent2.txt", true, false, D::OPEN_ONLY);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader.value.IsReadOnly());
    EXPECT_EQ(reader.value.Write("x", 1).error, FileError::ACCESS_DENIED);
}

TEST(HostFile, FallsBackToReadOnlyAndSaysSo) {
    TempDir dir;
    std::string path = dir.Write("locked.dsk", "data");
    chmod(path.c_str(), 0444);
    // Permission bits don't hold back root, so the refusals are tested inside RunUnprivileged. The
    // lambda reports through its return value, which the outer EXPECT_TRUE checks.
    EXPECT_TRUE(test::RunUnprivileged([&] {
        auto strict = HostFile::Open(path, OpenAccess::READ_WRITE);
        if (strict.error != FileError::ACCESS_DENIED) return false;
        auto file = HostFile::Open(path, OpenAccess::READ_WRITE_OR_READ_ONLY);
        if (!file || !file.value.IsReadOnly()) return false;
        char c = 0;
        return file.value.Read(&c, 1).value == 1 && c == 'd' &&
               file.value.Write("x", 1).error == FileError::ACCESS_DENIED &&
               file.value.SetEnd() == FileError::ACCESS_DENIED;
    }));
    // Where writing is allowed the same request opens read-write.
    chmod(path.c_str(), 0644);
    auto writable = HostFile::Open(path, OpenAccess::READ_WRITE_OR_READ_ONLY);
    ASSERT_TRUE(writable);
    EXPECT_FALSE(writable.value.IsReadOnly());
}

TEST(HostFile, LastWriteTimeRoundTrips) {
    TempDir dir;
    auto file = HostFile::Create(dir / "t", 1, false).value;
    // The extra 250 milliseconds show that the time is kept more finely than in whole seconds.
    FileTime when =
        FileTime(std::chrono::seconds(315532800 + 86400 * 400)) + std::chrono::milliseconds(250);
    EXPECT_EQ(file.SetLastWriteTime(when), FileError::NONE);
    EXPECT_EQ(file.LastWriteTime().value, when);
    HostFile closed;
    EXPECT_EQ(closed.LastWriteTime().error, FileError::NOT_OPEN);
    // Even a read of zero bytes into a null buffer reports NOT_OPEN, so an empty request is no
    // shortcut past that check.
    EXPECT_EQ(closed.Read(nullptr, 0).error, FileError::NOT_OPEN);
}

TEST(HostFile, DeleteAndMove) {
    TempDir dir;
    dir.Write("a.txt", "A");
    dir.Write("b.txt", "B");
    dir.MakeDir("sub");
    // The refused move must leave a.txt where it is, since the next move takes it from there.
    EXPECT_EQ(MoveHostFile(dir / "a.txt", dir / "b.txt", false), FileError::ALREADY_EXISTS);
    EXPECT_EQ(ReadAll(dir / "b.txt"), "B");
    EXPECT_EQ(MoveHostFile(dir / "a.txt", dir / "sub/c.txt", false), FileError::NONE);
    EXPECT_EQ(ReadAll(dir / "sub/c.txt"), "A");
    // a.txt has already moved to sub/c.txt, so the source is what's missing here; on the next line
    // it's the target's folder.
    EXPECT_EQ(MoveHostFile(dir / "a.txt", dir / "d.txt", false), FileError::FILE_NOT_FOUND);
    EXPECT_EQ(MoveHostFile(dir / "b.txt", dir / "nodir/d.txt", false), FileError::PATH_NOT_FOUND);
    EXPECT_EQ(MoveHostFile(dir / "sub/c.txt", dir / "b.txt", true), FileError::NONE);
    // With replacing allowed, the "B" in b.txt has given way to the "A" that began in a.txt.
    EXPECT_EQ(ReadAll(dir / "b.txt"), "A");

    EXPECT_EQ(DeleteHostFile(dir / "b.txt"), FileError::NONE);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
    EXPECT_EQ(DeleteHostFile(dir / "b.txt"), FileError::FILE_NOT_FOUND);
    EXPECT_EQ(DeleteHostFile(dir / "nodir/b.txt"), FileError::PATH_NOT_FOUND);
    EXPECT_EQ(DeleteHostFile(dir / "sub"), FileError::IS_DIRECTORY);
}

} // namespace
} // namespace vemlo::test
