// Memory files and RIFF chunk navigation. The bytes come from scene archives, so every chunk
// header is checked against the bytes that really exist before anything trusts its size.
#include <cstring>
#include <new>

#include "platform/winmm/mmsystem.h"

// The state behind a handle: a view of the caller's buffer, which is neither copied nor freed
// here, and the read position. The functions that move position keep it at or below size, so size
// - position cannot wrap.
struct HMMIO__ {
    const BYTE* data;
    DWORD size;
    DWORD position;
};

namespace {

constexpr DWORD ChunkHeaderBytes = 8;
constexpr DWORD FormTypeBytes = 4;

// Puts the value together byte by byte in little-endian order, so p needs no alignment. The caller
// must know that four bytes exist.
DWORD ReadDword(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

bool IsForm(FOURCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

// The end of the chunk's data and of its pad byte to an even size.
std::uint64_t PaddedEnd(const MMCKINFO& ck) {
    // The sum is made in 64 bits because offset plus size can exceed a DWORD. Offset 20 and size 5
    // end at 26, with the pad byte.
    return std::uint64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
}

}  // namespace

HMMIO mmioOpenW(LPWSTR pszFileName, LPMMIOINFO lpmmioinfo, DWORD fdwOpen) {
    if (!lpmmioinfo) return nullptr;
    if (pszFileName || lpmmioinfo->fccIOProc != FOURCC_MEM || fdwOpen != MMIO_READ) {
        lpmmioinfo->wErrorRet = MMSYSERR_INVALPARAM;
        return nullptr;
    }
    if (lpmmioinfo->cchBuffer < 0 || (!lpmmioinfo->pchBuffer && lpmmioinfo->cchBuffer != 0)) {
        lpmmioinfo->wErrorRet = MMSYSERR_INVALPARAM;
        return nullptr;
    }
    auto* file = new (std::nothrow) HMMIO__{reinterpret_cast<const BYTE*>(lpmmioinfo->pchBuffer),
                                            DWORD(lpmmioinfo->cchBuffer), 0};
    if (!file) {
        lpmmioinfo->wErrorRet = MMIOERR_OUTOFMEMORY;
        return nullptr;
    }
    lpmmioinfo->wErrorRet = MMSYSERR_NOERROR;
    lpmmioinfo->hmmio = file;
    return file;
}

MMRESULT mmioClose(HMMIO hmmio, UINT) {
    if (!hmmio) return MMSYSERR_INVALHANDLE;
    delete hmmio;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) {
    if (!hmmio || cch < 0 || (!pch && cch > 0)) return -1;
    DWORD count = hmmio->size - hmmio->position;
    if (DWORD(cch) < count) count = DWORD(cch);
    // With a count of zero, pch or data may be null, so memcpy is not called.
    if (count) std::memcpy(pch, hmmio->data + hmmio->position, count);
    hmmio->position += count;
    return LONG(count);
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) {
    if (!hmmio) return -1;
    std::int64_t base;
    switch (iOrigin) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = hmmio->position;
            break;
        case SEEK_END:
            base = hmmio->size;
            break;
        default:
            return -1;
    }
    // The 64-bit sum cannot overflow. A target equal to size is accepted as the end of the file; a
    // refused one leaves the position alone.
    std::int64_t target = base + lOffset;
    if (target < 0 || target > std::int64_t(hmmio->size)) return -1;
    hmmio->position = DWORD(target);
    return LONG(target);
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT fuDescend) {
    if (!hmmio) return MMSYSERR_INVALHANDLE;
    if (!lpck) return MMSYSERR_INVALPARAM;
    UINT search = fuDescend & (MMIO_FINDCHUNK | MMIO_FINDRIFF);
    // Clearing the lowest set bit leaves something when both searches are asked for at once: 0x30
    // & 0x2F is 0x20.
    if (search & (search - 1)) return MMSYSERR_INVALPARAM;

    // The search stays inside the parent's data, and never past the bytes that exist.
    DWORD limit = hmmio->size;
    if (lpckParent) {
        std::uint64_t parentEnd = std::uint64_t(lpckParent->dwDataOffset) + lpckParent->cksize;
        if (parentEnd < limit) limit = DWORD(parentEnd);
    }
    // lpck is both the request and the result. It is overwritten on a match alone, so a failed
    // search leaves it and the file position unchanged.
    const FOURCC wantedId = lpck->ckid;
    const FOURCC wantedType = lpck->fccType;

    DWORD position = hmmio->position;
    if (lpckParent && position < lpckParent->dwDataOffset) return MMIOERR_CHUNKNOTFOUND;
    for (;;) {
        // The pad byte of an odd-sized last chunk can carry position one past limit, so that test
        // must come before the subtraction.
        if (position > limit || limit - position < ChunkHeaderBytes) return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO ck{};
        ck.ckid = ReadDword(hmmio->data + position);
        ck.cksize = ReadDword(hmmio->data + position + 4);
        ck.dwDataOffset = position + ChunkHeaderBytes;
        // The check above puts dwDataOffset at or below limit, so this subtraction cannot wrap,
        // whereas adding cksize to the offset could.
        if (ck.cksize > limit - ck.dwDataOffset) return MMIOERR_INVALIDFILE;
        if (IsForm(ck.ckid)) {
            if (ck.cksize < FormTypeBytes) return MMIOERR_INVALIDFILE;
            ck.fccType = ReadDword(hmmio->data + ck.dwDataOffset);
        }

        bool match;
        switch (search) {
            case MMIO_FINDCHUNK:
                match = ck.ckid == wantedId;
                break;
            case MMIO_FINDRIFF:
                match = ck.ckid == FOURCC_RIFF && ck.fccType == wantedType;
                break;
            default:
                match = true;
                break;
        }
        if (match) {
            *lpck = ck;
            // For a RIFF chunk at offset 0 the data starts at 8 and the position becomes 12, where
            // a further mmioDescend with this chunk as parent meets the first subchunk.
            hmmio->position = ck.dwDataOffset + (IsForm(ck.ckid) ? FormTypeBytes : 0);
            return MMSYSERR_NOERROR;
        }
        // The header check above keeps this within the file, plus at most the pad byte.
        position = DWORD(PaddedEnd(ck));
    }
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT) {
    if (!hmmio) return MMSYSERR_INVALHANDLE;
    if (!lpck) return MMSYSERR_INVALPARAM;
    // The target comes from lpck and not from the current position, so it does not matter how much
    // of the chunk was read.
    std::uint64_t end = PaddedEnd(*lpck);
    if (end > hmmio->size) {
        // A chunk that ends the file may lack its pad byte; anything further is not in the file.
        if (end - hmmio->size > (lpck->cksize & 1)) return MMIOERR_CANNOTSEEK;
        end = hmmio->size;
    }
    hmmio->position = DWORD(end);
    return MMSYSERR_NOERROR;
}
