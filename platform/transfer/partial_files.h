// The files of one transfer: the finished file and its partial data (the
// bytes so far and their state file). The finished file only ever appears
// whole, by renaming the partial bytes once they are complete.
#pragma once

#include <cstdint>
#include <string>

#include "partial_state.h"

namespace qel_transfer {

struct TransferFiles {
    std::wstring target;
    std::wstring partial;
    std::wstring state;
};

// The partial data of target: its bytes in target + suffix, their state in
// target + suffix + ".cfg".
TransferFiles FilesFor(const std::wstring& target, const std::wstring& partialSuffix);

bool PartialDataExists(const TransferFiles& files);
void DeletePartialData(const TransferFiles& files);
bool ReadPartialState(const TransferFiles& files, PartialState& state);
// Written beside and renamed over, so a kill leaves the old or the new state.
bool WritePartialState(const TransferFiles& files, const PartialState& state);
// Bytes of partial data on disk; 0 when there are none.
int64_t PartialSize(const TransferFiles& files);
// The complete partial bytes become the target (replacing an older file of
// that name); the state file goes.
bool CommitPartial(const TransferFiles& files);

}  // namespace qel_transfer
