/*
 * Creates a path's parent folders from the outermost inwards and remembers those known to exist,
 * so that later paths skip the system calls for them.
 */
#include "zip/folder_maker.h"

#include "zip/zip_reader.h"

#include <windows.h>

namespace qel_internal {

bool FolderMaker::MakeParentsOf(const std::wstring& path, std::vector<std::wstring>* made) {
    const size_t last = path.find_last_of(L'\\');
    if (last == std::wstring::npos || known_.count(path.substr(0, last))) return true;
    for (size_t pos = path.find(L'\\'); pos != std::wstring::npos && pos <= last;
         pos = path.find(L'\\', pos + 1)) {
        std::wstring folder = path.substr(0, pos);
        // A drive such as "C:" and the empty text before a leading backslash are not folders to
        // create.
        if (folder.empty() || folder.back() == L':' || known_.count(folder)) continue;
        // Creation also fails for a folder that already exists, so a failure counts only if no
        // folder is there.
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            if (made) made->push_back(folder);
        } else if (!IsFolder(folder)) {
            return false;
        }
        known_.insert(std::move(folder));
    }
    return true;
}

}  // namespace qel_internal
