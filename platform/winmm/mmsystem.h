// WinMM as the player uses it: buffered RIFF reading over a memory file (mmioOpenW with
// FOURCC_MEM, mmioDescend, mmioAscend, mmioRead, mmioSeek, mmioClose) and the wave format
// record that the RIFF "fmt " chunk holds and DirectSound takes.
#pragma once

#include <cstdio>

#include "platform/win32/types.h"

using FOURCC = DWORD;
using MMRESULT = UINT;
using HPSTR = char*;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return FOURCC(BYTE(a)) | (FOURCC(BYTE(b)) << 8) | (FOURCC(BYTE(c)) << 16) |
           (FOURCC(BYTE(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

// Wave formats as the "fmt " chunk stores them: 18 bytes, no padding.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;
constexpr WORD WAVE_FORMAT_PCM = 1;

// Results.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_BASE = 256;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
constexpr MMRESULT MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
constexpr MMRESULT MMIOERR_INVALIDFILE = MMIOERR_BASE + 16;

struct HMMIO__;
using HMMIO = HMMIO__*;
using LPMMIOPROC = LRESULT (*)(LPSTR lpmmioinfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    LPMMIOPROC pIOProc;
    UINT wErrorRet;
    HANDLE htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext;
    HPSTR pchEndRead;
    HPSTR pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};
using LPMMIOINFO = MMIOINFO*;

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;
using LPCMMCKINFO = const MMCKINFO*;

// mmioOpenW access; only reading is offered.
constexpr DWORD MMIO_READ = 0x00000000;
// mmioDescend searches.
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;

// Opens a memory file: pszFileName null, lpmmioinfo->fccIOProc FOURCC_MEM, and pchBuffer /
// cchBuffer the bytes, which the caller keeps alive until mmioClose. The file is read-only.
// Anything else fails with null and the reason in lpmmioinfo->wErrorRet.
HMMIO mmioOpenW(LPWSTR pszFileName, LPMMIOINFO lpmmioinfo, DWORD fdwOpen);
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose);
// Reads up to cch bytes at the current position; returns the count (0 at the end), -1 on error.
LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch);
// Returns the new position, or -1 when it would lie outside the file.
LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
// Reads the chunk header at the current position, or searches from there for the chunk that
// fuDescend asks for, staying inside lpckParent when given (a search from outside the
// parent's data finds nothing). A chunk whose declared size runs
// past its parent (or the file) is refused with MMIOERR_INVALIDFILE rather than trusted; a
// search that ends without a match gives MMIOERR_CHUNKNOTFOUND. On success the position is
// the chunk's data (after the form type for RIFF and LIST chunks).
MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT fuDescend);
// Moves past the end of the chunk that lpck describes (and its pad byte).
MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT fuAscend);
