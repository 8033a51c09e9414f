// The walking steps of the look-ups in the encoded data files. Element and
// attribute names and text values are compared with case ignored; texts of
// the documents are in the thread's ANSI code page. An element's siblings
// are the elements that follow it in document order.
#pragma once

#include <tinyxml.h>

#include <string>

namespace qel_internal {

// The value of the element's attribute of that name, or null.
const char* AttributeOf(const TiXmlElement* element, const char* name);

// The first of element and its siblings whose attribute name has value.
const TiXmlElement* FindByAttribute(const TiXmlElement* element, const char* name,
                                    const std::wstring& value);

// The text of the first of element and its siblings named name, or null.
const char* ElementText(const TiXmlElement* element, const char* name);

// The element's first child element or next sibling element, when named so.
const TiXmlElement* FirstChildNamed(const TiXmlElement* element, const char* name);
const TiXmlElement* NextSiblingNamed(const TiXmlElement* element, const char* name);

// The first following sibling named exactly name (case counts).
const TiXmlElement* FollowingSiblingExactly(const TiXmlElement* element, const char* name);

// name, with a first attribute "version" whose number equals version (not 0).
bool IsVersionedRoot(const TiXmlElement* element, const char* name, double version);

// The first of element and its siblings whose "scoresMin" and "scoresMax"
// enclose score. Attributes are read in document order; each "scoresMax"
// is compared with the last "scoresMin" read, which starts at 0 and carries
// over to the next element. A negative score finds nothing.
const TiXmlElement* FindScoreRange(const TiXmlElement* element, int score);

}  // namespace qel_internal
