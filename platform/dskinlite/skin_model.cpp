/*
 * Turns a skin's XML text into a SkinModel and resolves the boxes and colours it describes.
 * ParseSkin reads the fonts and default text style from the root, then goes through its children
 * once: ParseFace takes the faces, and ParseElement takes the rest and passes nested tags to
 * ParseItems. Because of the single pass, a face has to stand before the elements that use it.
 * Errors travel up as false with a reason in the error string.
 */
#include "skin_model.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

namespace dskin {
namespace {

std::wstring Wide(const char* utf8) {
    if (!utf8 || !*utf8) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    // With a length of -1 the count n includes the terminating null, so "ab" gives n = 3 and a
    // string of 2.
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], n);
    return out;
}

std::string Attr(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v ? v : "";
}

int IntAttr(const TiXmlElement* e, const char* name, int fallback) {
    const char* v = e->Attribute(name);
    return v ? atoi(v) : fallback;
}

// The fallback is for a missing attribute only; one that is present but malformed gives 0, no
// colour.
Argb ColorAttr(const TiXmlElement* e, const char* name, Argb fallback) {
    const char* v = e->Attribute(name);
    return v ? ParseColor(v) : fallback;
}

// Missing parts stay 0: "10, 20,-10" gives x 10, y 20, w -10 and h 0.
Box ParseBox(const std::string& text) {
    Box b;
    int* parts[] = {&b.x, &b.y, &b.w, &b.h};
    const char* p = text.c_str();
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        *parts[i] = static_cast<int>(strtol(p, &end, 10));
        p = end;
        while (*p == ',' || *p == ' ') ++p;
    }
    return b;
}

// Both axes share one scale, 0 near, 1 centre, 2 far, which DrawTextIn uses as an index. An
// unknown or empty word keeps the inherited value.
int ParseAlign(const std::string& v, int fallback) {
    if (v == "left" || v == "top") return 0;
    if (v == "center") return 1;
    if (v == "right" || v == "bottom") return 2;
    return fallback;
}

// Starts from the base style and replaces only what the tag states; this is how the root's text
// settings reach elements and items.
TextStyle ParseText(const TiXmlElement* e, const TextStyle& base) {
    TextStyle t = base;
    if (const char* v = e->Attribute("size")) t.size = static_cast<float>(atof(v));
    if (e->Attribute("bold")) t.bold = IntAttr(e, "bold", 0) != 0;
    t.color = ColorAttr(e, "color", t.color);
    t.align = ParseAlign(Attr(e, "align"), t.align);
    t.valign = ParseAlign(Attr(e, "valign"), t.valign);
    return t;
}

// Appends depth first, so a group stands before its contents and each parent index is smaller than
// the item's own. The style passed down is the caller's; a group's own text attributes do not
// reach its children.
bool ParseItems(const TiXmlElement* parent, int parentIndex, const TextStyle& text, std::vector<DrawItem>& items,
                std::string& error) {
    for (const TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string tag = e->ValueStr();
        DrawItem item;
        if (tag == "group") item.kind = ItemKind::Group;
        else if (tag == "fill") item.kind = ItemKind::Fill;
        else if (tag == "image") item.kind = ItemKind::Image;
        else if (tag == "text") item.kind = ItemKind::Text;
        else if (tag == "progress") item.kind = ItemKind::Progress;
        else {
            error = "unknown draw item <" + tag + ">";
            return false;
        }
        item.parent = parentIndex;
        item.number = IntAttr(e, "id", 0);
        item.name = Wide(e->Attribute("name"));
        item.box = ParseBox(Attr(e, "rect"));
        item.visible = IntAttr(e, "visible", 1) != 0;
        item.value = Wide(e->Attribute("value"));
        item.fill = ColorAttr(e, "fill", 0);
        // Without a "to" colour both ends are equal, which FillBox paints as a solid fill.
        item.fill2 = ColorAttr(e, "to", item.fill);
        item.border = ColorAttr(e, "border", 0);
        item.radius = IntAttr(e, "radius", 0);
        item.frames = IntAttr(e, "frames", 1);
        item.clickable = IntAttr(e, "click", 1) != 0;
        item.text = ParseText(e, text);
        item.track = ColorAttr(e, "track", 0xFFE3E9F0);
        item.bar = ColorAttr(e, "bar", 0xFF2D8CF0);
        // The group must be in the vector before its children are parsed, since its index becomes
        // their parent. An index also survives the vector's growth, which a pointer would not.
        items.push_back(item);
        if (item.kind == ItemKind::Group &&
            !ParseItems(e, static_cast<int>(items.size()) - 1, text, items, error))
            return false;
    }
    return true;
}

// The normal state reads "fill", "border" and "text"; the others put their name in front, as in
// "hover", "hoverborder" and "hovertext".
Face ParseFace(const TiXmlElement* e) {
    Face f;
    f.radius = IntAttr(e, "radius", 4);
    static const char* const states[Face::Count] = {"", "hover", "pressed", "disabled", "checked"};
    for (int s = 0; s < Face::Count; ++s) {
        const std::string prefix = states[s];
        // A checked colour falls back to the pressed one, the others to normal. The loop follows
        // the enum, so the base is filled before it is read.
        const int base = s == Face::Checked ? Face::Pressed : Face::Normal;
        f.fill[s] = ColorAttr(e, (prefix.empty() ? "fill" : prefix.c_str()), s ? f.fill[base] : 0);
        f.border[s] = ColorAttr(e, (prefix + "border").c_str(), s ? f.border[base] : 0);
        f.text[s] = ColorAttr(e, (prefix + "text").c_str(), s ? f.text[base] : 0xFF333333);
    }
    // Disabled gets its own text and fill defaults instead of the normal ones inherited above; its
    // border still inherits.
    if (!e->Attribute("disabledtext")) f.text[Face::Disabled] = 0xFFFFFFFF;
    if (!e->Attribute("disabled")) f.fill[Face::Disabled] = 0xFFC5CFDA;
    return f;
}

bool ParseElement(const TiXmlElement* e, const SkinModel& model, Element& el, std::string& error) {
    el.tag = Wide(e->Value());
    el.name = Wide(e->Attribute("name"));
    if (el.name.empty()) {
        error = "an element without a name";
        return false;
    }
    el.width = IntAttr(e, "width", 0);
    el.height = IntAttr(e, "height", 0);
    el.radius = IntAttr(e, "radius", 0);
    if (e->Attribute("drag")) {
        el.hasDrag = true;
        el.drag = ParseBox(Attr(e, "drag"));
    }
    el.bg = ColorAttr(e, "bg", 0);
    el.border = ColorAttr(e, "border", 0);
    el.image = Wide(e->Attribute("image"));
    // Check boxes and radio buttons default to a strip of all 5 states, other elements with an
    // image to 4, without checked.
    el.frames = IntAttr(e, "frames", el.tag == L"check" || el.tag == L"radio" ? 5 : (el.image.empty() ? 1 : 4));
    el.face = Wide(e->Attribute("face"));
    // SkinnedButton looks the face up with at(), which throws on an unknown name, so such a skin
    // is refused here.
    if (!el.face.empty() && !model.faces.count(el.face)) {
        error = "unknown face in element " + Attr(e, "name");
        return false;
    }
    // Kept apart from the text itself, so that text="" can blank a button whose window has a
    // caption.
    el.hasText = e->Attribute("text") != nullptr;
    el.text = Wide(e->Attribute("text"));
    TextStyle base = model.text;
    if (el.tag == L"button" || el.tag == L"check" || el.tag == L"radio") base.align = 1;  // captions centred
    el.textStyle = ParseText(e, base);
    el.icon = Wide(e->Attribute("icon"));
    el.iconSize = IntAttr(e, "iconsize", 0);
    el.vertical = IntAttr(e, "vertical", 0) != 0;
    el.rowHeight = IntAttr(e, "rowheight", 40);
    el.hover = ColorAttr(e, "hover", 0);
    el.line = ColorAttr(e, "line", 0);
    el.track = ColorAttr(e, "track", 0xFFE3E9F0);
    el.bar = ColorAttr(e, "bar", 0xFF2D8CF0);
    el.focus = ColorAttr(e, "focus", 0);
    el.interval = IntAttr(e, "interval", 100);
    return ParseItems(e, -1, model.text, el.items, error);
}

}  // namespace

// In a box of 200 x 100, "-50,10,0,-10" gives left 150, top 10, right 200 and bottom 90. A small
// box can yield an inverted rectangle, which FillBox skips.
RECT Box::Resolve(int boxWidth, int boxHeight) const {
    RECT r;
    r.left = x < 0 ? boxWidth + x : x;
    r.top = y < 0 ? boxHeight + y : y;
    r.right = w > 0 ? r.left + w : boxWidth + w;
    r.bottom = h > 0 ? r.top + h : boxHeight + h;
    return r;
}

Argb ParseColor(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return 0;
    const unsigned long v = strtoul(text.c_str() + 1, nullptr, 16);
    // Six digits are made opaque, so "#2D8CF0" becomes 0xFF2D8CF0; eight carry their own alpha.
    // Other lengths mean no colour.
    if (text.size() == 7) return 0xFF000000u | static_cast<Argb>(v);
    if (text.size() == 9) return static_cast<Argb>(v);  // #AARRGGBB
    return 0;
}

const Element* SkinModel::Find(const std::wstring& name) const {
    auto it = elements.find(name);
    return it == elements.end() ? nullptr : &it->second;
}

// The first match in template order wins.
int FindItem(const std::vector<DrawItem>& items, int number) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].number == number) return static_cast<int>(i);
    return -1;
}

int FindItem(const std::vector<DrawItem>& items, const std::wstring& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return static_cast<int>(i);
    return -1;
}

bool ParseSkin(const std::string& xml, SkinModel& model, std::string& error) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        error = doc.ErrorDesc();
        return false;
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root || root->ValueStr() != "skin") {
        error = "the root element is not <skin>";
        return false;
    }
    // Cleared only once the root is accepted: a syntax error leaves the caller's model as it was,
    // a later error leaves it partly filled.
    model = SkinModel();
    const std::wstring faces = Wide(root->Attribute("font"));
    for (size_t start = 0; start <= faces.size();) {
        size_t bar = faces.find(L'|', start);
        if (bar == std::wstring::npos) bar = faces.size();
        // Skips empty names, so "A||B" gives A and B.
        if (bar > start) model.fontFaces.push_back(faces.substr(start, bar - start));
        start = bar + 1;
    }
    // Has to come before the children, which copy this style as their base.
    model.text = ParseText(root, model.text);
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (e->ValueStr() == "face") {
            model.faces[Wide(e->Attribute("name"))] = ParseFace(e);
            continue;
        }
        Element el;
        if (!ParseElement(e, model, el, error)) return false;
        // A repeated element is an error, while a repeated face simply replaces the earlier one.
        if (model.elements.count(el.name)) {
            error = "element " + Attr(e, "name") + " twice";
            return false;
        }
        model.elements[el.name] = el;
    }
    return true;
}

}  // namespace dskin
