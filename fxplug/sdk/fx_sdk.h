// The one include point of the FxPlug host interfaces. Everything under this
// folder stands in for the host's frameworks and declares only what Kelva uses.
#pragma once

#include "fx_apis.h"
#include "fx_image_tile.h"
#include "fx_types.h"
