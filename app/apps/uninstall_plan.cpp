#include "apps/uninstall_plan.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The part of the path below the card's root, or npos when it is not on the card.
size_t CardRelativeStart(const std::string& path) {
    for (const char* root : {"/sdcard/", "/mnt/sdcard/"}) {
        if (StartsWith(path, root)) return std::string(root).size();
    }
    return std::string::npos;
}

}  // namespace

bool IsRemovableDataPath(const std::string& path) {
    const size_t below = CardRelativeStart(path);
    if (below == std::string::npos) return false;
    // Single quotes hold every other character literally on the phone; a
    // quote of either kind would also break the adb command line here.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '\'' || c == '"' || c == '\\') return false;
    }
    if (path.find("..") != std::string::npos) return false;
    return path.find_first_not_of("/.", below) != std::string::npos;  // never the card's root
}

std::vector<std::string> DataPathRemoveCommands(const std::string& dataPaths, std::vector<std::string>* skipped) {
    std::vector<std::string> commands;
    size_t start = 0;
    while (start < dataPaths.size()) {
        size_t plus = dataPaths.find('+', start);
        if (plus == std::string::npos) plus = dataPaths.size();
        const std::string path = dataPaths.substr(start, plus - start);
        if (IsRemovableDataPath(path)) {
            commands.push_back(" rm -r '" + path + "'");
        } else if (!path.empty() && skipped) {
            skipped->push_back(path);
        }
        start = plus + 1;
    }
    return commands;
}

bool UninstallSucceeded(const std::string& adbOutput) {
    size_t start = 0;
    while (start < adbOutput.size()) {
        size_t end = adbOutput.find('\n', start);
        if (end == std::string::npos) end = adbOutput.size();
        std::string line = adbOutput.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line == "Success") return true;
        start = end + 1;
    }
    return false;
}
