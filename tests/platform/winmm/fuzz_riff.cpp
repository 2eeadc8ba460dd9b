// libFuzzer target: arbitrary bytes as a RIFF memory file, walked by a script taken from the
// first bytes of the input: descents (any chunk, a named chunk, a RIFF form), ascents, reads
// and seeks. Every chunk the reader accepts lies inside its parent and the file, and reads
// and seeks never leave the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/winmm/mmsystem.h"

namespace {

constexpr std::size_t ScriptBytes = 16;

}  // namespace

// With VX_FUZZ_SEEDS=<folder>, writes a script that reads a wave as the player does (the
// form, its format, its samples) in front of a small wave file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    std::vector<std::uint8_t> b = {2, 1, 4, 3, 0x85, 4, 3, 3, 5, 0, 3, 2, 0, 4, 3, 3};
    auto dword = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto id = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    id("RIFF");
    dword(4 + (8 + 16) + (8 + 6) + (8 + 8));
    id("WAVE");
    id("fmt ");
    dword(16);
    for (std::uint8_t v : {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0})
        b.push_back(v);
    id("LIST");
    dword(4 + 2);
    id("INFO");
    b.insert(b.end(), {'a', 'b'});
    id("data");
    dword(8);
    b.insert(b.end(), 8, 0x40);
    std::ofstream(std::string(folder) + "/wave", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < ScriptBytes) return 0;
    const std::uint8_t* script = data;
    std::vector<char> file(data + ScriptBytes, data + size);
    const LONG fileSize = LONG(file.size());

    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = file.data();
    info.cchBuffer = fileSize;
    HMMIO h = mmioOpenW(nullptr, &info, MMIO_READ);
    if (!h) return 0;

    std::vector<MMCKINFO> open;  // the chunks descended into, outermost first
    char buffer[256];
    for (std::size_t step = 0; step < ScriptBytes; ++step) {
        std::uint8_t op = script[step];
        const MMCKINFO* parent = open.empty() ? nullptr : &open.back();
        switch (op % 6) {
            case 0:
            case 1:
            case 2: {
                MMCKINFO ck{};
                UINT flags = 0;
                if (op % 6 == 1) {
                    flags = MMIO_FINDCHUNK;
                    ck.ckid = (op & 0x80) ? mmioFOURCC('d', 'a', 't', 'a')
                                          : mmioFOURCC('f', 'm', 't', ' ');
                } else if (op % 6 == 2) {
                    flags = MMIO_FINDRIFF;
                    ck.fccType = mmioFOURCC('W', 'A', 'V', 'E');
                }
                if (open.size() >= 8 || mmioDescend(h, &ck, parent, flags) != MMSYSERR_NOERROR)
                    break;
                std::uint64_t end = std::uint64_t(ck.dwDataOffset) + ck.cksize;
                if (end > std::uint64_t(fileSize)) std::abort();
                if (parent && (ck.dwDataOffset < parent->dwDataOffset ||
                               end > std::uint64_t(parent->dwDataOffset) + parent->cksize))
                    std::abort();
                open.push_back(ck);
                break;
            }
            case 3:
                if (!open.empty()) {
                    mmioAscend(h, &open.back(), 0);
                    open.pop_back();
                }
                break;
            case 4: {
                LONG want = LONG(op >> 3) * 8 + 1;
                LONG before = mmioSeek(h, 0, SEEK_CUR);
                LONG got = mmioRead(h, buffer, want);
                if (got < -1 || got > want) std::abort();
                if (got > 0 && (before < 0 || before + got > fileSize)) std::abort();
                break;
            }
            default: {
                LONG offset = LONG(std::int8_t(op)) * 7;
                LONG at = mmioSeek(h, offset, (op >> 1) % 3);
                if (at != -1 && (at < 0 || at > fileSize)) std::abort();
                break;
            }
        }
    }
    mmioClose(h, 0);
    return 0;
}
