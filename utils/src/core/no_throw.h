// No exception leaves the library: exported functions that parse outside
// input or allocate run their body through this and give their failure
// result instead.
#pragma once

namespace qel_internal {

template <typename Result, typename Body>
Result NoThrow(Result failure, Body&& body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void NoThrow(Body&& body) {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace qel_internal
