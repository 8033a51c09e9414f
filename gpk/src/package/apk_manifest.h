// The APK reader: one walk over an APK's compiled AndroidManifest.xml with
// its resource table, keeping what the package information record holds.
#pragma once

#include <cstddef>

#include "QelUtilsRecords.h"

namespace qel_gpk {

// Fills the record from the bytes of "AndroidManifest.xml" and
// "resources.arsc" (file sizes and the minimum-SDK default aside). False when
// the dependency rejects either buffer or the root element is not
// "manifest"; fields written before that stay. On true the record holds new
// `permissions` and `densities` arrays when there were any (C allocator).
// resourcesZeroTailed: the table is followed by kApkTableZeroTail zero bytes
// (as OpenApkFileRes gives it) and is parsed where it lies, not copied.
bool ReadApkManifest(const void* manifest, size_t manifestSize, const void* resources, size_t resourcesSize,
                     QelGpkSpace::QelGpkInfoElement* info, bool resourcesZeroTailed = false);

}  // namespace qel_gpk
