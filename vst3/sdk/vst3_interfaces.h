#pragma once

// Our VST3 binary interface, for 64-bit targets (x86-64 Linux and Windows): every definition a
// plug-in module or a host of one needs. The layouts checked in these headers hold for both.

#include <cstdint>

#if INTPTR_MAX != INT64_MAX
#error "the VST3 layer is checked for 64-bit targets only"
#endif

#include "audio_processor.h"
#include "component.h"
#include "edit_controller.h"
#include "funknown.h"
#include "host_context.h"
#include "plugin_factory.h"
#include "units.h"
#include "vst3_types.h"
