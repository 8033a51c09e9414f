// The readers of outside input that the fuzz run drives: each makes its
// seeds and turns one mutated input into the files (or text) its reader
// takes, then runs the reader on them.
#pragma once

#include <string>
#include <vector>

namespace qel_fuzz {

// A case's folders: the reader's input files go to `in`, and whatever it
// unpacks to `dest`; nothing may appear anywhere else under `root`.
struct Box {
    std::wstring root;
    std::wstring in;
    std::wstring dest;
};

struct Reader {
    const char* name;
    std::vector<std::string> (*seeds)();
    void (*run)(const std::string& input, const Box& box);
};

const std::vector<Reader>& Readers();
const Reader* FindReader(const std::string& name);

}  // namespace qel_fuzz
