/*
 * Tests ResourcePack against packs built by hand. Each pack has a little-endian header holding the
 * entry count and the data size, then the data bytes, then a directory of records (name length,
 * zero-terminated name, offset, size). Each test gets a fresh directory from the fixture, and
 * TMPDIR points at a subdirectory of it so that extracted temporary files can be listed and
 * counted. The tests cover reading, case-insensitive lookup, extraction under temporary or own
 * names, adding and removing entries byte for byte, sharing and permission limits, damaged
 * directories, and the loss list, which PackExtraction clears before and after each test.
 */
#include "engine/resource_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/resource_losses.h"
#include "platform/kernel.h"
#include "support/as_nobody.h"
#include "support/watchdog.h"

namespace {

// Encodes v as four bytes, low byte first, so 0x0B gives "\x0B\0\0\0". These are the spelled-out
// byte strings that AddFileWritesTheLayoutByteForByte compares against.
std::string U32(uint32_t v)
{
    // The string starts as four zero bytes, so the indexed writes below stay in range.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The stored length counts the terminating zero byte, so "a.txt" gives length 6 and a record of 4
// + 6 + 4 + 4 = 18 bytes.
std::string Record(const std::string &name, uint32_t offset, uint32_t size)
{
    return U32(static_cast<uint32_t>(name.size() + 1)) + name + std::string(1, '\0') + U32(offset) + U32(size);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A well-formed pack built by hand from the layout, independent of the
// writer under test.
std::string PackOf(const Files &files)
{
    std::string data, dir;
    for (const auto &[name, bytes] : files) {
        // Offsets are absolute file positions and so start after the 8-byte header. For kThree the
        // data sizes 11, 3 and 9 give offsets 8, 19 and 22.
        dir += Record(name, static_cast<uint32_t>(8 + data.size()), static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    // An empty list yields eight zero bytes, which is the form every test expects of an empty
    // pack. The directory always follows the last data byte.
    return U32(static_cast<uint32_t>(files.size())) + U32(static_cast<uint32_t>(data.size())) + data + dir;
}

std::string ReadAll(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, because the stream's buffer yields
    // nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string &path, const std::string &bytes)
{
    // Truncating matters because several loops rewrite the same pack path with shorter contents,
    // and leftover tail bytes would change what the pack reads.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const ResourcePack &pack)
{
    // Collected in directory order through GetEntry, so comparisons also check the order of the
    // entries.
    std::vector<std::string> names;
    for (int i = 0; i < pack.GetCount(); ++i)
        names.push_back(pack.GetEntry(i)->name);
    return names;
}

// A fresh directory per test holding the pack, with its own temporary
// directory so that the extracted files can be counted.
class ResourcePackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so pattern then holds the created
        // directory's name.
        char pattern[] = "/tmp/vx_pack_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        tmp_ = dir_ + "/tmp";
        ASSERT_EQ(mkdir(tmp_.c_str(), 0755), 0);
        // TMPDIR is saved before it is overridden, so that TearDown can restore the old value or
        // unset it when there was none.
        const char *old = getenv("TMPDIR");
        had_tmpdir_ = old != nullptr;
        if (old)
            old_tmpdir_ = old;
        // Extracted paths are expected under tmp_ from here on;
        // AMissingTemporaryDirectoryFallsBackToTheSystemOne overrides this again.
        setenv("TMPDIR", tmp_.c_str(), 1);
        pack_path_ = dir_ + "/kelvara.pak";
    }
    void TearDown() override
    {
        if (had_tmpdir_)
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // Removes the pack, the source files and any temporary files left behind, whatever a test
        // did inside dir_.
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // Writes a file for AddFile to read next to the pack and returns its full path. Any
    // subdirectory in the name must already exist, as in
    // AddFileRefusesAPresentNameAndAMissingFile.
    std::string Source(const std::string &name, const std::string &bytes)
    {
        std::string path = dir_ + "/" + name;
        WriteAll(path, bytes);
        return path;
    }

    // Names starting with a dot are skipped, which drops "." and "..". A missing directory gives
    // an empty list.
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(tmp_.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir_, tmp_, pack_path_, old_tmpdir_;
    bool had_tmpdir_ = false;
};

// Data sizes 11, 3 and 9 bytes, 23 in all; ReadsTheDirectoryInFileOrder checks these numbers.
const Files kThree = {{"ship02.3d1", "MODEL-BYTES"}, {"sun00.jpg", "JPG"}, {"fire_sound01.wav", "RIFFWAVE!"}};

// Opening with 0 or with 1 both create the missing pack as the 8-byte empty header. Reopening it
// afterwards reports WasCreated false.
TEST_F(ResourcePackTest, MissingPackBecomesTheEmptyHeader)
{
    {
        ResourcePack pack(pack_path_.c_str(), 0);
        EXPECT_EQ(pack.GetCount(), 0);
        EXPECT_EQ(pack.Find("ship02.3d1"), -1);
        EXPECT_EQ(pack.Extract(0, 1), nullptr);
        EXPECT_EQ(pack.ExtractByName("ship02.3d1", 1), nullptr);
        EXPECT_TRUE(pack.IsWritable());
        EXPECT_TRUE(pack.WasCreated());
        // A freshly created pack counts as whole, not as a short header.
        EXPECT_EQ(pack.GetDirectoryEnd(), DirectoryEnd::kWhole) << "made whole, not damaged";
    }
    EXPECT_EQ(ReadAll(pack_path_), std::string(8, '\0'));
    EXPECT_FALSE(ResourcePack(pack_path_.c_str(), 0).WasCreated()) << "there now";

    // Held open from the start, the same.
    std::remove(pack_path_.c_str());
    {
        ResourcePack held(pack_path_.c_str(), 1);
        EXPECT_EQ(held.GetCount(), 0);
        EXPECT_TRUE(held.IsWritable());
        EXPECT_TRUE(held.WasCreated());
    }
    EXPECT_EQ(ReadAll(pack_path_), std::string(8, '\0'));
}

// A pack that was there is not one the game made, however often it is
// opened again to read or add entries.
TEST_F(ResourcePackTest, APackThatWasThereIsNeverSaidToBeMade)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    ASSERT_NE(pack.ExtractByName("sun00.jpg", 1), nullptr);
    const std::string added = dir_ + "/added.bin";
    WriteAll(added, "ADDED");
    // Adding writes to the pack, but this must not turn WasCreated true.
    EXPECT_GE(pack.AddFile(added.c_str()), 0);
    EXPECT_FALSE(pack.WasCreated());
}

// A file shorter than the header holds nothing that can be lost: a count
// cut short is written as 0 at offset 0, a data size cut short as 0 at
// offset 4. The pack is then empty and takes new entries.
TEST_F(ResourcePackTest, AFileShorterThanTheHeaderBecomesTheEmptyHeader)
{
    // The header claims 2 entries and 5 data bytes, and each prefix of 0 to 7 bytes is tried in
    // both open modes.
    const std::string header = U32(2) + U32(5);
    for (size_t length = 0; length < 8; ++length) {
        for (int32_t keep_open : {0, 1}) {
            SCOPED_TRACE("length " + std::to_string(length) + " keep_open " + std::to_string(keep_open));
            WriteAll(pack_path_, header.substr(0, length));
            // A whole count stays as it was; with no data it names nothing.
            const std::string expected = (length >= 4 ? U32(2) : U32(0)) + U32(0);
            {
                ResourcePack pack(pack_path_.c_str(), keep_open);
                EXPECT_EQ(pack.GetCount(), 0);
                EXPECT_EQ(pack.GetDataSize(), 0u);
                EXPECT_EQ(pack.Find("new.bin"), -1);
                EXPECT_TRUE(pack.IsWritable());
                EXPECT_EQ(pack.GetDirectoryEnd(), DirectoryEnd::kShortHeader);
                // The rewrite to 8 bytes happens in the constructor, before anything is added.
                EXPECT_EQ(ReadAll(pack_path_), expected);
                EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), 0);
            }
            // After the add, the pack equals PackOf of the single entry, so the stale count of 2
            // was replaced by 1.
            EXPECT_EQ(ReadAll(pack_path_), PackOf({{"new.bin", "N"}}));
        }
    }
}

// Read-only, the same short file is left byte for byte and reads as empty.
TEST_F(ResourcePackTest, AReadOnlyFileShorterThanTheHeaderIsLeftAsItIs)
{
    // The access check below fails the test outright if the user running it can still write a file
    // of mode 0444.
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    const std::string header = U32(2) + U32(5);
    for (size_t length = 0; length < 8; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        // The previous round left a read-only file, which WriteAll could not truncate, so it is
        // removed first.
        std::remove(pack_path_.c_str());
        WriteAll(pack_path_, header.substr(0, length));
        ASSERT_EQ(chmod(pack_path_.c_str(), 0444), 0);
        ASSERT_NE(access(pack_path_.c_str(), W_OK), 0) << "this user may write a file of mode 0444";
        {
            ResourcePack pack(pack_path_.c_str(), 0);
            EXPECT_EQ(pack.GetCount(), 0);
            EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_SUCCESS));
            EXPECT_FALSE(pack.IsWritable());
            EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), -1);
        }
        // A writable short pack would have been rewritten; here the bytes match the prefix
        // exactly.
        EXPECT_EQ(ReadAll(pack_path_), header.substr(0, length));
    }
}

// A short pack that is another user's file reached through a link (hard or
// symbolic) is read as the short file it is and never written.
TEST_F(ResourcePackTest, AnotherUsersShortFileThroughALinkIsLeftAsItIs)
{
    // Mode 0666 leaves the file writable by this user, so the pack declines to write it even
    // though it could.
    const std::string theirs = dir_ + "/theirs";
    WriteAll(theirs, "abcd");
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    // The test is skipped when already running as uid 65534 or when chown is not permitted, as for
    // an ordinary user.
    if (geteuid() == 65534 || chown(theirs.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    // link and symlink share a signature, so both can be iterated as function pointers.
    for (auto make : {link, symlink}) {
        std::remove(pack_path_.c_str());
        ASSERT_EQ(make(theirs.c_str(), pack_path_.c_str()), 0);
        {
            ResourcePack pack(pack_path_.c_str(), 0);
            EXPECT_EQ(pack.GetCount(), 0);
            EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_SUCCESS));
            EXPECT_EQ(pack.GetDirectoryEnd(), DirectoryEnd::kShortHeader);
            EXPECT_FALSE(pack.IsWritable());
            EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), -1);
        }
        EXPECT_EQ(ReadAll(theirs), "abcd");
    }
}

TEST_F(ResourcePackTest, CountWithoutDataHasNoEntries)
{
    // Count 3 with data size 0 yields no entries.
    WriteAll(pack_path_, U32(3) + U32(0));
    ResourcePack pack(pack_path_.c_str(), 0);
    EXPECT_EQ(pack.GetCount(), 0);
    EXPECT_EQ(pack.GetDataSize(), 0u);
}

TEST_F(ResourcePackTest, ReadsTheDirectoryInFileOrder)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    ASSERT_EQ(pack.GetCount(), 3);
    EXPECT_EQ(Names(pack), (std::vector<std::string>{"ship02.3d1", "sun00.jpg", "fire_sound01.wav"}));
    // 11 + 3 + 9 = 23. The offsets 8, 8 + 11 = 19 and 19 + 3 = 22 come from PackOf.
    EXPECT_EQ(pack.GetDataSize(), 23u);
    EXPECT_EQ(pack.GetEntry(0)->offset, 8u);
    EXPECT_EQ(pack.GetEntry(1)->offset, 19u);
    EXPECT_EQ(pack.GetEntry(2)->offset, 22u);
    EXPECT_EQ(pack.GetEntry(2)->size, 9u);
    // Nothing is extracted by reading the directory.
    EXPECT_EQ(pack.GetEntry(0)->extracted, 0);
    EXPECT_TRUE(pack.IsWritable());
}

TEST_F(ResourcePackTest, FindIgnoresCaseAndTakesTheFirstMatch)
{
    // "Sun00.JPG" and "SUN00.jpg" are the same name ignoring case. Find gives index 1, the earlier
    // one.
    WriteAll(pack_path_, PackOf({{"ship02.3d1", "a"}, {"Sun00.JPG", "b"}, {"SUN00.jpg", "c"}}));
    ResourcePack pack(pack_path_.c_str(), 0);
    EXPECT_EQ(pack.Find("SHIP02.3D1"), 0);
    EXPECT_EQ(pack.Find("ship02.3d1"), 0);
    EXPECT_EQ(pack.Find("sun00.jpg"), 1);
    // A prefix, a longer name, an empty name and null all give -1, so the whole name must match.
    EXPECT_EQ(pack.Find("ship02"), -1);
    EXPECT_EQ(pack.Find("ship02.3d1x"), -1);
    EXPECT_EQ(pack.Find(""), -1);
    EXPECT_EQ(pack.Find(nullptr), -1);
}

TEST_F(ResourcePackTest, TemporaryNamesAreUniqueRuFilesInTheTemporaryDirectory)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        // Passing 1 asks for a temporary name; the checks below expect it to start with "ru"
        // inside tmp_.
        const char *p = pack.Extract(i, 1);
        ASSERT_NE(p, nullptr);
        paths.push_back(p);
    }
    for (int i = 0; i < 3; ++i) {
        const std::string &p = paths[i];
        // rfind from position 0 returns 0 only when p starts with tmp_ plus a slash.
        ASSERT_EQ(p.rfind(tmp_ + "/", 0), 0u) << p;
        EXPECT_EQ(p.substr(tmp_.size() + 1, 2), "ru") << p;
        EXPECT_EQ(ReadAll(p), kThree[i].second);
        EXPECT_EQ(pack.GetEntry(i)->extracted, 1);
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_NE(paths[1], paths[2]);
    EXPECT_NE(paths[0], paths[2]);
    EXPECT_EQ(TempFiles().size(), 3u);

    // Deleting all extracted files removes every file in tmp_ and resets each entry's extracted
    // flag and temp_path.
    pack.DeleteAllExtracted();
    EXPECT_TRUE(TempFiles().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pack.GetEntry(i)->extracted, 0);
        EXPECT_EQ(pack.GetEntry(i)->temp_path, nullptr);
    }
}

TEST_F(ResourcePackTest, ASecondExtractionReturnsTheSamePathWithoutCopying)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    // Kept as a std::string so it stays valid after DeleteExtractedByName, which clears the
    // entry's temp_path.
    const std::string first = pack.ExtractByName("SUN00.JPG", 1);
    // The file is overwritten so that a second copy from the pack would show as "JPG" again.
    WriteAll(first, "touched");
    const char *second = pack.ExtractByName("sun00.jpg", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadAll(first), "touched");
    EXPECT_EQ(TempFiles().size(), 1u);

    // Once deleted, the next extraction copies afresh.
    pack.DeleteExtractedByName("sun00.jpg");
    EXPECT_FALSE(Exists(first));
    const char *third = pack.ExtractByName("sun00.jpg", 1);
    ASSERT_NE(third, nullptr);
    // The fresh copy holds the pack's bytes, not the "touched" overwrite.
    EXPECT_EQ(ReadAll(third), "JPG");
}

TEST_F(ResourcePackTest, ExtractsUnderTheEntrysOwnName)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    // Passing 0 extracts under the entry's own name directly in the temporary directory.
    const char *p = pack.ExtractByName("fire_sound01.wav", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), tmp_ + "/fire_sound01.wav");
    EXPECT_EQ(ReadAll(p), "RIFFWAVE!");
    // With 3 entries, index 3 is past the end and -1 is below it; both give null.
    EXPECT_EQ(pack.Extract(3, 0), nullptr);
    EXPECT_EQ(pack.Extract(-1, 1), nullptr);
    EXPECT_EQ(pack.ExtractByName("missing.wav", 1), nullptr);
}

TEST_F(ResourcePackTest, OwnNameExtractionRefusesNamesThatLeaveTheDirectory)
{
    // Parent references, slashes, backslashes, an absolute path, any name containing ".." (even
    // "a..b") and "." are all refused under their own name, as is the empty name added below.
    const std::vector<std::string> bad = {"../escape.txt", "..", "sub/inner.txt", "sub\\inner.txt",
                                          "/abs.txt", "a..b", "."};
    Files files;
    for (const auto &name : bad)
        files.push_back({name, "EVIL"});
    files.push_back({"", "EMPTY"});
    WriteAll(pack_path_, PackOf(files));
    ResourcePack pack(pack_path_.c_str(), 0);
    ASSERT_EQ(pack.GetCount(), static_cast<int>(files.size()));
    for (int i = 0; i < pack.GetCount(); ++i) {
        EXPECT_EQ(pack.Extract(i, 0), nullptr) << files[i].first;
        EXPECT_EQ(pack.GetEntry(i)->extracted, 0);
    }
    // Nothing escaped into dir_ through "../escape.txt".
    EXPECT_FALSE(Exists(dir_ + "/escape.txt"));
    EXPECT_TRUE(TempFiles().empty());
    // Under a temporary name the same entries are harmless.
    for (int i = 0; i < pack.GetCount(); ++i) {
        const char *p = pack.Extract(i, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(ReadAll(p), files[i].second);
    }
}

TEST_F(ResourcePackTest, AddFileWritesTheLayoutByteForByte)
{
    ResourcePack pack(pack_path_.c_str(), 0);
    EXPECT_EQ(pack.AddFile(Source("a.txt", "xyz").c_str()), 0);
    // The explicit length of 8 + 3 + 4 + 6 + 8 = 29 is needed because the literal contains zero
    // bytes that would otherwise end the string early.
    const std::string one = std::string("\x01\0\0\0" "\x03\0\0\0" "xyz"
                                        "\x06\0\0\0" "a.txt\0" "\x08\0\0\0" "\x03\0\0\0",
                                        8 + 3 + 4 + 6 + 8);
    EXPECT_EQ(ReadAll(pack_path_), one);

    // A backslash path gives the name after the last backslash.
    Source("b.bin", "12");
    // The stored name is the part after the last backslash, "b.bin", and its index is 1.
    EXPECT_EQ(pack.AddFile((dir_ + "\\b.bin").c_str()), 1);
    // The new data goes after "xyz" at offset 8 + 3 = 11 (0x0B). The data size becomes 5, and both
    // records are written again after the data, so 8 + 5 + 2 * 18 bytes in all.
    const std::string two = std::string("\x02\0\0\0" "\x05\0\0\0" "xyz12"
                                        "\x06\0\0\0" "a.txt\0" "\x08\0\0\0" "\x03\0\0\0"
                                        "\x06\0\0\0" "b.bin\0" "\x0B\0\0\0" "\x02\0\0\0",
                                        8 + 5 + 2 * 18);
    EXPECT_EQ(ReadAll(pack_path_), two);
    EXPECT_EQ(Names(pack), (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(ReadAll(pack.ExtractByName("b.bin", 1)), "12");

    // What the writer made reads back the same.
    ResourcePack reread(pack_path_.c_str(), 0);
    EXPECT_EQ(Names(reread), Names(pack));
    EXPECT_EQ(reread.GetEntry(1)->offset, 11u);
}

TEST_F(ResourcePackTest, AddFileRefusesAPresentNameAndAMissingFile)
{
    WriteAll(pack_path_, PackOf(kThree));
    const std::string before = ReadAll(pack_path_);
    ResourcePack pack(pack_path_.c_str(), 0);
    mkdir((dir_ + "/other").c_str(), 0755);
    // "SUN00.jpg" clashes with the present "sun00.jpg" when case is ignored, so it is refused even
    // though the file exists.
    EXPECT_EQ(pack.AddFile(Source("other/SUN00.jpg", "new").c_str()), -1);
    EXPECT_EQ(pack.AddFile((dir_ + "/nothing.bin").c_str()), -1);
    // A path ending in a slash gives no name to store and is refused, just like a missing file or
    // null.
    EXPECT_EQ(pack.AddFile((dir_ + "/").c_str()), -1);
    EXPECT_EQ(pack.AddFile(nullptr), -1);
    EXPECT_EQ(pack.GetCount(), 3);
    EXPECT_EQ(ReadAll(pack_path_), before);
}

TEST_F(ResourcePackTest, AddThenRemoveRestoresTheFormerBytes)
{
    WriteAll(pack_path_, PackOf(kThree));
    const std::string before = ReadAll(pack_path_);
    ResourcePack pack(pack_path_.c_str(), 0);
    const int index = pack.AddFile(Source("rocket01.3d1", "ROCKET").c_str());
    // A new entry takes the next index, which equals the old count of 3.
    ASSERT_EQ(index, 3);
    Files four = kThree;
    four.push_back({"rocket01.3d1", "ROCKET"});
    EXPECT_EQ(ReadAll(pack_path_), PackOf(four));

    // RemoveEntry returns the new count. The bytes are identical afterwards, so the data area is
    // closed up and the header's data size drops back to 23.
    EXPECT_EQ(pack.RemoveEntry(index), 3);
    EXPECT_EQ(ReadAll(pack_path_), before);
    EXPECT_EQ(pack.GetDataSize(), 23u);
}

TEST_F(ResourcePackTest, RemovingAnEntryShiftsTheLaterOnes)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    // RemoveByName returns the new count, 2. fire_sound01.wav's data moves down from offset 22 to
    // 19, as PackOf of the two remaining entries lays it out.
    EXPECT_EQ(pack.RemoveByName("SUN00.JPG"), 2);
    EXPECT_EQ(ReadAll(pack_path_), PackOf({kThree[0], kThree[2]}));
    EXPECT_EQ(ReadAll(pack.ExtractByName("fire_sound01.wav", 1)), "RIFFWAVE!");
    EXPECT_EQ(ReadAll(pack.ExtractByName("ship02.3d1", 1)), "MODEL-BYTES");

    // An absent name gives -1, while an out-of-range index (2 or -1) changes nothing and returns
    // the unchanged count.
    EXPECT_EQ(pack.RemoveByName("sun00.jpg"), -1);
    EXPECT_EQ(pack.RemoveEntry(2), 2);
    EXPECT_EQ(pack.RemoveEntry(-1), 2);
    EXPECT_EQ(pack.RemoveEntry(0), 1);
    EXPECT_EQ(pack.RemoveEntry(0), 0);
    // Removing the last entry leaves the 8-byte empty header, and removing from an empty pack
    // still returns 0.
    EXPECT_EQ(ReadAll(pack_path_), std::string(8, '\0'));
    EXPECT_EQ(pack.RemoveEntry(0), 0);
}

TEST_F(ResourcePackTest, RemovingAnExtractedEntryDeletesItsTemporaryFile)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    const std::string p = pack.Extract(1, 1);
    ASSERT_TRUE(Exists(p));
    // Removing an entry also deletes the temporary file extracted for it.
    pack.RemoveEntry(1);
    EXPECT_FALSE(Exists(p));
}

TEST_F(ResourcePackTest, ForgetsATemporaryFileThatCannotBeDeleted)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    const std::string p = pack.Extract(2, 1);
    // Held open without delete sharing, as a mapped sound holds it.
    HANDLE busy = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    // The entry is forgotten even though its file could not be deleted, so a later extraction
    // copies afresh instead of reusing the busy file.
    pack.DeleteExtracted(2);
    EXPECT_EQ(pack.GetEntry(2)->extracted, 0);
    EXPECT_EQ(pack.GetEntry(2)->temp_path, nullptr);
    EXPECT_TRUE(Exists(p));
    CloseHandle(busy);
}

TEST_F(ResourcePackTest, ExtractAllCopiesEveryEntryAndReleasesThePack)
{
    WriteAll(pack_path_, PackOf(kThree));
    {
        ResourcePack pack(pack_path_.c_str(), 0);
        // ExtractAll returns the number of entries copied.
        EXPECT_EQ(pack.ExtractAll(1), 3);
        EXPECT_EQ(TempFiles().size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReadAll(pack.GetEntry(i)->temp_path), kThree[i].second);
        EXPECT_EQ(pack.IsHeldOpen(), 0);
        // Opening with share mode 0 succeeds only if the pack holds no handle on the file.
        HANDLE other = CreateFileA(pack_path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(other, INVALID_HANDLE_VALUE);
        CloseHandle(other);
    }
    // The destructor takes the temporary files along.
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ResourcePackTest, KeepOpenHoldsThePackWithoutSharing)
{
    WriteAll(pack_path_, PackOf(kThree));
    // Passing 1 keeps the pack's handle open. It is taken without sharing, so another open fails
    // even when that open asks to share both reading and writing.
    ResourcePack pack(pack_path_.c_str(), 1);
    EXPECT_EQ(pack.IsHeldOpen(), 1);
    EXPECT_EQ(pack.GetCount(), 3);
    HANDLE other = CreateFileA(pack_path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    // Extracting through the held handle keeps the pack held open.
    EXPECT_EQ(ReadAll(pack.Extract(0, 1)), "MODEL-BYTES");
    EXPECT_EQ(pack.IsHeldOpen(), 1);

    // Close(0) gives up the handle, after which an exclusive open succeeds.
    EXPECT_TRUE(pack.Close(0));
    EXPECT_EQ(pack.IsHeldOpen(), 0);
    other = CreateFileA(pack_path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(other);
}

TEST_F(ResourcePackTest, APackThatCannotBeOpenedReadsEmptyAndIsNeverWritten)
{
    WriteAll(pack_path_, PackOf(kThree));
    const std::string before = ReadAll(pack_path_);
    // The exclusive handle makes the constructor's open fail with a sharing violation. The pack
    // keeps that outcome after the handle is closed below.
    HANDLE other = CreateFileA(pack_path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ResourcePack pack(pack_path_.c_str(), 0);
    CloseHandle(other);

    EXPECT_EQ(pack.GetCount(), 0);
    EXPECT_EQ(pack.Find("ship02.3d1"), -1);
    EXPECT_FALSE(pack.IsWritable());
    EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Now the file could be opened, but an empty directory must not replace
    // the three entries it holds.
    EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), -1);
    EXPECT_EQ(ReadAll(pack_path_), before);
}

// An installed pack is read-only to the player: it is read all the same,
// held open or not, and never written.
TEST_F(ResourcePackTest, AReadOnlyPackIsReadByAUserWhoCannotWriteIt)
{
    VX_RUN_AS_NOBODY_WHEN_ROOT();
    WriteAll(pack_path_, PackOf(kThree));
    const std::string before = ReadAll(pack_path_);
    ASSERT_EQ(chmod(pack_path_.c_str(), 0444), 0);
    ASSERT_NE(access(pack_path_.c_str(), W_OK), 0) << "this user may write a file of mode 0444";
    for (int32_t keep_open : {0, 1}) {
        SCOPED_TRACE(keep_open);
        ResourcePack pack(pack_path_.c_str(), keep_open);
        // A read-only file still opens for reading without error, in both modes.
        EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_EQ(Names(pack), (std::vector<std::string>{"ship02.3d1", "sun00.jpg", "fire_sound01.wav"}));
        for (int i = 0; i < 3; ++i) {
            const char *p = pack.Extract(i, 1);
            ASSERT_NE(p, nullptr) << i;
            EXPECT_EQ(ReadAll(p), kThree[i].second);
        }
        EXPECT_FALSE(pack.IsWritable());
        EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), -1);
        // Removing is refused as well, and it returns the unchanged count of 3.
        EXPECT_EQ(pack.RemoveEntry(0), 3);
    }
    EXPECT_EQ(ReadAll(pack_path_), before);
}

TEST_F(ResourcePackTest, APackThatCannotBeReadSaysWhy)
{
    // A directory in the pack's place cannot be opened either way.
    ASSERT_EQ(mkdir(pack_path_.c_str(), 0755), 0);
    ResourcePack pack(pack_path_.c_str(), 1);
    EXPECT_EQ(pack.GetCount(), 0);
    // A directory at the path reports access denied, and GetPath still gives back the path as
    // passed in.
    EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_STREQ(pack.GetPath(), pack_path_.c_str());
}

// A FIFO (or any file that is not a regular one) in the pack's place is
// refused as missing, without waiting for a writer that never comes, and
// stays what it was.
TEST_F(ResourcePackTest, AFifoInThePacksPlaceReadsAsMissingWithoutBlocking)
{
    // Opening a FIFO for reading ordinarily blocks until a writer appears, which is why the
    // watchdog stays alive through both constructions.
    ASSERT_EQ(mkfifo(pack_path_.c_str(), 0644), 0);
    Watchdog watchdog(60);
    for (int32_t keep_open : {0, 1}) {
        SCOPED_TRACE(keep_open);
        ResourcePack pack(pack_path_.c_str(), keep_open);
        EXPECT_EQ(pack.GetCount(), 0);
        // A FIFO at the path is reported as file not found rather than as an access problem.
        EXPECT_EQ(pack.GetOpenError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(pack.IsWritable());
        EXPECT_EQ(pack.AddFile(Source("new.bin", "N").c_str()), -1);
    }
    struct stat st;
    ASSERT_EQ(stat(pack_path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// On a full disk a new file can be made but not written: the probe writes.
// The file size limit stands in for the full disk (writes past it fail).
TEST_F(ResourcePackTest, ATemporaryDirectoryThatTakesNoBytesCannotExtract)
{
    WriteAll(pack_path_, PackOf(kThree));
    ResourcePack pack(pack_path_.c_str(), 0);
    // CanExtract writes a probe file into the temporary directory. This first call shows the probe
    // passes under normal limits.
    ASSERT_TRUE(pack.CanExtract());
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that writing past the file size limit fails with an error instead of
    // ending the process.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool can = pack.CanExtract();
    // The limit and the handler are restored right after the probe, before any check, so that
    // gtest and later tests can write normally.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(can);
    // The probe file is removed even when writing it failed.
    EXPECT_TRUE(TempFiles().empty()) << "the probe is gone";
    EXPECT_TRUE(pack.CanExtract());
}

// A temporary directory that is not there is not the end of extraction.
TEST_F(ResourcePackTest, AMissingTemporaryDirectoryFallsBackToTheSystemOne)
{
    WriteAll(pack_path_, PackOf(kThree));
    // Points TMPDIR at a directory that does not exist; the extracted path is then expected under
    // /tmp.
    setenv("TMPDIR", (dir_ + "/gone").c_str(), 1);
    ResourcePack pack(pack_path_.c_str(), 0);
    EXPECT_TRUE(pack.CanExtract());
    const char *p = pack.Extract(1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p).rfind("/tmp/", 0), 0u) << p;
    EXPECT_EQ(ReadAll(p), "JPG");
}

// A damaged pack yields the records before the first bad one and is left
// as it is.
struct DamagedCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char *what;
    std::string bytes;
    // Names expected from the records before the first bad one, in order.
    std::vector<std::string> good;
    // Kind of end the reader is expected to report for the directory.
    DirectoryEnd end;
};

std::vector<DamagedCase> DamagedCases()
{
    // a.bin at offset 8 with size 4 and b.bin at offset 12 with size 2 exactly fill the 6 data
    // bytes, which end at offset 14.
    const std::string data = "AAAABB";
    const std::string head = U32(2) + U32(6) + data;
    const std::string first = Record("a.bin", 8, 4);
    // Each case breaks one rule. A record cut to 9 bytes, a count above the records present, a
    // data size of 100, or a name length of 1000 all run past the file. A zero, unterminated or
    // internally zero-holding name is rejected. b.bin with size 3 would end at 15, past 14. Offset
    // 4 lies in the header. 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32-bit arithmetic. Trailing bytes
    // and out-of-order data are accepted as whole. Data size 0 with records after it ends as
    // kNoData.
    std::vector<DamagedCase> cases = {
        {"directory runs past the end", head + first + Record("b.bin", 12, 2).substr(0, 9), {"a.bin"},
         DirectoryEnd::kRecordPastEnd},
        {"more records counted than present", U32(3) + U32(6) + data + first + Record("b.bin", 12, 2),
         {"a.bin", "b.bin"}, DirectoryEnd::kRecordPastEnd},
        {"data size beyond the file", U32(1) + U32(100) + "AAAA" + Record("a.bin", 8, 4), {},
         DirectoryEnd::kDataPastEnd},
        {"name length beyond the file", head + first + U32(1000) + "b.bin", {"a.bin"}, DirectoryEnd::kRecordPastEnd},
        {"name length zero", head + first + U32(0) + U32(12) + U32(2), {"a.bin"}, DirectoryEnd::kEmptyName},
        {"name without its zero byte", head + first + U32(5) + "b.bin" + U32(12) + U32(2), {"a.bin"},
         DirectoryEnd::kBadName},
        {"zero byte inside the name", head + first + U32(6) + std::string("b\0bin\0", 6) + U32(12) + U32(2),
         {"a.bin"}, DirectoryEnd::kBadName},
        {"data past the data area", head + first + Record("b.bin", 12, 3), {"a.bin"}, DirectoryEnd::kDataOutside},
        {"data inside the header", head + first + Record("b.bin", 4, 2), {"a.bin"}, DirectoryEnd::kDataOutside},
        {"offset wrapping past 4 GB", head + first + Record("b.bin", 0xFFFFFFF0u, 0x20), {"a.bin"},
         DirectoryEnd::kDataOutside},
        {"bytes after the directory", head + first + Record("b.bin", 12, 2) + "JUNK", {"a.bin", "b.bin"},
         DirectoryEnd::kWhole},
        {"data out of directory order", head + Record("a.bin", 10, 4) + Record("b.bin", 8, 2), {"a.bin", "b.bin"},
         DirectoryEnd::kWhole},
        {"bytes after a header without data", U32(2) + U32(0) + Record("a.bin", 8, 0), {}, DirectoryEnd::kNoData},
    };
    return cases;
}

TEST_F(ResourcePackTest, DamagedPacksReadTheirGoodEntriesAndAreNeverWritten)
{
    // For each case: the good names are read, each one extracts to exactly its bytes, adding and
    // removing are refused, and the file stays unchanged.
    for (const DamagedCase &c : DamagedCases()) {
        SCOPED_TRACE(c.what);
        WriteAll(pack_path_, c.bytes);
        {
            ResourcePack pack(pack_path_.c_str(), 0);
            EXPECT_EQ(Names(pack), c.good);
            EXPECT_EQ(pack.GetDirectoryEnd(), c.end);
            EXPECT_FALSE(pack.IsWritable());
            for (int i = 0; i < pack.GetCount(); ++i) {
                const PackEntry *e = pack.GetEntry(i);
                const char *p = pack.Extract(i, 1);
                ASSERT_NE(p, nullptr);
                // Offsets are absolute positions in the file, so the expected bytes come straight
                // from the case's own byte string.
                EXPECT_EQ(ReadAll(p), c.bytes.substr(e->offset, e->size));
            }
            EXPECT_EQ(pack.AddFile(Source("new.bin", "NEW").c_str()), -1);
            // A refused removal returns the count it left unchanged.
            EXPECT_EQ(pack.RemoveEntry(0), pack.GetCount());
            EXPECT_EQ(pack.GetCount(), static_cast<int>(c.good.size()));
        }
        EXPECT_EQ(ReadAll(pack_path_), c.bytes);
    }
}

// The list keeps 9628 entries; the directory says that it listed more.
TEST_F(ResourcePackTest, AFullListIsToldApartFromDamage)
{
    Files files;
    for (int i = 0; i < 20221; ++i)
        files.push_back({"e" + std::to_string(i) + ".bin", "x"});
    WriteAll(pack_path_, PackOf(files));
    ResourcePack pack(pack_path_.c_str(), 0);
    // GetCount gives the entries kept, and GetListedCount gives the header's count of 20221.
    EXPECT_EQ(pack.GetCount(), 9628);
    EXPECT_EQ(pack.GetListedCount(), 20221);
    EXPECT_EQ(pack.GetDirectoryEnd(), DirectoryEnd::kListFull);
}

// Entries are copied in bounded steps; those that cannot be real or that
// the temporary directory does not take whole are lost, each noted once.
class PackExtraction : public ResourcePackTest {
protected:
    void SetUp() override
    {
        ResourcePackTest::SetUp();
        // The loss list is reached through free functions rather than a pack, so it is cleared
        // before and after each test. This keeps only that test's losses visible.
        ForgetLostResources();
    }
    void TearDown() override
    {
        ForgetLostResources();
        ResourcePackTest::TearDown();
    }
    // The reason kept for that name, or "" when it was not lost.
    static std::string WhyLost(const std::string &name)
    {
        // Counts every record for the name, so that EXPECT_LE catches a loss noted more than once.
        // The last reason found is returned.
        int times = 0;
        std::string why;
        for (const LostResource &loss : LostResources())
            if (loss.name == name)
                ++times, why = loss.why;
        EXPECT_LE(times, 1) << name << " noted once";
        return why;
    }
};

TEST_F(PackExtraction, ALargeEntryComesOutWholeAcrossManySteps)
{
    // 300 KiB plus 17 bytes is not a round size. The low part of each byte repeats every 256
    // bytes, and i >> 16 changes every 64 KiB, so a block landing at the wrong 64 KiB position
    // would differ.
    std::string big(300 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 16));
    WriteAll(pack_path_, PackOf({{"a.bin", "A"}, {"big.tga", big}, {"c.bin", "C"}}));
    ResourcePack pack(pack_path_.c_str(), 0);
    const char *p = pack.ExtractByName("big.tga", 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ReadAll(p), big);
    // A whole copy notes no loss.
    EXPECT_TRUE(LostResources().empty());
}

// A huge entry over a hole of a sparse pack: no reader takes it, so nothing
// is copied and no memory is taken for it.
TEST_F(PackExtraction, AnEntryLargerThanAnyReaderTakesIsLostWithoutACopy)
{
    const uint32_t huge = kLargestPackEntry + 1;
    // The data size is 1 + huge, so the huge entry fits the data area and the directory itself is
    // valid.
    const std::string head = U32(2) + U32(1 + huge);
    const std::string dir = Record("a.bin", 8, 1) + Record("huge.jpg", 9, huge);
    WriteAll(pack_path_, head + "A");
    // Truncating extends the file to 9 + huge bytes without writing them, leaving a hole in the
    // file; the directory is then appended after it.
    ASSERT_EQ(truncate(pack_path_.c_str(), 9 + static_cast<off_t>(huge)), 0);
    {
        std::ofstream out(pack_path_, std::ios::binary | std::ios::app);
        out << dir;
    }
    ResourcePack pack(pack_path_.c_str(), 0);
    ASSERT_EQ(pack.GetCount(), 2);
    const char *p = pack.Extract(1, 1);
    // Asked for twice, the entry still gives one loss record, as the size check below confirms.
    const char *twice = pack.Extract(1, 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(twice, nullptr);
    EXPECT_TRUE(TempFiles().empty()) << "nothing written to the temporary directory";
    EXPECT_EQ(WhyLost("huge.jpg"), "larger than any reader takes (" + std::to_string(huge) + " bytes)");
    EXPECT_EQ(LostResources().size(), 1u);
    EXPECT_NE(pack.Extract(0, 1), nullptr) << "the small one still comes";
}

// The pack cut short after its directory was read.
TEST_F(PackExtraction, AnEntryPastTheEndOfThePackIsLost)
{
    WriteAll(pack_path_, PackOf({{"a.bin", "AAAA"}, {"b.bin", std::string(5000, 'B')}}));
    ResourcePack pack(pack_path_.c_str(), 0);
    ASSERT_EQ(pack.GetCount(), 2);
    // Cut after the directory was read: b.bin's data runs from 12 to 5012, past the new end at
    // 100.
    ASSERT_EQ(truncate(pack_path_.c_str(), 100), 0);
    EXPECT_EQ(pack.Extract(1, 1), nullptr);
    EXPECT_TRUE(TempFiles().empty());
    // The loss reason names the pack's size as found when the copy was tried.
    EXPECT_EQ(WhyLost("b.bin"), "its data lies past the end of the pack (100 bytes)");
    EXPECT_NE(pack.Extract(0, 1), nullptr);
}

// The pack removed or replaced after its directory was read: it is not made
// again, and every entry then asked for is lost, with what became of it.
TEST_F(PackExtraction, APackGoneAfterItsDirectoryWasReadIsNotMadeAgain)
{
    // True when the pack file was actually removed, so each replacement below starts from an empty
    // path.
    const auto gone = [&] { return std::remove(pack_path_.c_str()) == 0; };
    const std::string device = "the pack was replaced by a device, FIFO or socket while the game ran";
    struct Case {
        const char *what;
        std::function<bool()> change;
        std::string why;
    } cases[] = {
        {"removed", gone, "the pack was removed while the game ran"},
        {"a directory", [&] { return gone() && mkdir(pack_path_.c_str(), 0755) == 0; },
         "the pack was replaced by a directory while the game ran"},
        {"a FIFO", [&] { return gone() && mkfifo(pack_path_.c_str(), 0644) == 0; }, device},
        {"a link to /dev/zero", [&] { return gone() && symlink("/dev/zero", pack_path_.c_str()) == 0; }, device},
    };
    Watchdog watchdog(60);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ForgetLostResources();
        // rm -rf because the previous case may have left a directory at the path, which
        // std::remove cannot take away.
        std::system(("rm -rf '" + pack_path_ + "'").c_str());
        WriteAll(pack_path_, PackOf(kThree));
        ResourcePack pack(pack_path_.c_str(), 0);
        ASSERT_EQ(pack.GetCount(), 3);
        ASSERT_TRUE(c.change());
        struct stat before;
        // lstat records the link itself, not /dev/zero, and the same goes for the check after
        // extraction.
        const bool there = lstat(pack_path_.c_str(), &before) == 0;
        EXPECT_EQ(pack.ExtractByName("sun00.jpg", 1), nullptr);
        EXPECT_EQ(pack.ExtractByName("ship02.3d1", 1), nullptr);
        // Both entries asked for are lost with the same reason, and each is noted once.
        EXPECT_EQ(WhyLost("sun00.jpg"), c.why);
        EXPECT_EQ(WhyLost("ship02.3d1"), c.why);
        EXPECT_TRUE(TempFiles().empty());
        struct stat after;
        EXPECT_EQ(lstat(pack_path_.c_str(), &after) == 0, there) << "nothing made in its place";
        if (there) {
            // Whatever replaced the pack keeps its type, so no pack is written in its place.
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        }
    }
}

// The pack's directory replaced by a file after the pack's directory was
// read: the pack is gone with it.
TEST_F(PackExtraction, APackWhoseDirectoryBecameAFileIsSaidToBeRemoved)
{
    // The pack sits in its own subdirectory so that the subdirectory can be replaced by a regular
    // file. The pack path then runs through a file and cannot be opened.
    const std::string windows = dir_ + "/windows", path = windows + "/kelvara.pak";
    ASSERT_EQ(mkdir(windows.c_str(), 0700), 0);
    WriteAll(path, PackOf(kThree));
    ResourcePack pack(path.c_str(), 0);
    ASSERT_EQ(pack.GetCount(), 3);
    ASSERT_EQ(std::system(("rm -rf '" + windows + "'").c_str()), 0);
    WriteAll(windows, "a file in its place");
    EXPECT_EQ(pack.ExtractByName("sun00.jpg", 1), nullptr);
    EXPECT_EQ(WhyLost("sun00.jpg"), "the pack was removed while the game ran");
    // The file that took the directory's place is not touched.
    EXPECT_EQ(ReadAll(windows), "a file in its place");
}

// A nearly full temporary directory: the probe's 5 bytes fit, a larger
// entry does not. The file size limit stands in for the full disk.
TEST_F(PackExtraction, AnEntryCutShortByAFullDiskIsLostAndItsFileRemoved)
{
    // small.bin's 5 bytes fit under the 4096-byte limit, but big.bin's 100000 bytes do not.
    WriteAll(pack_path_, PackOf({{"small.bin", "SMALL"}, {"big.bin", std::string(100000, 'B')}}));
    ResourcePack pack(pack_path_.c_str(), 0);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The probe writes fewer bytes than the limit and so passes, although the big entry cannot
    // fit.
    const bool can = pack.CanExtract();
    const char *big = pack.ExtractByName("big.bin", 1);
    // The second attempt fails too and adds no second loss record.
    const char *again = pack.ExtractByName("big.bin", 1);
    const char *fits = pack.ExtractByName("small.bin", 1);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(can) << "the probe passes";
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(again, nullptr);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(ReadAll(fits), "SMALL");
    // The partial copy of big.bin is removed, so only small.bin's file is left.
    EXPECT_EQ(TempFiles().size(), 1u) << "only the small entry's file is left";
    // The reason gives the bytes written before the failure (4096) against the entry's full size.
    EXPECT_EQ(WhyLost("big.bin"), "the temporary directory " + tmp_ + "/ took 4096 of its 100000 bytes (full?)");
    EXPECT_EQ(LostResources().size(), 1u);
}

} // namespace
