// The line protocol of the probe programs: one command per input line, one
// answer line each, until "quit" or the end of input.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace qel_probe {

template <typename Answer>
int RunCommandLoop(Answer answer) {
    char line[1024];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "quit") == 0) break;
        printf("%s\n", std::string(answer(std::string(line))).c_str());
        fflush(stdout);
    }
    return 0;
}

}  // namespace qel_probe
