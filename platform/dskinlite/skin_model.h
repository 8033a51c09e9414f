// The skin package's description, read from its XML file: elements by name
// (dialogs, buttons, pictures, edits, lists, progress bars, animations) and
// the draw items of dialogs and of list rows. No window code here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dskin {

// 0xAARRGGBB; 0 is "none".
using Argb = uint32_t;

// x, y, width, height inside a box; a negative x or y counts from the right
// or bottom edge, a width or height of 0 or less stretches to that edge less
// its magnitude.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    RECT Resolve(int boxWidth, int boxHeight) const;
};

struct TextStyle {
    float size = 12;  // pixels
    bool bold = false;
    Argb color = 0xFF333333;
    int align = 0;   // 0 left, 1 centre, 2 right
    int valign = 1;  // 0 top, 1 centre, 2 bottom
};

enum class ItemKind { Group, Fill, Image, Text, Progress };

struct DrawItem {
    ItemKind kind = ItemKind::Group;
    int parent = -1;  // index of the enclosing group
    int number = 0;   // 0: not addressed by number
    std::wstring name;
    Box box;
    bool visible = true;
    std::wstring value;  // text, or image name or path
    Argb fill = 0, fill2 = 0, border = 0;
    int radius = 0;
    int frames = 1;       // image: normal and, with 2, a hover frame
    bool clickable = true;
    TextStyle text;
    Argb track = 0, bar = 0;  // progress
};

// Colours of a drawn button face by state.
struct Face {
    enum { Normal, Hover, Pressed, Disabled, Checked, Count };
    Argb fill[Count]{};
    Argb border[Count]{};
    Argb text[Count]{};
    int radius = 4;
};

struct Element {
    std::wstring tag;  // dialog, button, check, radio, picture, edit, list, progress, animation
    std::wstring name;
    int width = 0, height = 0;
    int radius = 0;
    bool hasDrag = false;
    Box drag;
    Argb bg = 0, border = 0;
    std::vector<DrawItem> items;  // a dialog's draw items, or a list row's template
    // Buttons and pictures: an image strip of `frames` states (normal, hover,
    // pressed, disabled, checked), or a drawn face.
    std::wstring image;
    int frames = 1;
    std::wstring face;
    bool hasText = false;
    std::wstring text;  // a list's: shown while it has no rows
    TextStyle textStyle;
    std::wstring icon;
    int iconSize = 0;
    bool vertical = false;  // icon above the text
    // Lists.
    int rowHeight = 40;
    Argb hover = 0, line = 0;
    // Progress bars.
    Argb track = 0, bar = 0;
    // Edits.
    Argb focus = 0;
    // Animations.
    int interval = 100;
};

struct SkinModel {
    std::vector<std::wstring> fontFaces;
    TextStyle text;
    std::map<std::wstring, Face> faces;
    std::map<std::wstring, Element> elements;

    const Element* Find(const std::wstring& name) const;
};

// Parses the package's XML (UTF-8); false with a reason on malformed input.
bool ParseSkin(const std::string& xml, SkinModel& model, std::string& error);
Argb ParseColor(const std::string& text);

// Index of the item with that number or name, or -1.
int FindItem(const std::vector<DrawItem>& items, int number);
int FindItem(const std::vector<DrawItem>& items, const std::wstring& name);

}  // namespace dskin
