// The kit's process-wide state and its drawing primitives (GDI+).
#pragma once

#include "skin_model.h"

#include <windows.h>
#include <objidl.h>  // gdiplus.h needs it under WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dskin {

struct ItemState {
    bool visible = true;
    std::wstring value;
};

// The live values of an element's draw items (a dialog, or one list row).
struct ItemsState {
    std::vector<ItemState> items;
    int progress = 0;

    static ItemsState From(const std::vector<DrawItem>& templ);
    // Visible itself and inside visible groups.
    bool Shown(const std::vector<DrawItem>& templ, int index) const;
};

class SkinnedWindow;

struct Kit {
    // Guards everything below: the setters may be called from any thread.
    std::recursive_mutex lock;
    bool loaded = false;
    SkinModel model;
    std::wstring folder;
    ULONG_PTR gdiplusToken = 0;
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::wstring faceName;
    std::map<std::pair<int, bool>, std::unique_ptr<Gdiplus::Font>> fonts;
    struct CachedImage {
        FILETIME written{};
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
    };
    std::map<std::wstring, CachedImage> images;
    std::map<HWND, std::unique_ptr<SkinnedWindow>> windows;
};

Kit& TheKit();

// A skin image by name ("list_ico") or an image file by path; null when it
// cannot be read.
Gdiplus::Bitmap* SkinImage(const std::wstring& nameOrPath);
Gdiplus::Font* FontFor(const TextStyle& style);
// A GDI font of the skin's face for edit controls (owned by the kit).
HFONT EditFont(const TextStyle& style);

Gdiplus::Color ToColor(Argb argb);
void FillBox(Gdiplus::Graphics& g, const RECT& r, Argb fill, Argb fill2, Argb border, int radius);
// Frame `frame` of a horizontal strip of `frames` images, stretched into r.
void DrawImageFrame(Gdiplus::Graphics& g, Gdiplus::Bitmap* image, const RECT& r, int frame, int frames);
void DrawTextIn(Gdiplus::Graphics& g, const std::wstring& text, const RECT& r, const TextStyle& style,
                Argb color = 0);
void DrawProgressBar(Gdiplus::Graphics& g, const RECT& r, int pos, Argb track, Argb bar);
// Draws the items of an element into a box of width x height at origin;
// hoverItem (or -1) draws its second frame.
void DrawItems(Gdiplus::Graphics& g, const std::vector<DrawItem>& templ, const ItemsState& state, int left,
               int top, int width, int height, int hoverItem);

}  // namespace dskin
