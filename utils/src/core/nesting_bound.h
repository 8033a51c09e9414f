// Outside XML and JSON texts are measured before a parser sees them: the
// parsers recurse once per level, so a deeply nested text from a file, an
// archive or the network would use up the stack. No real input comes near
// the bound.
#pragma once

#include <tinyxml.h>

#include <string>

namespace qel_internal {

const int kMostNestingLevels = 256;

// False when elements (counted from start and end tags, unclosed ones
// included) nest deeper than kMostNestingLevels anywhere in the text.
bool XmlNestsWithinBound(const char* text, size_t length);
// False when arrays and objects nest deeper than kMostNestingLevels.
bool JsonNestsWithinBound(const char* text, size_t length);

// TiXmlDocument::Parse (its errors left in the document, as the parser
// leaves them) for a text within the bound; false, unparsed, for a deeper one.
bool ParseBoundedXml(TiXmlDocument& document, const std::string& text,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// TiXmlDocument::LoadFile for a file that nests within the bound.
bool LoadBoundedXmlFile(TiXmlDocument& document, const std::string& path);

}  // namespace qel_internal
