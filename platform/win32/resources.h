// Resources and modules. The program's own resources are a resource pack appended to its
// executable; a resource module ("common_res.dll") is a pack file installed beside the
// executable and is only ever opened as data. A null module handle means the program.
#pragma once

#include "platform/win32/types.h"

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
// Copies string `id` of the module's string table; with size 0 stores a read-only pointer
// to the text into *buffer and returns its length.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// Null or the program's own file name gives the program; any other name gives a module
// that LoadLibraryExW opened, or null.
HMODULE GetModuleHandleW(LPCWSTR name);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// Only data-file loads succeed: the file-name part of `path` is looked up beside the
// executable (case-insensitively) and opened as a resource pack. Code is never loaded.
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE file, DWORD flags);
// Loading code is not possible here: returns null with ERROR_MOD_NOT_FOUND.
HMODULE LoadLibraryW(LPCWSTR path);
BOOL FreeLibrary(HMODULE module);
// No module exports code, so this is always null.
void* GetProcAddress(HMODULE module, LPCSTR name);

namespace platform::resources {

// Replaces the program's own pack with the given pack bytes (tests and tools);
// an empty block restores the pack of the executable.
void SetProgramPackForTesting(const void* data, std::size_t size);
// Adds a folder searched for modules before the executable's folder (tests).
void SetModuleFolderForTesting(const std::string& folder);

}  // namespace platform::resources
