// SPDX-License-Identifier: GPL-2.0-or-later
// The serial driver and the timing services in one include, for the station console.
#pragma once

#include "serial/com_io.h"
#include "serial/line.h"
#include "serial/port.h"
#include "serial/timing.h"
