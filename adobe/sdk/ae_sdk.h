// The one include point of the host interface. Everything under this folder
// stands in for the vendor's SDK headers and declares only what Kelva uses.
#pragma once

#include "ae_effect.h"
#include "ae_params.h"
#include "ae_registration.h"
#include "ae_smart_render.h"
#include "ae_suites.h"
#include "ae_types.h"
#include "ae_world.h"
