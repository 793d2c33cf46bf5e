#include "win32/data_folder.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "win32/text.hpp"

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

std::optional<std::wstring> ensure_data_folder(const WindowConfig& settings, const std::string& identifier,
                                               std::string& error) {
    std::wstring folder;
    if (settings.data_directory) {
        folder = widen(*settings.data_directory);
    } else {
        PWSTR local = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
        if (FAILED(hr)) {
            CoTaskMemFree(local);
            error = error_text(static_cast<DWORD>(hr));
            return std::nullopt;
        }
        folder = std::wstring(local) + L"\\" + widen(identifier);
        CoTaskMemFree(local);
    }
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (const DWORD rc = create_folders(folder)) {
        error = error_text(rc);
        return std::nullopt;
    }
    return folder;
}

}  // namespace shell::win32
