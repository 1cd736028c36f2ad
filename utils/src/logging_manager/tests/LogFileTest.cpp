// The plain log file named by a properties file: created for its owner to
// write and others to read at most, never re-permissioned, never reached
// through a symbolic link.

#include "PropertiesFixture.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using logtest::PropertiesFixture;
using logtest::readFile;
using logtest::splitLines;

namespace {

// Permission bits of the entry itself, as lstat does not follow a link; the mask removes the file
// type. A failed lstat gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string& path)
{
    // The struct keyword is needed because stat is also the name of a function.
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

class LogFileTest : public PropertiesFixture
{
};

} // namespace

TEST_F(LogFileTest, NewFileIsReadableByOthersButWritableOnlyByItsOwner)
{
    // With an empty mask the system takes no bits away, so 0644 has to come from the code that
    // creates the file. The mask belongs to the whole process and is put back right after the
    // load.
    const mode_t previousMask = ::umask(0);
    load("logToFile=true\nlogFile=%D/new.log\n");
    ::umask(previousMask);
    EXPECT_EQ(modeOf(folder.file("new.log")), 0644u);
}

TEST_F(LogFileTest, ExistingFileKeepsItsModeAndIsRewritten)
{
    const std::string path = folder.file("old.log");
    std::ofstream(path) << "from the last run\n";
    // 0600 differs from the 0644 of a new file, so a changed mode would show.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    load("logToFile=true\nlogFile=%D/old.log\n");
    manager.getLogger("LogFile.Old").info("this run");
    manager.drainSinks();

    EXPECT_EQ(modeOf(path), 0600u);
    const auto lines = splitLines(readFile(path));
    // A single line shows that the old text was cut off and not appended to.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(19), " [info] LogFile.Old: this run");
}

TEST_F(LogFileTest, SymbolicLinkInPlaceOfTheFileIsRefused)
{
    const std::string target = folder.file("target.txt");
    std::ofstream(target) << "precious\n";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    std::filesystem::create_symlink(target, folder.path() / "link.log");

    // The error alone is not enough: the checks below show that the target was neither emptied nor
    // given another mode on the way.
    EXPECT_THROW(load("logToFile=true\nlogFile=%D/link.log\n"), std::filesystem::filesystem_error);

    EXPECT_EQ(readFile(target), "precious\n");
    EXPECT_EQ(modeOf(target), 0600u);
    // The new console sink is in place; the file sink is not.
    manager.getLogger("LogFile.Link").info("console only");
    EXPECT_NE(console.take().find("[info] LogFile.Link: console only"), std::string::npos);
}

TEST_F(LogFileTest, MissingFolderIsAFilesystemError)
{
    try {
        load("logToFile=true\nlogFile=%D/no/such/folder/x.log\n");
        FAIL() << "no error";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder.file("no/such/folder/x.log"));
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // The first missing folder is absent too, so no part of the path was created before the
    // failure.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no"));
}
