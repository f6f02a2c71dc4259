// The filter library overlay: title row with the mode choice, favourites-only and close; the
// search row with the preview-set selector; and the scrolling list of filter cards grouped by
// category. Cards show a glass thumbnail (library_thumbs.cpp) or a still of a preview set.
#include <algorithm>
#include <cmath>
#include <set>

#include "library_layout.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

// Paints the filter library and registers its clickable areas from back to front: background,
// controls, list, then each card with its star. Every call rebuilds the layout from the catalogue,
// search text, favourites and mode, then clamps libraryScroll to the new height. Mode and preview
// set are kept in the settings, while search, favourites-only and scroll live in the panel.
// Choosing a card goes through singleEdit, so an open drag is closed first.
constexpr Color kHairline{1, 1, 1, 0.075f};
constexpr Color kPicturePlaceholder{0.08f, 0.08f, 0.08f, 1};
constexpr Color kSourceBox{1, 1, 1, 0.07f};
constexpr Color kSourceChevron{0.93f, 0.915f, 0.885f, 0.8f};
constexpr Color kUnmarkedStar{1, 1, 1, 0.25f};
constexpr Color kScrollThumb{1, 1, 1, 0.18f};
// Distance the list moves for one wheel notch.
constexpr float kWheelStep = 48;

std::string settingText(const Json& settings, const char* key) {
    const Json& value = settings[key];
    // A value of another kind reads as empty text, which matches neither the "effect" mode nor a
    // named set.
    return value.kind == Json::String ? value.text : std::string();
}

// The chosen preview set: librarySource when it names a listed set, else the first; -1 when
// there are none. A vanished set leaves the setting alone until the editor picks another.
int chosenSet(const std::vector<std::string>& sets, const std::string& source) {
    if (sets.empty()) return -1;
    const auto found = std::find(sets.begin(), sets.end(), source);
    // An unknown name falls back to index 0, so a non-empty list gives a valid index.
    return found == sets.end() ? 0 : static_cast<int>(found - sets.begin());
}

std::string stillName(const std::string& set, int filter) {
    // Numbers below 10 get a leading zero: filter 7 of a set named "city" is previews/city/07.jpg.
    return "previews/" + set + "/" + (filter < 10 ? "0" : "") + std::to_string(filter) + ".jpg";
}

// Thumbnail pixels for the display: sharp on dense screens, never rendered below 160. A scale
// that is not a sane number (a broken display report) counts as 1.
int thumbnailPixels(float scale) {
    // Written as a negated test so that NaN fails it too. The upper bound also keeps the cast
    // below within int.
    if (!(scale > 0 && scale <= 8)) scale = 1;
    return std::max(160, static_cast<int>(std::ceil(kCardWidth * scale)));
}

}  // namespace

void Panel::library(Rect r) {
    const float X = r.x, Y = r.y, W = r.w, H = r.h;
    painter->fillRect(r, kBackground);
    painter->fillRect({X, Y, W, 1}, kHairline);
    HitRegion background;
    background.rect = r;
    background.id = "libbg";
    background.blocks = true;
    // Takes the wheel too, so the knobs hidden under the header never turn.
    background.onWheel = [](float, Mods) {};
    hits.push_back(std::move(background));

    const std::vector<std::string> sets = platform->previewFolders();
    // A stored "effect" mode counts only while there are preview sets; without them the cards show
    // glass, and the setting is left as it is.
    const bool effect = settingText(store.settings, "libraryMode") == "effect" && !sets.empty();
    // It is -1 only when sets is empty, and effect is false then, so the places that index sets
    // with it are not reached.
    const int setIndex = chosenSet(sets, settingText(store.settings, "librarySource"));
    const int current = saturatedInt(store.value("filter"));

    // Title row.
    const Font titleFont{15, 2, false, 0};
    painter->drawText("Library", 16, Y + 25, titleFont, kText, Align::Left, 0);
    const float titleWidth = painter->measureText("Library", titleFont);
    const std::vector<std::string> modes =
        sets.empty() ? std::vector<std::string>{"Glass"} : std::vector<std::string>{"Glass", "Effect"};
    segments("libmode", modes, effect ? 1 : 0, 16 + titleWidth + 10, Y + 16, true, 11.5f,
             [this](int i) {
                 // The two modes have different card heights, so an old scroll offset would point
                 // at other cards; the list returns to the top.
                 setSetting("libraryMode", Json(i == 1 ? "effect" : "glass"));
                 libraryScroll = 0;
             },
             Align::Left);
    iconButton("favonly", libraryFavOnly ? Icon::StarFilled : Icon::Star, {307, Y + 25}, "Favourites only",
               libraryFavOnly, true, 11, [this] {
                   libraryFavOnly = !libraryFavOnly;
                   libraryScroll = 0;
               });
    iconButton("libclose", Icon::Close, {343, Y + 25}, "Close", false, true, 11, [this] { libraryOpen = false; });

    // Search row, with the preview-set selector when there is a choice to make.
    const bool selector = effect && sets.size() >= 2;
    const float c = selector ? Y + 56 : Y + 52.5f;
    icon(Icon::Search, {21, c}, 10, kMuted);
    // Narrowed from 322 to 192 to leave room for the selector, whose right edge is fixed at 343.
    textField("search", {34, c - 9, selector ? 192.f : 322.f, 18}, librarySearch, {11.5f, 0, false, 0}, kText,
              Align::Left, true, nullptr,
              [this](const std::string& text) {
                  librarySearch = text;
                  libraryScroll = 0;
              },
              "", "Search filters");
    if (selector) {
        const std::string& name = sets[static_cast<std::size_t>(setIndex)];
        const Font font{11, 0, false, 0};
        // A name 60 wide gives a box of 106 that starts at 237, with up to 76 for the text and the
        // rest for the margin and the arrows.
        const float bw = painter->measureText(name, font) + 46;
        const Rect box{343 - bw, c - 11, bw, 22};
        painter->fillRoundRect(box, 5, kSourceBox);
        // Only this copy has its underscores replaced; the dropdown and the stored setting keep
        // the real name, which is part of the picture path.
        std::string label = name;
        std::replace(label.begin(), label.end(), '_', ' ');
        painter->drawText(label, box.x + 10, c, font, kText, Align::Left, bw - 30);
        icon(Icon::UpDown, {331, c}, 11, kSourceChevron);
        HitRegion source;
        source.rect = box;
        source.id = "libsource";
        // The set list is captured by value, because the local one is gone by the time the press
        // or the choice arrives.
        source.onPress = [this, box, sets, setIndex](Pt, Mods, int) {
            openDropdown(box, sets, setIndex, [this, sets](int i) {
                if (i >= 0 && i < static_cast<int>(sets.size())) setSetting("librarySource", Json(sets[i]));
            });
        };
        hits.push_back(std::move(source));
    }
    const float s = selector ? c + 17.5f : c + 13.5f;
    painter->fillRect({0, s, kCanvasWidth, 1}, kHairline);

    // The list.
    const float pictureHeight = effect ? kEffectPictureHeight : kGlassPictureHeight;
    const float cardHeight = pictureHeight + kCardTextHeight;
    const std::set<int> favourites = store.favorites();
    const LibraryLayout layout = layOutLibrary(keptFilters(store.catalogue, librarySearch, libraryFavOnly, favourites),
                                               Store::filterCategories(), cardHeight);
    const float T = s + 1, V = Y + H - T;
    // Zero when all the cards fit, which pins the list to the top and leaves out the scroll thumb.
    const float maxScroll = std::max(layout.contentHeight - V, 0.f);
    if (!(libraryScroll >= 0)) libraryScroll = 0;  // also NaN
    // Repeated each frame because a search, a mode change or a removed favourite can shorten the
    // list under the current offset.
    libraryScroll = std::min(libraryScroll, maxScroll);
    HitRegion list;
    list.rect = {X, T, W, V};
    list.id = "libscroll";
    list.blocks = true;
    list.onWheel = [this, maxScroll](float notches, Mods) {
        // Positive notches move towards the top. The limit is that of the frame that registered
        // the region.
        libraryScroll = std::min(std::max(libraryScroll - kWheelStep * notches, 0.f), maxScroll);
        platform->repaint();
    };
    hits.push_back(std::move(list));
    painter->pushClip({X, T, W, V});
    // Turns a layout position into a canvas one: with no scroll, position 0 falls on T.
    const float o = T - libraryScroll;

    for (const LibrarySection& section : layout.sections) {
        const float wy = section.headerY + o;
        // The margin of 20 keeps a heading drawn while it is partly in view; the clip cuts off the
        // rest.
        if (wy > T - 20 && wy < T + V + 20) caption(section.category, 16, wy, kMuted, Align::Left);
    }

    const bool enabled = store.editable() && !store.filterLocked;
    const int thumbSize = thumbnailPixels(platform->dpiScale());
    for (const LibraryCard& card : layout.cards) {
        const FilterEntry& e = *card.entry;
        const float x = card.x, top = card.y + o;
        // Cards wholly outside the view are skipped before their picture is asked for, so
        // thumbnails are requested only for cards in view.
        if (top + cardHeight < T || top > T + V) continue;
        const Rect picture{x, top, kCardWidth, pictureHeight};
        painter->fillRect(picture, kPicturePlaceholder);
        const Image* image = effect ? platform->image(stillName(sets[static_cast<std::size_t>(setIndex)], e.index))
                                    : glassThumb(e.index, thumbSize);
        // Without a picture the placeholder fill stays visible, and the card can still be chosen.
        if (image) {
            painter->pushClip(picture);
            painter->drawImage(image, picture, 1, true);
            painter->popClip();
        }
        const bool isCurrent = e.index == current;
        if (isCurrent)
            painter->strokeRoundRect({x + 0.75f, top + 0.75f, 163.5f, pictureHeight - 1.5f}, 3, kAccent, 1.5f);
        else
            painter->strokeRoundRect({x + 0.5f, top + 0.5f, 164, pictureHeight - 1}, 3, kHairline, 1);
        const bool favourite = favourites.count(e.index) > 0;
        icon(favourite ? Icon::StarFilled : Icon::Star, {x + 155, top + 10}, 9, favourite ? kAccent : kUnmarkedStar);
        painter->drawText(e.family, x, top + pictureHeight + 12, {11, isCurrent ? 2 : 1, false, 0},
                          isCurrent ? kAccent : kText, Align::Left, kCardWidth);
        painter->drawText(e.hasVariant ? e.variant : " ", x, top + pictureHeight + 26, {9.5f, 0, false, 0}, kMuted,
                          Align::Left, kCardWidth);

        const int index = e.index;
        const float visibleTop = std::max(T, top);
        HitRegion cardRegion;
        // The clip limits only the drawing, so the clickable part is cut by hand. With T at 100, a
        // card from 80 to 210 takes presses from 100 to 210.
        cardRegion.rect = {x, visibleTop, kCardWidth, std::max(0.f, std::min(T + V, top + cardHeight) - visibleTop)};
        cardRegion.id = "card:" + std::to_string(index);
        if (enabled) {
            // Chosen when the press that began here ends, wherever the pointer is by then.
            cardRegion.onPress = [](Pt, Mods, int) {};
            cardRegion.onRelease = [this, index](Pt, Mods) {
                // The index is captured as a plain number, so the callback does not depend on this
                // frame's layout.
                singleEdit([this, index] { store.selectFilter(index); });
            };
        } else {
            cardRegion.blocks = true;
        }
        hits.push_back(std::move(cardRegion));
        // A star that has begun to slide under the header gets no region, so it cannot take
        // presses meant for the controls there.
        if (top + 1 >= T) {
            HitRegion star;
            star.rect = {x + 146, top + 1, 18, 18};
            star.id = "fav:" + std::to_string(index);
            // Set whether or not the cards are enabled, so favourites can be marked while the
            // filter is locked.
            star.onPress = [this, index](Pt, Mods, int) { store.toggleFavorite(index); };
            hits.push_back(std::move(star));
        }
    }
    painter->popClip();

    if (maxScroll > 0) {
        // The thumb's share of the track equals the visible share of the list: 500 of 2000 gives
        // 125. The minimum of 24 keeps it visible in a long list.
        const float th = std::max(24.f, V * V / layout.contentHeight);
        // Uses the track left beside the thumb, so full scroll puts the thumb at the bottom. The
        // offset of 2 and the 4 taken off its height leave a gap at both ends.
        const float thumbTop = T + 2 + (V - th) * libraryScroll / maxScroll;
        painter->fillRoundRect({367, thumbTop, 3, th - 4}, 1.5f, kScrollThumb);
    }
}

}  // namespace kelva
