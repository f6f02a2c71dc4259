#pragma once
// Addresses this build was configured with (KELVA_UPDATE_SERVICE, KELVA_SUPPORT_LINK).
#include <string>

namespace kelva {

// Base address of the update service; empty when the build has none.
const std::string& buildUpdateService();
// The Contact Support link; empty when the build has none.
const std::string& buildSupportLink();

}  // namespace kelva
