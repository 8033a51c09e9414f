// Creating the folders above the files of one extraction: an archive names
// the same folders again for each of its files, and each is made only once.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace qel_internal {

class FolderMaker {
public:
    // Creates every missing folder of path up to its last backslash; made,
    // when given, receives each folder this call created, outermost first.
    bool MakeParentsOf(const std::wstring& path, std::vector<std::wstring>* made = nullptr);

private:
    // Folders this extraction created or found in place.
    std::unordered_set<std::wstring> known_;
};

}  // namespace qel_internal
