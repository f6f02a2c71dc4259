/*
 * Binds the token check to the build's own trust, behind C linkage.
 */
#include "release_token.h"

#include "release_check.h"

extern "C" int kelva_release_verify(const char* token, char* out, int outLen) {
    return kelva::verifyReleaseToken(kelva::buildReleaseTrust(), token, out, outLen);
}
