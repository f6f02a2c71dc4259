// Panel settings, favourite filters and the toast line.
#include "json_read.h"
#include "platform/platform.h"
#include "store.h"

namespace kelva {

void Store::say(const std::string& text, double seconds) {
    toastText = text;
    const int seq = ++toastSeq;
    platform->repaint();
    if (text.empty()) return;
    // Only the latest toast's timer may clear it; older timers find a newer sequence number.
    platform->after(seconds, [this, seq] {
        if (toastSeq != seq) return;
        toastText.clear();
        platform->repaint();
    });
}

std::set<int> Store::favorites() const {
    std::set<int> filters;
    const Json& list = settings["favorites"];
    if (list.kind != Json::Array) return filters;
    for (const Json& item : list.items) filters.insert(readInt(item, 0));
    return filters;
}

void Store::toggleFavorite(int filter) {
    std::set<int> filters = favorites();
    if (!filters.erase(filter)) filters.insert(filter);
    Json list(Json::Array);
    for (int f : filters) list.items.emplace_back(f);
    settings.set("favorites", std::move(list));
    platform->saveSettings(settings);
}

}  // namespace kelva
