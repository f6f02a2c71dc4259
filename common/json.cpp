#include "json.h"

#include <utility>

Json::Json(Json&& other) noexcept
    : kind(other.kind), boolean(other.boolean), number(other.number),
      text(std::move(other.text)), items(std::move(other.items)), members(std::move(other.members)) {
    other.text.clear();
    other.items.clear();
    other.members.clear();
}

// Takes the other value's payload before releasing our own, so assigning a value's
// own descendant into it (j = std::move(j.items[0])) never reads freed memory.
Json& Json::operator=(Json&& other) noexcept {
    if (this == &other) return *this;
    Json taken(std::move(other));
    kind = taken.kind;
    boolean = taken.boolean;
    number = taken.number;
    text.swap(taken.text);
    items.swap(taken.items);
    members.swap(taken.members);
    return *this;  // `taken` frees our old payload here
}

const Json& Json::operator[](const std::string& key) const {
    static const Json sharedNull;
    if (kind != Object) return sharedNull;
    auto it = members.find(key);
    return it == members.end() ? sharedNull : it->second;
}

std::string Json::str(const std::string& fallback) const {
    return kind == String ? text : fallback;
}

Json& Json::set(const std::string& key, Json&& value) {
    kind = Object;
    members[key] = std::move(value);
    return *this;
}
