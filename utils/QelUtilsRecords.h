// Records shared between the deliverables. Each is a plain structure that
// the caller allocates and zeroes and the callee fills; pointer members make
// the 64-bit layouts differ from the 32-bit ones.
#pragma once

#include <windows.h>

namespace QelGpkSpace {
}  // namespace QelGpkSpace

namespace QelStatsSpace {
}  // namespace QelStatsSpace

namespace QelDownloadSpace {
}  // namespace QelDownloadSpace

namespace QelInstallerSpace {
}  // namespace QelInstallerSpace

namespace QelNetSpace {
}  // namespace QelNetSpace
