// The reader of cloud-disk share pages: the file's name and its direct
// link, read from the page's markup without running anything in it.
#pragma once

#include <string>
#include <vector>

namespace qel_net {

// One element of a page: its class attribute, its text without markup,
// its markup inside, and its attributes as written.
struct HtmlElement {
    std::wstring className;
    std::wstring innerText;
    std::wstring innerHtml;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    // The attribute's value as written in the source; empty when absent.
    std::wstring Attribute(const std::wstring& name) const;
};

// The seam between the page reader and an HTML document: the elements of a
// tag in document order.
class HtmlDocument {
public:
    virtual ~HtmlDocument() = default;
    // Replaces the document's content; false when it cannot be loaded.
    virtual bool Write(const std::wstring& html) = 0;
    virtual std::vector<HtmlElement> ElementsByTag(const std::wstring& tag) = 0;
};

// A markup reader of our own: tags, attributes, entities of the usual
// kinds; scripts and styles are skipped, never run.
class MarkupDocument : public HtmlDocument {
public:
    bool Write(const std::wstring& html) override;
    std::vector<HtmlElement> ElementsByTag(const std::wstring& tag) override;

private:
    std::wstring html_;
};

// 1 when the link was read (the name is read on the way, when present);
// outputs keep what was found before a failure.
int ParseSharePage(const wchar_t* page, std::wstring& link, std::wstring& fileName);
int ParseSharePage(HtmlDocument& document, const wchar_t* page, std::wstring& link, std::wstring& fileName);

}  // namespace qel_net
