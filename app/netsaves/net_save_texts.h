// The network save list as texts: the list reply read into records, a record
// made into a row of list 1070, the row's size and date texts, the download
// command that restores a row, and the checks that keep names from the list
// out of paths and commands. Pure: no window, file or socket.
#pragma once

#include "netsaves/GsvInfoFromNet.h"
#include "QelTaskInfo.h"

#include <string>
#include <vector>

// The saves under the document element "datas", one per child element, in
// order; a missing key gives an empty text. False, with saves empty, when the
// text is not well-formed XML or its document element is not "datas".
bool ParseSaveListXml(const std::string& xml, std::vector<_tagGsvInfoFromNet>& saves);

// Bytes in decimal: "%dK" of size / 1000 up to 1000000, above "%.1fM" of
// size / 1000000.0; a text that is no number counts as 0.
std::wstring NetSaveSizeText(const std::wstring& sizeBytes);
// Milliseconds since 1970 as local "%Y-%m-%d %H:%M:%S"; empty when the time
// cannot be shown.
std::wstring NetSaveDateText(const std::wstring& millis);

// The row of a save, without its id and icon file: "[存档] " and the game's
// name, type "gsv", state "等待安装".
_tagTaskInfo NetSaveRow(const _tagGsvInfoFromNet& save);

// "qel:download|url=...|name=...|type=...|size=...|package=...|version=...|icon=..."
// of a row. A value can never add or move a key: "|" in an address becomes
// "%7C", in any other value "_".
std::wstring NetSaveRestoreCommand(const _tagTaskInfo& row);

// Whether a package name from the list may name the game's icon file: an
// Android package name (dotted words of letters, digits and "_", each word
// starting with a letter) whose first word is no Windows device name.
bool IsIconFileStem(const std::wstring& packageName);

// The reply starts as a gzip stream does (bytes 0 and 2 are 0x1F and 0x08).
bool LooksGzip(const std::string& bytes);
// Inflates a whole gzip stream; false when it is broken, cut short or would
// grow beyond maxOutput bytes.
bool GunzipReply(const std::string& bytes, size_t maxOutput, std::string& text);
