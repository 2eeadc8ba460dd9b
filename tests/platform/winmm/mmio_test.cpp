/*
 * Builds RIFF/WAVE images byte by byte in memory and checks how the mmio functions walk, read,
 * seek in and refuse them. The byte helpers feed Chunk and Form, which nest to make a whole file,
 * and MemoryFile opens such an image through mmioOpenW. ReadWave runs the complete load sequence
 * for the good and the malformed files, while the placement and boundary tests drive a handle
 * directly. A handle has one position that descending, ascending, reading and seeking all move, so
 * the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/winmm/mmsystem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as RIFF stores numbers: 22050 is 0x5622 and goes out as 22 56 00 00.
void PutDword(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void PutWord(Bytes& b, WORD v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Copies exactly four characters and no terminator, so shorter names need their trailing space, as
// in "fmt ".
void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// A chunk with the size it declares (its real size unless told otherwise) and its pad byte.
Bytes Chunk(const char* id, const Bytes& body, long declared = -1) {
    Bytes b;
    PutId(b, id);
    // The size counts the body alone, neither the eight header bytes nor the pad byte: a 3-byte
    // body declares 3 and takes up 12 bytes.
    PutDword(b, declared < 0 ? DWORD(body.size()) : DWORD(declared));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

// Gives only the body of a form, its type and then its chunks; Chunk must still wrap it to add the
// "RIFF" or "LIST" header. The chunks arrive padded, so joining them keeps each header on an even
// offset.
Bytes Form(const char* type, const std::vector<Bytes>& chunks) {
    Bytes b;
    PutId(b, type);
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

// Writes 16 bytes, two fewer than WAVEFORMATEX, because cbSize is left out. Two channels of 16
// bits give an alignment of 4 and, at 22050 Hz, 88200 bytes per second.
Bytes Fmt(WORD tag, WORD channels, DWORD rate, WORD bits) {
    Bytes b;
    WORD align = WORD(channels * bits / 8);
    PutWord(b, tag);
    PutWord(b, channels);
    PutDword(b, rate);
    PutDword(b, rate * align);
    PutWord(b, align);
    PutWord(b, bits);
    return b;
}

const Bytes Samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The placement test relies on this layout: RIFF header at 0, form type at 8, "fmt " header at 12
// with its body at 20, "data" header at 36 with the samples at 44, end at 56.
Bytes GoodWave() {
    return Chunk("RIFF", Form("WAVE", {Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 2, 22050, 16)),
                                       Chunk("data", Samples)}));
}

// Keeps the buffer handed to mmioOpenW alive while the handle is open: the destructor closes the
// handle before the bytes are destroyed.
struct MemoryFile {
    explicit MemoryFile(Bytes bytes) : bytes(std::move(bytes)) {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        // this-> is needed: the parameter of the same name has been moved from by now.
        info.pchBuffer = reinterpret_cast<HPSTR>(this->bytes.data());
        info.cchBuffer = LONG(this->bytes.size());
        h = mmioOpenW(nullptr, &info, MMIO_READ);
    }
    ~MemoryFile() {
        if (h) mmioClose(h, 0);
    }
    Bytes bytes;
    HMMIO h = nullptr;
};

// What the player's WAV loader does: the format from "fmt ", then the whole "data" chunk.
struct WaveRead {
    MMRESULT result = MMSYSERR_NOERROR;
    WAVEFORMATEX format{};
    Bytes data;
};

// Stops at the first failing step and returns its code, leaving the data empty.
WaveRead ReadWave(const Bytes& file) {
    WaveRead r;
    MemoryFile f(file);
    if (!f.h) {
        // Differs from both codes the malformed cases expect, so a failed open cannot pass for a
        // refused file.
        r.result = MMSYSERR_INVALHANDLE;
        return r;
    }
    MMCKINFO riff{}, chunk{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if ((r.result = mmioDescend(f.h, &riff, nullptr, MMIO_FINDRIFF))) return r;
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if ((r.result = mmioDescend(f.h, &chunk, &riff, MMIO_FINDCHUNK))) return r;
    // With a 16-byte format chunk this reads two bytes beyond it, so cbSize picks up the start of
    // whatever follows.
    mmioRead(f.h, reinterpret_cast<HPSTR>(&r.format), sizeof(WAVEFORMATEX));
    // Starting again from the top lets the data chunk be found even when it comes before the
    // format.
    mmioSeek(f.h, 0, SEEK_SET);
    if ((r.result = mmioDescend(f.h, &riff, nullptr, MMIO_FINDRIFF))) return r;
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if ((r.result = mmioDescend(f.h, &chunk, &riff, MMIO_FINDCHUNK))) return r;
    // Descend has to refuse a size beyond the file before this point, or a declared 0xFFFFFFFF
    // would be allocated here.
    r.data.resize(chunk.cksize);
    LONG n = mmioRead(f.h, reinterpret_cast<HPSTR>(r.data.data()), LONG(chunk.cksize));
    EXPECT_EQ(n, LONG(chunk.cksize));
    return r;
}

}  // namespace

TEST(Mmio, ReadsFormatAndDataOfAWave) {
    // A LIST chunk of odd size (with its pad byte) sits between the format and the data.
    Bytes file =
        Chunk("RIFF", Form("WAVE", {Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 2, 22050, 16)),
                                    Chunk("LIST", Form("INFO", {Chunk("ISFT", {'a', 'b', 'c'})})),
                                    Chunk("junk", {7, 7, 7}), Chunk("data", Samples)}));
    // The junk body of three bytes occupies four, so the search meets the data header only if it
    // steps over the pad byte too.
    WaveRead r = ReadWave(file);
    ASSERT_EQ(r.result, MMSYSERR_NOERROR);
    EXPECT_EQ(r.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(r.format.nChannels, 2);
    EXPECT_EQ(r.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(r.format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(r.format.nBlockAlign, 4);
    EXPECT_EQ(r.format.wBitsPerSample, 16);
    EXPECT_EQ(r.data, Samples);
}

TEST(Mmio, DescendReportsChunkPlacement) {
    MemoryFile f(GoodWave());
    ASSERT_NE(f.h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(f.h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // The data offset and size of a form start at its type, right after the 8-byte header, but the
    // position is left behind the type, at 12.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.cksize, f.bytes.size() - 8);
    EXPECT_EQ(mmioSeek(f.h, 0, SEEK_CUR), 12);

    // Without a search flag, descend takes the chunk that is there.
    MMCKINFO fmt{};
    ASSERT_EQ(mmioDescend(f.h, &fmt, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(fmt.ckid, mmioFOURCC('f', 'm', 't', ' '));
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(fmt.dwDataOffset, 20u);
    ASSERT_EQ(mmioAscend(f.h, &fmt, 0), MMSYSERR_NOERROR);
    // Ascending moves to the end of the chunk, 20 + 16 = 36, where the next header starts.
    EXPECT_EQ(mmioSeek(f.h, 0, SEEK_CUR), 36);

    MMCKINFO data{};
    ASSERT_EQ(mmioDescend(f.h, &data, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(data.ckid, mmioFOURCC('d', 'a', 't', 'a'));
    // Nothing follows inside the form.
    ASSERT_EQ(mmioAscend(f.h, &data, 0), MMSYSERR_NOERROR);
    MMCKINFO none{};
    EXPECT_EQ(mmioDescend(f.h, &none, &riff, 0), MMIOERR_CHUNKNOTFOUND);

    // A search from before its parent's data finds nothing: every chunk found lies in it.
    ASSERT_EQ(mmioSeek(f.h, 0, SEEK_SET), 0);
    // Position 0 holds a valid RIFF header and position 12 a valid "fmt " header, so only the
    // parent's bounds, starting at 20 and 44, can rule them out.
    EXPECT_EQ(mmioDescend(f.h, &none, &fmt, 0), MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(mmioSeek(f.h, 12, SEEK_SET), 12);
    EXPECT_EQ(mmioDescend(f.h, &none, &data, 0), MMIOERR_CHUNKNOTFOUND);
}

// Two kinds of refusal are told apart: a size that does not fit gives MMIOERR_INVALIDFILE, and a
// well-formed search without a match gives MMIOERR_CHUNKNOTFOUND.
TEST(Mmio, MalformedWavesAreRefused) {
    const Bytes fmt = Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 1, 8000, 8));
    Bytes dataPastEnd = Chunk("RIFF", Form("WAVE", {fmt, Chunk("data", Samples, 4000)}));
    Bytes riffPastEnd = Chunk("RIFF", Form("WAVE", {fmt, Chunk("data", Samples)}), 100000);
    Bytes hugeSize = Chunk("RIFF", Form("WAVE", {fmt, Chunk("data", Samples, 0xFFFFFFFFl)}));
    Bytes truncated = GoodWave();
    // 51 of 56 bytes remain, so the RIFF size of 48 and the data size of 12 both reach past the
    // end.
    truncated.resize(truncated.size() - 5);
    // The RIFF form ends before the "fmt " chunk that follows it in the file.
    Bytes fmtOutsideForm = Chunk("RIFF", Form("WAVE", {Chunk("data", Samples)}));
    // Appended after the RIFF size was computed, which therefore does not cover it.
    fmtOutsideForm.insert(fmtOutsideForm.end(), fmt.begin(), fmt.end());
    Bytes riffTooSmall;
    PutId(riffTooSmall, "RIFF");
    PutDword(riffTooSmall, 2);
    riffTooSmall.insert(riffTooSmall.end(), {'W', 'A'});

    struct Case {
        const char* name;
        Bytes file;
        MMRESULT expected;
    } cases[] = {
        {"data chunk runs past the end", dataPastEnd, MMIOERR_INVALIDFILE},
        {"RIFF size runs past the end", riffPastEnd, MMIOERR_INVALIDFILE},
        {"size 0xFFFFFFFF", hugeSize, MMIOERR_INVALIDFILE},
        {"file cut inside the data", truncated, MMIOERR_INVALIDFILE},
        {"RIFF shorter than its form type", riffTooSmall, MMIOERR_INVALIDFILE},
        {"no fmt chunk", Chunk("RIFF", Form("WAVE", {Chunk("data", Samples)})),
         MMIOERR_CHUNKNOTFOUND},
        {"fmt chunk outside the form", fmtOutsideForm, MMIOERR_CHUNKNOTFOUND},
        {"no data chunk", Chunk("RIFF", Form("WAVE", {fmt})), MMIOERR_CHUNKNOTFOUND},
        {"another form type", Chunk("RIFF", Form("AVI ", {fmt, Chunk("data", Samples)})),
         MMIOERR_CHUNKNOTFOUND},
        {"not RIFF at all", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         MMIOERR_CHUNKNOTFOUND},
        {"shorter than a chunk header", Bytes{'R', 'I', 'F', 'F', 4}, MMIOERR_CHUNKNOTFOUND},
        {"empty", Bytes{}, MMIOERR_CHUNKNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadWave(c.file).result, c.expected);
    }
}

TEST(Mmio, ReadAndSeekStayInsideTheFile) {
    // A 16-byte "fmt " chunk at the very end: the loader's 18-byte read gets the 16 there are.
    Bytes file = Chunk("RIFF", Form("WAVE", {Chunk("data", Samples),
                                             Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 1, 8000, 8))}));
    MemoryFile f(file);
    ASSERT_NE(f.h, nullptr);
    MMCKINFO riff{}, fmt{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(f.h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioDescend(f.h, &fmt, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    WAVEFORMATEX wfx;
    // The fill pattern shows which bytes the read left alone: cbSize must still be 0xABAB.
    std::memset(&wfx, 0xAB, sizeof wfx);
    EXPECT_EQ(mmioRead(f.h, reinterpret_cast<HPSTR>(&wfx), sizeof wfx), 16);
    EXPECT_EQ(wfx.nSamplesPerSec, 8000u);
    EXPECT_EQ(wfx.cbSize, 0xABAB);
    char byte;
    // At the end of the file a read returns 0, which is no error; a negative count is one.
    EXPECT_EQ(mmioRead(f.h, &byte, 1), 0);
    EXPECT_EQ(mmioRead(f.h, &byte, -1), -1);

    // The end itself is a valid position, one byte beyond it is not.
    EXPECT_EQ(mmioSeek(f.h, 0, SEEK_END), LONG(file.size()));
    EXPECT_EQ(mmioSeek(f.h, 1, SEEK_END), -1);
    EXPECT_EQ(mmioSeek(f.h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(f.h, 4, SEEK_SET), 4);
    EXPECT_EQ(mmioSeek(f.h, 4, SEEK_CUR), 8);
}

TEST(Mmio, OpensOnlyReadableMemoryFiles) {
    char data[16] = {};
    WCHAR name[] = u"C:\\sound.wav";
    struct Case {
        const char* name;
        LPWSTR file;
        FOURCC io;
        HPSTR buffer;
        LONG size;
        DWORD flags;
    } cases[] = {
        {"a file name", name, 0, nullptr, 0, MMIO_READ},
        {"no memory buffer", nullptr, FOURCC_MEM, nullptr, 16, MMIO_READ},
        {"negative size", nullptr, FOURCC_MEM, data, -1, MMIO_READ},
        {"another I/O procedure", nullptr, mmioFOURCC('D', 'O', 'S', ' '), data, 16, MMIO_READ},
        {"writing", nullptr, FOURCC_MEM, data, 16, 0x00000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts zeroed for each case, so the error code checked below must come from this very
        // call.
        MMIOINFO info{};
        info.fccIOProc = c.io;
        info.pchBuffer = c.buffer;
        info.cchBuffer = c.size;
        EXPECT_EQ(mmioOpenW(c.file, &info, c.flags), nullptr);
        EXPECT_EQ(info.wErrorRet, MMSYSERR_INVALPARAM);
    }
    EXPECT_EQ(mmioClose(nullptr, 0), MMSYSERR_INVALHANDLE);
    MMCKINFO ck{};
    EXPECT_EQ(mmioDescend(nullptr, &ck, nullptr, 0), MMSYSERR_INVALHANDLE);
    // The result is a byte count, so failure is -1 here and not an MMSYSERR code.
    EXPECT_EQ(mmioRead(nullptr, data, 1), -1);
}
