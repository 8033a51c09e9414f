// File names taken from download addresses and from servers, made into one
// harmless name inside the target folder.
#pragma once

#include <string>

namespace qel_net {

// The name with every character that a Windows file name cannot hold, or
// that would leave the folder, replaced by "_"; trailing dots and blanks
// cut; device names prefixed; at most `most` characters. Empty stays empty.
std::wstring SafeFileComponent(const std::wstring& name, size_t most = 128);
// The address without its query and fragment.
std::wstring UrlPath(const std::wstring& url);
// The last part of the address's path as a safe name; "qel.zip" when the
// address has no "/" or the part is empty.
std::wstring UrlLastPart(const std::wstring& url);
// The text after the last "." of the last part of the address's path (at
// most 32 characters, safe); empty when there is none.
std::wstring UrlExtension(const std::wstring& url);

}  // namespace qel_net
