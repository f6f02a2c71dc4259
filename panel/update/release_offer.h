#pragma once
// Reading the update service: the request's address, the release a verified manifest offers
// for this system, and the name its installer is stored under.
#include <string>

#include "json.h"

namespace kelva {

// service + "/v1/update?platform=linux&version=" + running, then "&channel=" and the channel's
// ASCII letters, digits and "-" when any remain.
std::string updateRequestUrl(const std::string& service, const std::string& running, const std::string& channel);

// The last path component of `name` when it is 5 to 128 bytes of ASCII letters, digits and
// ".-_+" not starting with "."; otherwise "kelva-update". Safe as a file name anywhere.
std::string installerName(const std::string& name);

// The Linux entry of a verified manifest, read leniently.
struct ReleaseOffer {
    std::string version;
    std::string notes;
    std::string notesUrl;
    std::string url;
    std::string sha256;  // lower-cased
    double size = 0;
    std::string name;  // installerName of the entry's name
    std::string minOs;
    std::string arch;

    // Version set, an https:// url, 64 characters of digest and a size above 0.
    bool usable() const;
    // Why a usable entry does not fit this system ("" when it does): a wrong arch first, then
    // min_os against `osVersion` (skipped when the system's version is unknown).
    std::string misfit(const std::string& osVersion) const;
    // The object the panel keeps as the release on offer.
    Json toJson() const;
};

// `payload` is the verified manifest (or Null): its "version", "notes", "notes_url" and
// "platforms"."linux".
ReleaseOffer readReleaseOffer(const Json& payload);

// Bytes as a whole number: the fraction dropped, NaN and anything not a number 0, true 1,
// values beyond the 64-bit range held at its ends.
long long sizeInBytes(const Json& size);

}  // namespace kelva
