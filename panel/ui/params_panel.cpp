// The parameters view: one tab per group of the effect's definitions (the instrument's "Main"
// group aside), and the selected group's controls as a scrolling list of parameter rows. The
// ids on screen are handed to the store, which keeps their values fresh.
#include <algorithm>

#include "json_read.h"
#include "palette.h"
#include "panel.h"

namespace kelva {

namespace {

constexpr const char* kDefaultSection = "Optical Geometry";
constexpr float kTabsHeight = 36;
constexpr float kNotch = 40;
constexpr float kBand = 30;  // rows this close to the visible list are still laid out
constexpr Color kThumb{1, 1, 1, 0.18f};
constexpr Font kNoteFont{10, 0, false, 0};

float rowHeight(const ParamDef& def) {
    if (def.control == "ComboControl") return 20;
    if (def.control == "OffsetControl") return 15;
    if (def.control == "CheckboxControl") return 16;
    return 18;
}

std::vector<std::string> sectionsOf(const std::vector<ParamDef>& defs) {
    std::vector<std::string> sections;
    for (const ParamDef& def : defs)
        if (def.group != "Main" && std::find(sections.begin(), sections.end(), def.group) == sections.end())
            sections.push_back(def.group);
    return sections;
}

std::string tabLabel(const std::string& group) {
    if (group == "Glass Motion") return "Path";
    if (group == "Shake & Drift") return "Shake";
    const std::size_t blank = group.find(' ');
    return blank == std::string::npos ? group : group.substr(blank + 1);
}

std::vector<std::string> idsOf(const std::vector<ParamDef>& defs, const std::string& group) {
    std::vector<std::string> ids;
    for (const ParamDef& def : defs)
        if (def.group == group) ids.push_back(def.id);
    return ids;
}

}  // namespace

void Panel::paramsPanel(Rect r) {
    const float listTop = r.y + kTabsHeight;
    const float listHeight = r.y + r.h - listTop;
    const Rect list{r.x, listTop, r.w, listHeight};

    painter->fillRect(r, kBackground);
    painter->fillRect({r.x, r.y, r.w, 1}, kSeparator);
    HitRegion background;
    background.rect = r;
    background.id = "paramsbg";
    background.blocks = true;  // presses on empty parts of the view go nowhere
    hits.push_back(std::move(background));

    const std::vector<std::string> sections = sectionsOf(store.defs);
    const std::string saved = store.settings["paramSection"].str(kDefaultSection);
    auto found = std::find(sections.begin(), sections.end(), saved);
    // A saved section that no longer exists opens the first one; the setting stays as it was.
    const int selected = found != sections.end() ? static_cast<int>(found - sections.begin()) : 0;
    const std::string section = sections.empty() ? std::string() : sections[selected];

    const std::vector<std::string> ids = idsOf(store.defs, section);
    if (ids != store.sectionIds) {
        store.sectionIds = ids;
        store.refreshValues(&store.sectionIds);
    }

    std::vector<std::string> labels;
    for (const std::string& group : sections) labels.push_back(tabLabel(group));
    segments("ptab", labels, selected, 16, r.y + 10, true, 11,
             [this, sections](int i) {
                 setSetting("paramSection", Json(sections[i]));
                 store.sectionIds = idsOf(store.defs, sections[i]);
                 store.refreshValues(&store.sectionIds);
                 paramScroll = 0;
                 platform->repaint();
             },
             Align::Left);

    const bool showAll = readFlag(store.settings["showAllParams"], false);
    std::vector<const ParamDef*> rows;
    int hidden = 0;
    for (const ParamDef& def : store.defs) {
        if (def.group != section || def.id == "randomCount" || def.control == "ButtonControl") continue;
        if (!showAll && store.disabled.count(def.id)) {
            ++hidden;
            continue;
        }
        rows.push_back(&def);
    }
    const bool lastSection = !sections.empty() && selected + 1 == static_cast<int>(sections.size());

    float content = 12;
    for (const ParamDef* def : rows) content += rowHeight(*def) + 7;
    if (hidden > 0) content += 21;
    if (lastSection) content += 29;
    const float maxScroll = std::max(content - listHeight, 0.f);
    paramScroll = paramScroll > 0 ? std::min(paramScroll, maxScroll) : 0;  // NaN too becomes 0

    HitRegion scroller;
    scroller.rect = list;
    scroller.id = "paramscroll";
    scroller.blocks = true;
    scroller.onWheel = [this, maxScroll](float notches, Mods) {
        paramScroll = std::clamp(paramScroll - kNotch * notches, 0.f, maxScroll);
        platform->repaint();
    };
    hits.push_back(std::move(scroller));
    const std::size_t firstListRegion = hits.size();

    painter->pushClip(list);
    float y = listTop - paramScroll;
    for (const ParamDef* def : rows) {
        const float d = rowHeight(*def);
        if (y + d > listTop - kBand && y < listTop + listHeight + kBand) paramRow(*def, y, d);
        y += d + 7;
    }
    if (hidden > 0) {
        const std::string note = std::to_string(hidden) + (hidden == 1 ? " control" : " controls") +
                                 " not used by this filter \xC2\xB7 Settings to show";
        painter->drawText(note, 16, y + 7, kNoteFont, kMuted, Align::Left, 0);
        y += 21;
    }
    if (lastSection) {
        y += 11;
        const float randomWidth = button("p:random", "Randomize", 16, y, false, true,
                                         [this] { store.press("randomize"); }, Align::Left);
        button("p:reset", "Reset Controls", 16 + randomWidth + 8, y, false, true, [this] { store.press("reset"); },
               Align::Left);
    }
    painter->popClip();

    // What the list registered takes the pointer only where the list shows it: a row or button
    // scrolled partly out is cut to the list, one scrolled wholly out takes nothing, wherever it lies.
    for (std::size_t i = firstListRegion; i < hits.size(); ++i) {
        Rect& rect = hits[i].rect;
        const float top = std::max(listTop, rect.y);
        const float bottom = std::min(listTop + listHeight, rect.y + rect.h);
        rect.y = top;
        rect.h = top < bottom ? bottom - top : 0;
    }

    if (maxScroll > 0) {
        const float thumb = listHeight * listHeight / content;
        painter->fillRoundRect({367, listTop + 2 + (paramScroll / maxScroll) * (listHeight - thumb), 3, thumb - 4},
                               1.5f, kThumb);
    }
}

}  // namespace kelva
