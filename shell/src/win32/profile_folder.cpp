#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "win32/backend.hpp"
#include "win32/system.hpp"

namespace shell::win32 {
namespace {

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `path` and its missing parents; returns the first failure's code, or 0.
DWORD create_folders(const std::wstring& path) {
    if (is_folder(path)) return 0;
    const auto slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0 && path[slash - 1] != L':') {
        if (const DWORD rc = create_folders(path.substr(0, slash))) return rc;
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
    const DWORD rc = GetLastError();
    // Lost a race with another creator: fine as long as a folder is there now.
    return rc == ERROR_ALREADY_EXISTS && is_folder(path) ? 0 : rc;
}

}  // namespace

Result<std::string> base_data_folder() {
    PWSTR local = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    if (FAILED(hr)) {
        CoTaskMemFree(local);
        return fail(error_text(static_cast<DWORD>(hr)));
    }
    std::string folder = narrow(local);
    CoTaskMemFree(local);
    return folder;
}

Result<void> create_folder(const std::string& path) {
    if (const DWORD rc = create_folders(widen(path))) return fail(error_text(rc));
    return {};
}

}  // namespace shell::win32
