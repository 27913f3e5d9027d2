// WAV parsing, mapped WAV files and resources, buffer filling, sound sets,
// and DirectSound start-up over OpenAL's null output.
#include "engine/wave_sound.h"

#include "platform/kernel.h"
#include "sound_support.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace sound_test;

namespace {

// Runs during static initialization, before any test opens OpenAL. The 0 overwrite flag keeps a
// driver list already set in the environment. The start-up test asserts that the call succeeded.
const bool null_output = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// The bytes placed right before an unreadable page: a read one byte past
// their end faults.
class Guarded {
public:
    // Maps one page more than the bytes need, makes the last page inaccessible and copies the
    // bytes so they end right at it, so any read past the given size faults. For 100 bytes and
    // 4096-byte pages, pages_ = 1 + 1 = 2, the guard is the second page, and data_ starts 100
    // bytes before it. An empty string gives a single guard page with data_ pointing at it.
    explicit Guarded(const std::string &bytes)
    {
        const size_t page = (size_t)sysconf(_SC_PAGESIZE);
        pages_ = (bytes.size() + page - 1) / page + 1;
        base_ = static_cast<uint8_t *>(mmap(nullptr, pages_ * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        uint8_t *guard = base_ + (pages_ - 1) * page;
        mprotect(guard, page, PROT_NONE);
        data_ = guard - bytes.size();
        std::memcpy(data_, bytes.data(), bytes.size());
        size_ = (uint32_t)bytes.size();
    }
    // The page size is read again so that the same length is unmapped as was mapped.
    ~Guarded() { munmap(base_, pages_ * (size_t)sysconf(_SC_PAGESIZE)); }
    const uint8_t *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    uint8_t *base_ = nullptr;
    uint8_t *data_ = nullptr;
    size_t pages_ = 0;
    uint32_t size_ = 0;
};

// A RIFF header is 12 bytes and a chunk header 8, so in Riff(kFmt16 + kData6) the format starts at
// 12+8=20, the data header at 20+16=36 and the data at 44. The offsets in the cases below follow
// this arithmetic.
const std::string kFmt16 = Chunk("fmt ", PcmFormat(1, 16, 22050));
const std::string kData6 = Chunk("data", "abcdef");

// One parser case holds the bytes, which outputs are asked for, the expected result, the offsets
// into the bytes and the data size; an offset of -1 skips that check.
struct ParseCase {
    const char *what;
    std::string wave;
    bool want_format, want_data;
    int32_t result;
    long format_at; // offset of the format, -1 none
    long data_at;   // offset of the data, -1 none
    DWORD size;
};

// Lets gtest print a failing case by its description instead of its bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.what; }

std::vector<ParseCase> ParseCases()
{
    const std::string fmt14 = Chunk("fmt ", PcmFormat(1, 16, 22050, 14));
    const std::string fmt12 = Chunk("fmt ", PcmFormat(1, 16, 22050, 12));
    std::string over_riff = Riff(kFmt16 + kData6);
    // The RIFF size field sits at offset 4 and counts everything after the first 8 bytes.
    over_riff.replace(4, 4, U32((uint32_t)over_riff.size() - 8 + 1)); // one byte more than there is
    std::string long_data = Riff(kFmt16 + "data" + U32(7) + "abcdef"); // claims 7, holds 6
    std::string long_fmt = Riff("fmt " + U32(17) + PcmFormat(1, 16, 22050)); // claims 17, holds 16
    // A LIST chunk whose size is close to 2^32: skipping it must not wrap around to an offset
    // inside the file.
    std::string huge_skip = Riff(Chunk("LIST", "xy").substr(0, 4) + U32(0xFFFFFFF0u) + "xy" + kFmt16 + kData6);
    std::string cut_header = Riff(kFmt16 + "da"); // file ends inside a chunk header
    // Without the pad, skipping 3 bytes rounded up to 4 lands one byte into the next chunk's
    // header, so the case expects failure.
    std::string no_pad = Riff("LIST" + U32(3) + "abc" + kFmt16 + kData6); // odd chunk, pad missing
    std::string junk_after = Riff(kFmt16) + kData6; // "data" lies beyond the RIFF end
    // Here the missing pad byte is accepted, because the chunk ends exactly at the end of the
    // file.
    std::string odd_data_last = Riff(kFmt16 + "data" + U32(3) + "xyz"); // inside, pad beyond the end
    // Worked offsets: with data before fmt, the data is at 12+8=20 and the format at 26+8=34. The
    // odd LIST chunk with its pad takes 8+3+1=12 bytes, which moves the format to 32 and the data
    // to 56. A 14-byte fmt moves the data to 42, and an unwanted 12-byte fmt moves it to 40.
    return {
        {"fmt then data", Riff(kFmt16 + kData6), true, true, 1, 20, 44, 6},
        {"data before fmt", Riff(kData6 + kFmt16), true, true, 1, 34, 20, 6},
        {"odd chunk and its pad", Riff(Chunk("LIST", "abc") + kFmt16 + kData6), true, true, 1, 32, 56, 6},
        {"odd chunk without its pad", no_pad, true, true, 0, -1, -1, 0},
        {"only the format wanted, no data chunk", Riff(kFmt16), true, false, 1, 20, -1, 0},
        {"data wanted, no data chunk", Riff(kFmt16), true, true, 0, -1, -1, 0},
        {"only the data wanted", Riff(kData6), false, true, 1, -1, 20, 6},
        {"14-byte fmt", Riff(fmt14 + kData6), true, true, 1, 20, 42, 6},
        {"12-byte fmt", Riff(fmt12 + kData6), true, true, 0, -1, -1, 0},
        {"12-byte fmt not wanted", Riff(fmt12 + kData6), false, true, 1, -1, 40, 6},
        {"no RIFF tag", "RIFX" + Riff(kFmt16 + kData6).substr(4), true, true, 0, -1, -1, 0},
        {"no WAVE tag", Riff(kFmt16 + kData6).replace(8, 4, "AVI "), true, true, 0, -1, -1, 0},
        {"shorter than the header", "RIFF" + U32(4), true, true, 0, -1, -1, 0},
        {"RIFF size beyond the file", over_riff, true, true, 0, -1, -1, 0},
        {"data chunk beyond the file", long_data, true, true, 0, -1, -1, 0},
        {"fmt chunk beyond the file", long_fmt, true, false, 0, -1, -1, 0},
        {"skipped chunk beyond the file", huge_skip, true, true, 0, -1, -1, 0},
        {"file ends in a chunk header", cut_header, true, true, 0, -1, -1, 0},
        {"chunk after the RIFF end", junk_after, true, true, 0, -1, -1, 0},
        {"odd data chunk last", odd_data_last, true, true, 1, 20, 44, 3},
        {"nothing wanted", Riff(kFmt16), false, false, 1, -1, -1, 0},
    };
}

class ParseWaveCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseWaveCases, FindsTheChunksInsideTheData)
{
    const ParseCase &c = GetParam();
    Guarded bytes(c.wave);
    // Non-null sentinels and a size of 99 make a missing write visible; the pointers are only
    // compared, never dereferenced.
    WAVEFORMATEX *format = reinterpret_cast<WAVEFORMATEX *>(1);
    BYTE *data = reinterpret_cast<BYTE *>(1);
    DWORD size = 99;
    // The guarded bytes turn any read past size() into a crash, so a passing case also shows that
    // the parser stays inside the buffer.
    const int32_t result =
        ParseWave(bytes.data(), bytes.size(), c.want_format ? &format : nullptr, c.want_data ? &data : nullptr,
                  c.want_data ? &size : nullptr);
    EXPECT_EQ(result, c.result) << c.what;
    // The outputs are compared as addresses inside the guarded copy, which shows that the parser
    // returns views into the input rather than copies.
    if (c.format_at >= 0) {
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(format), bytes.data() + c.format_at) << c.what;
    }
    if (c.data_at >= 0) {
        EXPECT_EQ(data, bytes.data() + c.data_at) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
    }
}

// Each case becomes a separate test, named by CaseName from its description.
INSTANTIATE_TEST_SUITE_P(Waves, ParseWaveCases, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return CaseName(info.param.what); });

TEST(ParseWave, ClearsTheOutputsFirstAndTakesTheFirstChunkOfAKind)
{
    const std::string second_fmt = Chunk("fmt ", PcmFormat(2, 8, 11025));
    // There are two fmt and two data chunks; the values checked are those of the first of each
    // kind.
    Guarded bytes(Riff(kFmt16 + second_fmt + kData6 + Chunk("data", "zz")));
    WAVEFORMATEX *format = nullptr;
    BYTE *data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(ParseWave(bytes.data(), bytes.size(), &format, &data, &size), 1);
    EXPECT_EQ(format->nChannels, 1);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), "abcdef");

    // The outputs are preset to non-null values, so this failing call with no input must still
    // clear them.
    format = reinterpret_cast<WAVEFORMATEX *>(8);
    data = reinterpret_cast<BYTE *>(8);
    size = 8;
    EXPECT_EQ(ParseWave(nullptr, 0, &format, &data, &size), 0);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

// Mapped files ---------------------------------------------------------------------

class WaveFileTest : public ::testing::Test {
protected:
    // Each test writes its files into the scratch directory, and a directory that could not be
    // made stops the test.
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    ScratchDir scratch;
};

TEST_F(WaveFileTest, MapsAGoodFileAndKeepsTheViewForTheCaller)
{
    const std::string path = scratch.Write("good.wav", MonoWave(100));
    WAVEFORMATEX *format = nullptr;
    BYTE *data = nullptr;
    DWORD size = 0;
    LPCVOID view = nullptr;
    // The offsets 20 and 44 are the same as in memory, now relative to the mapped view; 100
    // samples of 16 bits give 200 data bytes.
    ASSERT_EQ(MapWaveFile(path.c_str(), &format, &data, &size, &view), 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(format), static_cast<const uint8_t *>(view) + 20);
    EXPECT_EQ(data, static_cast<const uint8_t *>(view) + 44);
    EXPECT_EQ(size, 200u);
    EXPECT_EQ(std::memcmp(data, Samples16(100).data(), 200), 0);
    // The caller owns the view and unmaps it; format and data point into it.
    EXPECT_TRUE(UnmapViewOfFile(view));

    // Backslashes work as on the platform.
    std::string windows_path = path;
    for (char &ch : windows_path)
        if (ch == '/')
            ch = '\\';
    ASSERT_EQ(MapWaveFile(windows_path.c_str(), &format, &data, &size, &view), 1);
    UnmapViewOfFile(view);
}

TEST_F(WaveFileTest, BadFilesYieldNothingAndLeaveNothingMapped)
{
    std::string truncated = MonoWave(100);
    // Cutting 10 bytes leaves the data chunk claiming more than the file holds.
    truncated.resize(truncated.size() - 10);
    const std::string files[] = {
        scratch.Write("empty.wav", ""),
        scratch.Write("text.wav", "hello, world"),
        scratch.Write("truncated.wav", truncated),
        scratch.Write("noformat.wav", Riff(kData6)),
        scratch.Path("missing.wav"),
    };
    for (const std::string &path : files) {
        WAVEFORMATEX *format = nullptr;
        BYTE *data = nullptr;
        DWORD size = 0;
        // Preset to non-null so that each failure must clear the view.
        LPCVOID view = reinterpret_cast<LPCVOID>(1);
        EXPECT_EQ(MapWaveFile(path.c_str(), &format, &data, &size, &view), 0) << path;
        EXPECT_EQ(view, nullptr) << path;
    }
    LPCVOID view = nullptr;
    EXPECT_EQ(MapWaveFile(nullptr, nullptr, nullptr, nullptr, &view), 0);
    const std::string good = scratch.Write("good.wav", MonoWave(10));
    // Refused even for a good file when there is no out-parameter for the view.
    EXPECT_EQ(MapWaveFile(good.c_str(), nullptr, nullptr, nullptr, nullptr), 0) << "no way to unmap the view";
}

// Resources -------------------------------------------------------------------------

const std::string kBeep = MonoWave(64);
// These 50 bytes keep the 44-byte header, whose data size still claims 128 bytes, but only 6 data
// bytes follow it.
const std::string kBroken = kBeep.substr(0, 50);
// Entries give type, name, bytes and size; only "beep" is both of type WAV and complete.
const ResourceEntry kWaveResources[] = {
    {"WAV", "beep", kBeep.data(), (DWORD)kBeep.size()},
    {"WAV", "broken", kBroken.data(), (DWORD)kBroken.size()},
    {RT_RCDATA, "other", kBeep.data(), (DWORD)kBeep.size()},
};
ResourceTable wave_resources(kWaveResources, 3);

TEST(WaveResource, ParsesTheProgramsWavResources)
{
    WAVEFORMATEX *format = nullptr;
    BYTE *data = nullptr;
    DWORD size = 0;
    // The module handle is null; the data pointer lands 44 bytes into kBeep itself, so the
    // resource is parsed in place.
    ASSERT_EQ(LoadWaveResource(nullptr, "beep", &format, &data, &size), 1);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    // 64 samples of 16 bits give 128 bytes.
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(data, reinterpret_cast<const BYTE *>(kBeep.data()) + 44);
    EXPECT_EQ(LoadWaveResource(nullptr, "broken", &format, &data, &size), 0) << "cut short: the size must hold";
    EXPECT_EQ(LoadWaveResource(nullptr, "other", &format, &data, &size), 0) << "only type WAV";
    EXPECT_EQ(LoadWaveResource(nullptr, "none", &format, &data, &size), 0);
    EXPECT_EQ(LoadWaveResource(nullptr, nullptr, &format, &data, &size), 0);
}

// Buffers -----------------------------------------------------------------------------

using WaveBufferTest = FakeSoundTest;

TEST_F(WaveBufferTest, FillCopiesIntoBothLockedRegions)
{
    DSBUFFERDESC d{};
    d.dwBufferBytes = 10;
    IDirectSoundBuffer *b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    FakeBuffer *fake = ds->buffers[0];
    // With split set, the fake hands out its lock as two regions; all ten bytes arriving in order,
    // with one unlock, shows that both regions were written.
    fake->split = 4;
    const BYTE bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(FillSoundBuffer(b, bytes, 10), 1);
    EXPECT_EQ(fake->bytes, std::vector<uint8_t>(bytes, bytes + 10));
    EXPECT_EQ(fake->unlocks, 1);

    EXPECT_EQ(FillSoundBuffer(nullptr, bytes, 10), 0);
    EXPECT_EQ(FillSoundBuffer(b, nullptr, 10), 0);
    // A failed lock returns 0 without an Unlock call, since the unlock count stays at 1.
    fake->fail_lock = true;
    EXPECT_EQ(FillSoundBuffer(b, bytes, 10), 0);
    EXPECT_EQ(fake->unlocks, 1);
    b->Release();
}

TEST_F(WaveBufferTest, LoadsFromTheResourceOrElseTheFile)
{
    IDirectSoundBuffer *plain = LoadSoundBuffer(ds, "beep");
    ASSERT_NE(plain, nullptr);
    // These are the description fields the loader passed to CreateSoundBuffer; the buffer is sized
    // to the data, 128 bytes here and 60 bytes for the 30 samples below.
    EXPECT_EQ(ds->descriptions[0].dwFlags, 0xAAu);
    EXPECT_EQ(ds->descriptions[0].dwBufferBytes, 128u);
    EXPECT_EQ(ds->descriptions[0].dwSize, (DWORD)sizeof(DSBUFFERDESC));
    EXPECT_EQ(std::string(ds->buffers[0]->bytes.begin(), ds->buffers[0]->bytes.end()), Samples16(64));

    const std::string path = scratch.Write("file.wav", MonoWave(30));
    // A name that matches no resource is read as a file path, and the 3D loader asks for different
    // flags.
    IDirectSoundBuffer *spatial = Load3DSoundBuffer(ds, path.c_str());
    ASSERT_NE(spatial, nullptr);
    EXPECT_EQ(ds->descriptions[1].dwFlags, 0x40BAu);
    EXPECT_EQ(ds->descriptions[1].dwBufferBytes, 60u);
    EXPECT_EQ(std::string(ds->buffers[1]->bytes.begin(), ds->buffers[1]->bytes.end()), Samples16(30));

    EXPECT_EQ(LoadSoundBuffer(ds, "no-such-sound"), nullptr);
    EXPECT_EQ(LoadSoundBuffer(ds, "broken"), nullptr);
    EXPECT_EQ(LoadSoundBuffer(nullptr, "beep"), nullptr);
    ds->fail_create = true;
    EXPECT_EQ(LoadSoundBuffer(ds, "beep"), nullptr);
    plain->Release();
    spatial->Release();
}

TEST_F(WaveBufferTest, AFailedFillReleasesTheNewBuffer)
{
    // Every buffer this device creates fails to lock, so the fill inside LoadSoundBuffer fails
    // after the buffer has been created.
    struct LockFails : FakeDirectSound {
        HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER *out, LPUNKNOWN outer) override
        {
            HRESULT hr = FakeDirectSound::CreateSoundBuffer(d, out, outer);
            buffers.back()->fail_lock = true;
            return hr;
        }
    };
    auto *failing = new LockFails;
    EXPECT_EQ(LoadSoundBuffer(failing, "beep"), nullptr);
    ASSERT_EQ(failing->buffers.size(), 1u);
    // A Held count of 0 shows that the loader released the buffer it had created before returning
    // null.
    EXPECT_EQ(failing->Held(), 0);
    failing->Release();
}

TEST_F(WaveBufferTest, ReloadRestoresAndRefills)
{
    IDirectSoundBuffer *b = LoadSoundBuffer(ds, "beep");
    ASSERT_NE(b, nullptr);
    FakeBuffer *fake = ds->buffers[0];
    // Clearing the bytes makes the refill visible.
    std::fill(fake->bytes.begin(), fake->bytes.end(), 0);
    EXPECT_EQ(ReloadSoundBuffer(b, "beep"), 1);
    EXPECT_EQ(fake->restores, 1);
    EXPECT_EQ(std::string(fake->bytes.begin(), fake->bytes.end()), Samples16(64));

    fake->fail_restore = true;
    const int locks = fake->locks;
    // A failed restore returns 0 before any lock, so the buffer is not refilled.
    EXPECT_EQ(ReloadSoundBuffer(b, "beep"), 0);
    EXPECT_EQ(fake->locks, locks) << "not refilled after a failed restore";
    EXPECT_EQ(ReloadSoundBuffer(b, "no-such-sound"), 0);
    b->Release();
}

// Sound sets ------------------------------------------------------------------------------

using SoundSetTest = FakeSoundTest;

TEST_F(SoundSetTest, ThreeBuffersTheFirstLoadedTheRestDuplicated)
{
    const std::string path = scratch.Write("shot.wav", MonoWave(40));
    SoundSet *set = CreateSoundSet(ds, path.c_str(), 3);
    ASSERT_NE(set, nullptr);
    // The size is 80 bytes for 40 samples; the set keeps a pointer to the mapped file data, which
    // later refills lost buffers.
    EXPECT_EQ(set->count, 3);
    EXPECT_EQ(set->current, 0);
    EXPECT_EQ(set->size, 80u);
    ASSERT_NE(set->data, nullptr);
    EXPECT_EQ(std::memcmp(set->data, Samples16(40).data(), 80), 0) << "the file's data stays mapped";
    ASSERT_EQ(ds->buffers.size(), 3u);
    // Only the first buffer is created directly; the others come from duplication.
    EXPECT_FALSE(ds->buffers[0]->duplicate);
    EXPECT_TRUE(ds->buffers[1]->duplicate);
    EXPECT_TRUE(ds->buffers[2]->duplicate);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(set->buffers[i], ds->buffers[i]);
    FreeSoundSet(set);
    // FreeSoundSet releases every buffer, the duplicates included.
    EXPECT_EQ(ds->Held(), 0);

    // A count of 0 is raised to one buffer.
    set = CreateSoundSet(ds, path.c_str(), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 1);
    FreeSoundSet(set);
    FreeSoundSet(nullptr);
}

TEST_F(SoundSetTest, FailedDuplicationFallsBackToLoading)
{
    const std::string path = scratch.Write("shot.wav", MonoWave(40));
    ds->fail_duplicate = true;
    SoundSet *set = CreateSoundSet(ds, path.c_str(), 2);
    ASSERT_NE(set, nullptr);
    // The one failed duplication is followed by a full load of the second buffer.
    EXPECT_EQ(ds->duplications, 1);
    ASSERT_EQ(ds->buffers.size(), 2u);
    EXPECT_FALSE(ds->buffers[1]->duplicate);
    FreeSoundSet(set);

    // Neither works for the third buffer: nothing is left over.
    ds->creates_left = 2;
    EXPECT_EQ(CreateSoundSet(ds, path.c_str(), 3), nullptr);
    EXPECT_EQ(ds->Held(), 0);
}

TEST_F(SoundSetTest, NoSetWithoutDataOrFirstBuffer)
{
    // A name that is neither a resource nor a readable file gives no data and no set.
    EXPECT_EQ(CreateSoundSet(ds, "no-such-sound", 2), nullptr);
    const std::string path = scratch.Write("shot.wav", MonoWave(40));
    ds->fail_create = true;
    EXPECT_EQ(CreateSoundSet(ds, path.c_str(), 1), nullptr) << "a set must never hold a null buffer";
    EXPECT_EQ(ds->Held(), 0);
}

TEST_F(SoundSetTest, LoopingIsRefusedWithTwoBuffers)
{
    SoundSet *set = CreateSoundSet(ds, "beep", 2);
    ASSERT_NE(set, nullptr);
    // Refused outright: neither buffer is played.
    EXPECT_EQ(PlaySoundSet(set, DSBPLAY_LOOPING), 0);
    EXPECT_TRUE(ds->buffers[0]->plays.empty());
    EXPECT_TRUE(ds->buffers[1]->plays.empty());
    FreeSoundSet(set);

    set = CreateSoundSet(ds, "beep", 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(PlaySoundSet(set, DSBPLAY_LOOPING), 1);
    // The index is 2 because the fake device keeps the freed set's two buffers in its list.
    EXPECT_EQ(ds->buffers[2]->plays, std::vector<DWORD>{DSBPLAY_LOOPING});
    // Its one buffer plays: nothing free.
    EXPECT_EQ(GetFreeSoundBuffer(set), nullptr);
    EXPECT_EQ(PlaySoundSet(set, 0), 0);
    FreeSoundSet(set);
    EXPECT_EQ(PlaySoundSet(nullptr, 0), 0);
}

TEST_F(SoundSetTest, ASetOfThreeMovesOnStopsAndRewinds)
{
    SoundSet *set = CreateSoundSet(ds, "beep", 3);
    ASSERT_NE(set, nullptr);
    FakeBuffer *b[3] = {ds->buffers[0], ds->buffers[1], ds->buffers[2]};

    // The current buffer is free: it plays again.
    EXPECT_EQ(PlaySoundSet(set, 0), 1);
    EXPECT_EQ(set->current, 0);
    EXPECT_EQ(b[0]->plays.size(), 1u);

    // Every buffer busy: the next one is stopped, rewound and played.
    b[1]->playing = b[2]->playing = true;
    b[1]->position = 60;
    b[0]->log.clear();
    EXPECT_EQ(PlaySoundSet(set, 0), 1);
    EXPECT_EQ(set->current, 1);
    // The taken buffer is stopped and rewound before it plays, so it restarts from position 0.
    EXPECT_EQ(b[1]->log, (std::vector<std::string>{"stop", "rewind"}));
    EXPECT_EQ(b[1]->position, 0u);
    EXPECT_EQ(b[1]->plays.size(), 1u);
    EXPECT_TRUE(b[0]->log.empty()) << "the busy current buffer plays on";

    EXPECT_EQ(PlaySoundSet(set, 0), 1);
    EXPECT_EQ(set->current, 2);
    EXPECT_EQ(PlaySoundSet(set, 0), 1);
    // Each call finds the current buffer busy and moves on by one, wrapping after index 2.
    EXPECT_EQ(set->current, 0) << "wraps round";

    // A free next buffer is played as it is.
    b[1]->playing = false;
    b[1]->log.clear();
    EXPECT_EQ(PlaySoundSet(set, 0), 1);
    EXPECT_EQ(set->current, 1);
    EXPECT_TRUE(b[1]->log.empty());

    // StopSoundSet stops every buffer and rewinds each one last.
    EXPECT_EQ(StopSoundSet(set), 1);
    for (FakeBuffer *fake : b) {
        EXPECT_FALSE(fake->playing);
        EXPECT_EQ(fake->log.back(), "rewind");
    }
    EXPECT_EQ(StopSoundSet(nullptr), 0);
    FreeSoundSet(set);
    EXPECT_EQ(ds->Held(), 0);
}

TEST_F(SoundSetTest, ALostBufferIsRestoredAndRefilled)
{
    const std::string path = scratch.Write("shot.wav", MonoWave(40));
    SoundSet *set = CreateSoundSet(ds, path.c_str(), 2);
    ASSERT_NE(set, nullptr);
    FakeBuffer *b0 = ds->buffers[0];
    b0->lost = true;
    std::fill(b0->bytes.begin(), b0->bytes.end(), 0);
    // A lost buffer is restored and refilled from the set's mapped data before it is returned as
    // free.
    EXPECT_EQ(GetFreeSoundBuffer(set), b0);
    EXPECT_EQ(b0->restores, 1);
    EXPECT_EQ(std::string(b0->bytes.begin(), b0->bytes.end()), Samples16(40));

    b0->lost = true;
    b0->fail_restore = true;
    // If the restore, or the lock for the refill, fails, no buffer is returned.
    EXPECT_EQ(GetFreeSoundBuffer(set), nullptr);
    b0->fail_restore = false;
    b0->lost = true;
    b0->fail_lock = true;
    EXPECT_EQ(GetFreeSoundBuffer(set), nullptr);

    // A status that cannot be read counts as free.
    b0->fail_lock = false;
    b0->fail_status = true;
    b0->playing = true;
    EXPECT_EQ(GetFreeSoundBuffer(set), b0);
    FreeSoundSet(set);
}

// DirectSound start-up ------------------------------------------------------------------

TEST(SoundStartUp, StartsOnTheNullOutputAndReleasesEverything)
{
    ASSERT_TRUE(null_output);
    // InitSound returns 0 on success and fills the direct_sound, primary_buffer and sound_listener
    // globals, using the null output chosen above.
    ASSERT_EQ(InitSound(nullptr), 0);
    ASSERT_NE(direct_sound, nullptr);
    ASSERT_NE(primary_buffer, nullptr);
    ASSERT_NE(sound_listener, nullptr);
    float factor = 0;
    sound_listener->GetDopplerFactor(&factor);
    EXPECT_EQ(factor, 1.0f) << "the factor 100 is refused and changes nothing";
    // Called once between start-up and release; the test then checks only that release still
    // succeeds.
    SoundStartHook();
    // ReleaseSound returns 0 and sets all three globals back to null, so a second call still
    // returns 0.
    EXPECT_EQ(ReleaseSound(), 0);
    EXPECT_EQ(direct_sound, nullptr);
    EXPECT_EQ(primary_buffer, nullptr);
    EXPECT_EQ(sound_listener, nullptr);
    EXPECT_EQ(ReleaseSound(), 0) << "safe to run again";
}

} // namespace
