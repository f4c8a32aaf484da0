// SPDX-License-Identifier: GPL-2.0-or-later
// A test fixture: stationctl's fleet with the child fixture as the single-station program.
#include "stationctl/fleet.h"

int main(int argc, char** argv) { return stationctl::fleet_program(argc, argv, FLEET_CHILD_FIXTURE); }
