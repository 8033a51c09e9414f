// The USB connection engine from the "wdj" sub-folder, bound on first use:
// when adb sees no phone, the engine may make it reachable.
#pragma once

#include "QelGpk.h"

namespace qel_gpk {

// 1 when a phone is reachable by adb, at once or after the engine's help;
// texts go to the request's message call-back, the outcome to its status
// call-back.
int ConnectThroughEngine(const QelInstallCallBack* request);

// Process detach: stops listening and lets the engine go.
void DestroyEngineSingleton();

}  // namespace qel_gpk
