// The walking steps of the look-ups in the encoded data files.
#include "encoded/xml_lookup.h"

#include "text/record_text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace qel_internal {

namespace {

// Null matches nothing, not even another null.
bool SameName(const char* a, const char* b) { return a && b && _stricmp(a, b) == 0; }

// A missing attribute arrives as null and does not match, even when value is empty.
bool SameText(const char* ansi, const std::wstring& value) {
    return ansi && _wcsicmp(AnsiToWide(ansi).c_str(), value.c_str()) == 0;
}

}  // namespace

const char* AttributeOf(const TiXmlElement* element, const char* name) {
    if (!element) return nullptr;
    // Walked by hand because TinyXML's own Attribute look-up is case-sensitive. An attribute that
    // is present but empty gives an empty string, not null.
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (SameName(a->Name(), name)) return a->Value();
    return nullptr;
}

const TiXmlElement* FindByAttribute(const TiXmlElement* element, const char* name,
                                    const std::wstring& value) {
    // The starting element is tested too, and element names are ignored. A null start finds
    // nothing.
    for (; element; element = element->NextSiblingElement())
        if (SameText(AttributeOf(element, name), value)) return element;
    return nullptr;
}

const char* ElementText(const TiXmlElement* element, const char* name) {
    for (; element; element = element->NextSiblingElement())
        if (SameName(element->Value(), name)) return element->GetText();
    return nullptr;
}

// Looks at the first child element only: asked for "b" among the children a and b, it returns
// null.
const TiXmlElement* FirstChildNamed(const TiXmlElement* element, const char* name) {
    const TiXmlElement* child = element ? element->FirstChildElement() : nullptr;
    return child && SameName(child->Value(), name) ? child : nullptr;
}

// The same strictness for siblings: only the element directly after this one is tested.
const TiXmlElement* NextSiblingNamed(const TiXmlElement* element, const char* name) {
    const TiXmlElement* next = element ? element->NextSiblingElement() : nullptr;
    return next && SameName(next->Value(), name) ? next : nullptr;
}

const TiXmlElement* FollowingSiblingExactly(const TiXmlElement* element, const char* name) {
    return element ? element->NextSiblingElement(name) : nullptr;
}

bool IsVersionedRoot(const TiXmlElement* element, const char* name, double version) {
    if (!element || version == 0 || !SameName(element->Value(), name)) return false;
    const TiXmlAttribute* first = element->FirstAttribute();
    if (!first || !SameName(first->Name(), "version")) return false;
    char* end = nullptr;
    const double number = strtod(first->Value(), &end);
    // The end check refuses text without a number. "1" and "1.0" both equal 1, and characters
    // after the number are ignored.
    return end != first->Value() && number == version;
}

const TiXmlElement* FindScoreRange(const TiXmlElement* element, int score) {
    if (score < 0) return nullptr;
    long minimum = 0;
    for (; element; element = element->NextSiblingElement()) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            if (SameName(a->Name(), "scoresMin")) {
                // If one element has scoresMin 10 and scoresMax 20 and the next has only scoresMax
                // 30, a score of 25 fails the first and matches the second, as the minimum is
                // still 10.
                minimum = strtol(a->Value(), nullptr, 10);
            } else if (SameName(a->Name(), "scoresMax")) {
                if (minimum <= score && score <= strtol(a->Value(), nullptr, 10)) return element;
            }
        }
    }
    return nullptr;
}

}  // namespace qel_internal
