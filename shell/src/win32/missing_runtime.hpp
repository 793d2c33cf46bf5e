// What the missing-runtime dialog says and how it is built, apart from showing it, so the unit tests
// check it on any machine. The numbers are the task dialog's documented constants; the dialog's code
// checks them against the system's headers.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell::win32::missing_runtime {

inline constexpr std::wstring_view kTitle = L"Error";
inline constexpr std::wstring_view kDownloadPage = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
// The content, line by line; the link in the task dialog's anchor markup, its target and text the page.
inline constexpr std::wstring_view kContent =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<a href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</a>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.\n";

inline constexpr std::uint32_t kEnableHyperlinks = 0x0001;        // TDF_ENABLE_HYPERLINKS
inline constexpr std::uint32_t kAllowDialogCancellation = 0x0008;  // TDF_ALLOW_DIALOG_CANCELLATION
inline constexpr std::uint32_t kOkButton = 0x0001;                 // TDCBF_OK_BUTTON
inline constexpr int kErrorIcon = -2;                              // TD_ERROR_ICON, MAKEINTRESOURCE(-2)

// No owner window, the error icon, no main instruction, one OK button, links on, Escape and the
// close box close it like OK.
inline constexpr std::uint32_t kFlags = kEnableHyperlinks | kAllowDialogCancellation;
inline constexpr std::uint32_t kButtons = kOkButton;

}  // namespace shell::win32::missing_runtime
