#pragma once

// The start-up frame of pipeline programs: command line, settings and logging
// bootstrap, and the start and stop signals of pipeline stages.
#include "core/LaunchPipeline.h"
#include "core/MainApplicationModule.h"
#include "core/OptionsParser.h"
