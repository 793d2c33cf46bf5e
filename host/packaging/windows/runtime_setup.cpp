// The setup program's WebView2 step, run by it from its temporary folder (never installed).
//
//   runtime_setup.exe check           0 when a usable runtime is there, 1 when not
//   runtime_setup.exe install LOG     makes sure one is: when none is found the same way the
//                                     program looks for one, downloads Microsoft's Evergreen
//                                     bootstrapper over HTTPS, runs it only when Microsoft signed
//                                     it, and looks again; every step goes to LOG (UTF-8)
//   runtime_setup.exe verify FILE     0 when FILE carries a valid signature by Microsoft
//
// Exit status of install: 0 a runtime is there, 1 the download failed, 2 the download was not a
// file signed by Microsoft, 3 the bootstrapper failed or the runtime is still missing after it.
// Every step is bounded in time: without a network it ends within seconds, at worst after the
// download's overall limit.
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <wintrust.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "win32/backend.hpp"
#include "win32/system.hpp"

namespace {

using shell::win32::narrow;
using Clock = std::chrono::steady_clock;

// Microsoft's permanent link to the Evergreen bootstrapper.
constexpr const wchar_t* kHost = L"go.microsoft.com";
constexpr const wchar_t* kPath = L"/fwlink/p/?LinkId=2124703";
constexpr const wchar_t* kSigner = L"Microsoft Corporation";

constexpr int kResolveMs = 15000, kConnectMs = 15000, kSendMs = 15000, kReceiveMs = 30000;
constexpr auto kDownloadLimit = std::chrono::minutes(3);  // the whole download, redirects included
constexpr DWORD kMaxBytes = 32u << 20;                    // the bootstrapper is under 2 MiB
constexpr DWORD kBootstrapperLimitMs = 15 * 60 * 1000;

enum Status { kPresent = 0, kDownloadFailed = 1, kNotSigned = 2, kInstallFailed = 3, kUsage = 64 };

class Log {
public:
    explicit Log(const std::wstring& path) : file_(_wfopen(path.c_str(), L"ab")) {}
    ~Log() {
        if (file_) std::fclose(file_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void line(const std::string& text) {
        if (!file_) return;
        SYSTEMTIME t;
        GetLocalTime(&t);
        std::fprintf(file_, "%04u-%02u-%02u %02u:%02u:%02u %s\r\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                     t.wSecond, text.c_str());
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

// The WinHTTP failures a download meets, in words (not every system has their message texts).
const char* winhttp_text(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset or ended";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the server's certificate is not valid";
        case ERROR_WINHTTP_OPERATION_CANCELLED: return "cancelled";
        case ERROR_WINHTTP_REDIRECT_FAILED: return "a redirect was refused";
        default: return nullptr;
    }
}

std::string error_text(DWORD code) {
    if (const char* known = winhttp_text(code)) return "error " + std::to_string(code) + " (" + known + ")";
    // Other WinHTTP codes have their texts in winhttp.dll.
    const bool winhttp = code >= 12000 && code < 13000;
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (winhttp ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD n = FormatMessageW(flags, winhttp ? GetModuleHandleW(L"winhttp.dll") : nullptr, code, 0,
                                   reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"";
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return "error " + std::to_string(code) + (text.empty() ? "" : " (" + narrow(text) + ")");
}

struct Internet {
    HINTERNET handle = nullptr;
    ~Internet() {
        if (handle) WinHttpCloseHandle(handle);
    }
};

// What the download thread does; the main thread waits for it with the overall limit and closes
// the session (which cancels whatever is pending) when the limit passes.
struct Download {
    std::wstring target;
    HINTERNET session = nullptr;
    Clock::time_point deadline;
    std::string outcome;  // empty on success
    DWORD bytes = 0;
};

DWORD WINAPI download_thread(void* param) {
    auto& d = *static_cast<Download*>(param);
    Internet connection, request;
    connection.handle = WinHttpConnect(d.session, kHost, INTERNET_DEFAULT_HTTPS_PORT, 0);
    if (connection.handle)
        request.handle = WinHttpOpenRequest(connection.handle, L"GET", kPath, nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!request.handle) {
        d.outcome = "cannot open the request: " + error_text(GetLastError());
        return 0;
    }
    // Redirects are followed, never from HTTPS to plain HTTP (WinHTTP's default policy, set anyway).
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.handle, nullptr)) {
        d.outcome = "no response: " + error_text(GetLastError());
        return 0;
    }
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) {
        d.outcome = "HTTP status " + std::to_string(status);
        return 0;
    }
    HANDLE file = CreateFileW(d.target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        d.outcome = "cannot write " + narrow(d.target) + ": " + error_text(GetLastError());
        return 0;
    }
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.handle, buffer, sizeof buffer, &read)) {
            d.outcome = "the download broke off: " + error_text(GetLastError());
            break;
        }
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(file, buffer, read, &written, nullptr) || written != read) {
            d.outcome = "cannot write " + narrow(d.target) + ": " + error_text(GetLastError());
            break;
        }
        d.bytes += read;
        if (d.bytes > kMaxBytes) {
            d.outcome = "the download is larger than any bootstrapper";
            break;
        }
        if (Clock::now() > d.deadline) {
            d.outcome = "the download took too long";
            break;
        }
    }
    CloseHandle(file);
    return 0;
}

// Downloads the bootstrapper to `target`; an empty text on success, else what went wrong.
std::string download(const std::wstring& target, DWORD& bytes) {
    // On the heap: a thread that outlives the limit keeps it (the process ends soon after).
    auto* d = new Download{target, nullptr, Clock::now() + kDownloadLimit, {}, 0};
    d->session = WinHttpOpen(L"xiuhe-ai-setup/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    if (!d->session) {
        delete d;
        return "WinHTTP is not available: " + error_text(GetLastError());
    }
    WinHttpSetTimeouts(d->session, kResolveMs, kConnectMs, kSendMs, kReceiveMs);
    HANDLE thread = CreateThread(nullptr, 0, &download_thread, d, 0, nullptr);
    if (!thread) {
        WinHttpCloseHandle(d->session);
        delete d;
        return "cannot start the download: " + error_text(GetLastError());
    }
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kDownloadLimit).count();
    if (WaitForSingleObject(thread, static_cast<DWORD>(limit) + 5000) == WAIT_TIMEOUT) {
        // Closing the session cancels the pending call; the thread then ends by itself, or with
        // the process.
        WinHttpCloseHandle(d->session);
        CloseHandle(thread);
        return "the download took too long";
    }
    CloseHandle(thread);
    WinHttpCloseHandle(d->session);
    bytes = d->bytes;
    const std::string outcome = d->outcome;
    delete d;
    return outcome;
}

// Whether `path` carries a valid Authenticode signature whose signer is Microsoft; `why` says
// what was wrong otherwise.
bool signed_by_microsoft(const std::wstring& path, std::string& why) {
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    bool ok = false;
    if (verdict != ERROR_SUCCESS) {
        why = "no valid signature: " + error_text(static_cast<DWORD>(verdict));
    } else {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert) {
            why = "the signer's certificate cannot be read";
        } else {
            wchar_t name[256] = L"";
            CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
            ok = std::wstring_view(name) == kSigner;
            if (!ok) why = "signed by \"" + narrow(name) + "\", not by " + narrow(kSigner);
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return ok;
}

// Runs the bootstrapper silently and waits for it; its exit code, or nothing when it could not
// start or did not end in time.
std::string run_bootstrapper(const std::wstring& path) {
    std::wstring command = L"\"" + path + L"\" /silent /install";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "the bootstrapper did not start: " + error_text(GetLastError());
    CloseHandle(process.hThread);
    std::string outcome;
    if (WaitForSingleObject(process.hProcess, kBootstrapperLimitMs) == WAIT_TIMEOUT) {
        outcome = "the bootstrapper had not finished after 15 minutes";
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        if (code != 0) outcome = "the bootstrapper failed with exit code 0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(code));
            return std::string(hex);
        }();
    }
    CloseHandle(process.hProcess);
    return outcome;
}

std::wstring temporary_folder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return {};
    std::wstring folder = std::wstring(base) + L"xiuhe-ai-webview2-" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
    return folder;
}

int install(const std::wstring& log_path) {
    Log log(log_path);
    if (shell::win32::webview2_runtime_present()) {
        log.line("WebView2 runtime: present");
        return kPresent;
    }
    log.line("WebView2 runtime: missing; downloading the Evergreen bootstrapper from https://" + narrow(kHost) +
             narrow(kPath));
    const std::wstring folder = temporary_folder();
    if (folder.empty()) {
        log.line("no temporary folder: " + error_text(GetLastError()));
        return kDownloadFailed;
    }
    const std::wstring bootstrapper = folder + L"\\MicrosoftEdgeWebview2Setup.exe";
    const auto cleanup = [&] {
        DeleteFileW(bootstrapper.c_str());
        RemoveDirectoryW(folder.c_str());
    };
    const auto began = Clock::now();
    DWORD bytes = 0;
    if (const auto failed = download(bootstrapper, bytes); !failed.empty()) {
        log.line("download failed after " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()) +
                 " ms: " + failed);
        cleanup();
        return kDownloadFailed;
    }
    log.line("downloaded " + std::to_string(bytes) + " bytes");
    std::string why;
    if (!signed_by_microsoft(bootstrapper, why)) {
        log.line("not run: " + why);
        cleanup();
        return kNotSigned;
    }
    log.line("signature: valid, signed by " + narrow(kSigner) + "; running it with /silent /install");
    const auto failed = run_bootstrapper(bootstrapper);
    cleanup();
    if (!failed.empty()) {
        log.line(failed);
        return kInstallFailed;
    }
    if (!shell::win32::webview2_runtime_present()) {
        log.line("the bootstrapper finished but no usable runtime is registered");
        return kInstallFailed;
    }
    log.line("WebView2 runtime: installed");
    return kPresent;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring_view command = argc > 1 ? argv[1] : L"";
    if (command == L"check" && argc == 2) return shell::win32::webview2_runtime_present() ? 0 : 1;
    if (command == L"install" && argc == 3) return install(argv[2]);
    if (command == L"verify" && argc == 3) {
        std::string why;
        return signed_by_microsoft(argv[2], why) ? 0 : kNotSigned;
    }
    return kUsage;
}
