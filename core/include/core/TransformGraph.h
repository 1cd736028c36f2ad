#pragma once

// The coordinate-frame transform graph of pipeline programs.
#include "core/TransformManager.h"
