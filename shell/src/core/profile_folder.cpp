#include "core/profile_folder.hpp"

namespace shell {

std::string profile_folder(const WindowConfig& settings, std::string_view identifier, std::string_view base,
                           char separator) {
    std::string folder;
    if (settings.data_directory) {
        folder = *settings.data_directory;
    } else {
        folder = base;
        folder += separator;
        folder += identifier;
    }
    const auto is_root = [&] { return folder.size() == 1 || (folder.size() == 3 && folder[1] == ':'); };
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\') && !is_root()) folder.pop_back();
    return folder;
}

}  // namespace shell
