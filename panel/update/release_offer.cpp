/*
 * Builds the update request's address and reads the reply's manifest into a ReleaseOffer. The
 * updater asks usable() first and misfit() only for a usable entry. It then keeps toJson() of an
 * accepted release as the object that it and the dialog read by key.
 */
#include "release_offer.h"

#include <cmath>
#include <limits>

#include "json_read.h"
#include "version_compare.h"

namespace kelva {

std::string updateRequestUrl(const std::string& service, const std::string& running, const std::string& channel) {
    std::string kept;
    // Dropping & and = keeps the channel from adding parameters of its own: beta&x=1 is sent as
    // betax1.
    for (char c : channel)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') kept += c;
    std::string url = service + "/v1/update?platform=linux&version=" + running;
    if (!kept.empty()) url += "&channel=" + kept;
    return url;
}

std::string installerName(const std::string& name) {
    // Both separators count, so a/b\setup.run gives setup.run; a name ending in a slash leaves
    // nothing and takes the fallback.
    const std::size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    bool fits = last.size() >= 5 && last.size() <= 128 && last[0] != '.';
    for (char c : last)
        fits = fits && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == '+');
    return fits ? last : "kelva-update";
}

bool ReleaseOffer::usable() const {
    return !version.empty() && url.compare(0, 8, "https://") == 0 && sha256.size() == 64 && size > 0;
}

std::string ReleaseOffer::misfit(const std::string& osVersion) const {
    // An empty arch or min_os sets no limit.
    if (!arch.empty() && arch != "x64") return "Kelva " + version + " is not available for this PC.";
    if (!osVersion.empty() && !minOs.empty() && versionNewer(minOs, osVersion))
        return "Kelva " + version + " needs Linux " + minOs + " or later.";
    return {};
}

Json ReleaseOffer::toJson() const {
    Json info(Json::Object);
    // arch and min_os stay out, since misfit() has used them before the release is kept.
    info.set("version", Json(version))
        .set("notes", Json(notes))
        .set("notes_url", Json(notesUrl))
        .set("url", Json(url))
        .set("sha256", Json(sha256))
        .set("size", Json(size))
        .set("name", Json(name));
    return info;
}

ReleaseOffer readReleaseOffer(const Json& payload) {
    const Json& entry = payload["platforms"]["linux"];
    ReleaseOffer offer;
    offer.version = readText(payload["version"]);
    offer.notes = readText(payload["notes"]);
    offer.notesUrl = readText(payload["notes_url"]);
    offer.url = readText(entry["url"]);
    offer.sha256 = readText(entry["sha256"]);
    // Updater::offer compares digests as text, so a change of letter case alone must not look like
    // another release.
    for (char& c : offer.sha256)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    offer.size = readNumber(entry["size"], 0);
    if (std::isnan(offer.size)) offer.size = 0;
    offer.name = installerName(readText(entry["name"]));
    offer.minOs = readText(entry["min_os"]);
    offer.arch = readText(entry["arch"]);
    return offer;
}

long long sizeInBytes(const Json& size) {
    const double value = readNumber(size, 0);
    // NaN would slip past both range tests below and reach the cast, which is undefined for values
    // a long long cannot hold.
    if (std::isnan(value)) return 0;
    // 2^63 is the first double past the range.
    if (value >= 9223372036854775808.0) return std::numeric_limits<long long>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

}  // namespace kelva
