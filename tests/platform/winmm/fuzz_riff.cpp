// libFuzzer target: arbitrary bytes as a RIFF memory file, walked by a script taken from the
// first bytes of the input: descents (any chunk, a named chunk, a RIFF form), ascents, reads
// and seeks. Every chunk the reader accepts lies inside its parent and the file, and reads
// and seeks never leave the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/winmm/mmsystem.h"

namespace {

constexpr std::size_t ScriptBytes = 16;

}  // namespace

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
