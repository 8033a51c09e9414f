// The phone's shell as the adb double's "shell" command reaches it: the few
// commands the programs run, over the phone's state and files.
#pragma once

#include "phone_state.h"

#include <string>
#include <vector>

namespace qel_phone {

// What the phone prints for the shell words (adb merges both streams).
std::string AnswerShell(const std::vector<std::string>& words, Json::Value& state, const PhoneStore& store);

}  // namespace qel_phone
