// Signed release token check: the proof that an update manifest comes from the maker's
// release signing key and is meant for this product's production channel.
#pragma once

// Returns 1 when the token is valid and its whole payload (JSON text plus a zero byte)
// fitted into `out`, else 0. Checks against the product, environment and release key
// table this build was configured with; a build configured with none refuses every token.
// Stateless and re-entrant. Internal to each deliverable, never exported.
extern "C" __attribute__((visibility("hidden"))) int kelva_release_verify(const char* token, char* out, int outLen);
