/*
 * Scans markup from front to back without building a tree. ReadTag parses one tag, FindEnd pairs a
 * start tag with its end tag, and ElementsByTag uses both to copy out the matching elements, with
 * TextOf making their plain text. ParseSharePage takes the file name from the whole page first,
 * then writes the inner markup of one block back into the document, so that the search for the
 * link sees that block alone.
 */
#include "download/share_page.h"

#include <cwctype>

namespace qel_net {

namespace {

// These elements have no end tag, so FindEnd would run on through the markup behind them and take
// it for their content.
const wchar_t* const kVoidTags[] = {L"area", L"base", L"br", L"col", L"embed", L"hr", L"img",
                                    L"input", L"link", L"meta", L"param", L"source", L"track", L"wbr"};

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

bool IsVoid(const std::wstring& tag) {
    for (const wchar_t* name : kVoidTags)
        if (tag == name) return true;
    return false;
}

bool IsNameChar(wchar_t c) { return c && !iswspace(c) && c != L'>' && c != L'/' && c != L'='; }

// Works in a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again. An entity it does
// not know stays in the text as written.
std::wstring DecodeEntities(const std::wstring& text) {
    static const struct {
        const wchar_t* name;
        wchar_t value;
    } kEntities[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}, {L"nbsp", 0xA0}};
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(L';', i);
        // In "&amp;" the ";" stands 4 places behind the "&". One more than 10 places away is taken
        // as unrelated text, so a bare "&" stays as it is.
        if (end == std::wstring::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        const std::wstring name = text.substr(i + 1, end - i - 1);
        wchar_t value = 0;
        if (!name.empty() && name[0] == L'#') {
            // "&#65;" is read in base 10 from behind the "#", "&#x41;" in base 16 from behind the
            // "x"; both give "A".
            const bool hex = name.size() > 1 && (name[1] == L'x' || name[1] == L'X');
            value = static_cast<wchar_t>(wcstoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
        } else {
            for (const auto& entity : kEntities)
                if (name == entity.name) value = entity.value;
        }
        if (!value) {
            out += text[i];
            continue;
        }
        out += value;
        // Stops on the ";", which the loop's own increment then steps over.
        i = end;
    }
    return out;
}

// One start or end tag at `at` (which holds "<"); false for anything else.
struct Tag {
    std::wstring name;
    bool closing = false;
    bool selfClosing = false;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    size_t end = 0;  // just behind ">"
};

// A false return can leave the tag partly filled, so callers pass a fresh Tag for each try. A tag
// that the text cuts off before its ">" is refused too.
bool ReadTag(const std::wstring& html, size_t at, Tag& tag) {
    size_t i = at + 1;
    if (i < html.size() && html[i] == L'/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && IsNameChar(html[i])) ++i;
    if (i == nameStart || !iswalpha(html[nameStart])) return false;
    tag.name = Lower(html.substr(nameStart, i - nameStart));
    for (;;) {
        while (i < html.size() && iswspace(html[i])) ++i;
        if (i >= html.size()) return false;
        if (html[i] == L'>') break;
        if (html[i] == L'/') {
            // Reached only for a slash outside a value. In "<a href=x/>" the slash belongs to the
            // unquoted value "x/", and the tag does not count as self-closing.
            tag.selfClosing = true;
            ++i;
            continue;
        }
        const size_t keyStart = i;
        while (i < html.size() && IsNameChar(html[i])) ++i;
        if (i == keyStart) {
            // A stray character such as "=" cannot begin a name; without this step the loop would
            // stay on it for good.
            ++i;
            continue;
        }
        std::wstring key = Lower(html.substr(keyStart, i - keyStart)), value;
        while (i < html.size() && iswspace(html[i])) ++i;
        if (i < html.size() && html[i] == L'=') {
            ++i;
            while (i < html.size() && iswspace(html[i])) ++i;
            if (i < html.size() && (html[i] == L'"' || html[i] == L'\'')) {
                const wchar_t quote = html[i];
                // Only the same quote mark closes the value, so a ">" or the other kind of quote
                // inside it does not end the tag.
                const size_t close = html.find(quote, i + 1);
                if (close == std::wstring::npos) return false;
                value = html.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t valueStart = i;
                while (i < html.size() && !iswspace(html[i]) && html[i] != L'>') ++i;
                value = html.substr(valueStart, i - valueStart);
            }
        }
        tag.attributes.emplace_back(key, DecodeEntities(value));
    }
    tag.end = i + 1;
    return true;
}

// Where the content of an element ends (the "<" of its end tag) and where
// the element itself ends; nested elements of the same tag are counted.
void FindEnd(const std::wstring& html, const std::wstring& tag, size_t from, size_t& contentEnd, size_t& elementEnd) {
    // The start tag before "from" counts as 1. In "<div>a<div>b</div>c</div>" the inner start tag
    // makes it 2, the first end tag 1 and the last one 0, giving contentEnd 19 and elementEnd 25.
    int depth = 1;
    size_t i = from;
    while ((i = html.find(L'<', i)) != std::wstring::npos) {
        Tag next;
        if (!ReadTag(html, i, next)) {
            ++i;
            continue;
        }
        if (next.name == tag) {
            if (next.closing && --depth == 0) {
                contentEnd = i;
                elementEnd = next.end;
                return;
            }
            if (!next.closing && !next.selfClosing) ++depth;
        }
        i = next.end;
    }
    // An element that is never closed takes the rest of the text.
    contentEnd = elementEnd = html.size();
}

// The text of markup: tags removed, scripts and styles dropped, entities read.
std::wstring TextOf(const std::wstring& html) {
    std::wstring text;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != L'<') {
            text += html[i++];
            continue;
        }
        Tag tag;
        if (!ReadTag(html, i, tag)) {
            text += html[i++];
            continue;
        }
        i = tag.end;
        if (!tag.closing && (tag.name == L"script" || tag.name == L"style")) {
            size_t contentEnd, elementEnd;
            FindEnd(html, tag.name, i, contentEnd, elementEnd);
            i = elementEnd;
        }
    }
    // Runs of blanks read as one, as a document object renders them.
    std::wstring collapsed;
    // Entities are decoded only after the tags are gone, so "&lt;b&gt;" ends up as the visible
    // text "<b>" and is not removed as a tag.
    for (wchar_t c : DecodeEntities(text)) {
        const bool blank = iswspace(c) || c == 0xA0;
        // Drops a blank at the start or behind another blank. With the cut after the loop, "  a
        // &nbsp; b " becomes "a b".
        if (blank && (collapsed.empty() || collapsed.back() == L' ')) continue;
        collapsed += blank ? L' ' : c;
    }
    if (!collapsed.empty() && collapsed.back() == L' ') collapsed.pop_back();
    return collapsed;
}

// Comments and the content of scripts and styles hold no elements.
size_t SkipInert(const std::wstring& html, size_t at) {
    if (html.compare(at, 4, L"<!--") == 0) {
        const size_t end = html.find(L"-->", at + 4);
        // A comment without its end mark hides everything behind it.
        return end == std::wstring::npos ? html.size() : end + 3;
    }
    // An unchanged position tells the caller that nothing was skipped.
    return at;
}

}  // namespace

std::wstring HtmlElement::Attribute(const std::wstring& name) const {
    // ReadTag stores the keys in lower case, so the name must be given in lower case. Of duplicate
    // attributes the first one counts.
    for (const auto& attribute : attributes)
        if (attribute.first == name) return attribute.second;
    return std::wstring();
}

bool MarkupDocument::Write(const std::wstring& html) {
    html_ = html;
    return true;
}

std::vector<HtmlElement> MarkupDocument::ElementsByTag(const std::wstring& wanted) {
    std::vector<HtmlElement> found;
    const std::wstring tagName = Lower(wanted);
    size_t i = 0;
    while ((i = html_.find(L'<', i)) != std::wstring::npos) {
        const size_t skipped = SkipInert(html_, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        Tag tag;
        if (!ReadTag(html_, i, tag)) {
            ++i;
            continue;
        }
        size_t next = tag.end;
        // Without this jump, a string inside a script that holds "<div>" would be reported as an
        // element of the page.
        if (!tag.closing && (tag.name == L"script" || tag.name == L"style") && tag.name != tagName) {
            size_t contentEnd, elementEnd;
            FindEnd(html_, tag.name, tag.end, contentEnd, elementEnd);
            next = elementEnd;
        }
        if (!tag.closing && tag.name == tagName) {
            HtmlElement element;
            element.attributes = tag.attributes;
            element.className = element.Attribute(L"class");
            if (!tag.selfClosing && !IsVoid(tag.name)) {
                size_t contentEnd, elementEnd;
                FindEnd(html_, tag.name, tag.end, contentEnd, elementEnd);
                element.innerHtml = html_.substr(tag.end, contentEnd - tag.end);
                element.innerText = TextOf(element.innerHtml);
            }
            found.push_back(element);
        }
        // For a match this is just behind the start tag, not behind the whole element, so nested
        // elements of the same tag are found as well, the outer one first.
        i = next;
    }
    return found;
}

int ParseSharePage(HtmlDocument& document, const wchar_t* page, std::wstring& link, std::wstring& fileName) {
    if (!page || !page[0] || !document.Write(page)) return 0;
    for (const HtmlElement& span : document.ElementsByTag(L"span")) {
        // The class attribute is compared as a whole: "header-name big" does not match.
        if (span.className.empty() || span.className != L"header-name") continue;
        if (!span.innerText.empty()) fileName = span.innerText;
        break;
    }
    bool written = false;
    for (const HtmlElement& div : document.ElementsByTag(L"div")) {
        if (div.className != L"view-file-buttons") continue;
        // Replaces the document's content in the middle of the loop. That is harmless to the loop,
        // because it walks a list returned by value.
        if (document.Write(div.innerHtml)) {
            written = true;
            break;
        }
    }
    if (!written) return 0;
    for (const HtmlElement& anchor : document.ElementsByTag(L"a")) {
        if (anchor.className != L"dbtn cancel singledbtn") continue;
        const std::wstring href = anchor.Attribute(L"href");
        if (!href.empty()) link = href;
        return 1;
    }
    return 0;
}

int ParseSharePage(const wchar_t* page, std::wstring& link, std::wstring& fileName) {
    MarkupDocument document;
    return ParseSharePage(document, page, link, fileName);
}

}  // namespace qel_net
