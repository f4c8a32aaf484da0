// SPDX-License-Identifier: GPL-2.0-or-later
// The text-window kit over the emulated PC's screen and keyboard: screen and cursor, windows,
// menus, input forms, one-key prompts and hot keys.
#pragma once

#include "winkit/error.h"
#include "winkit/form.h"
#include "winkit/keys.h"
#include "winkit/menu.h"
#include "winkit/screen.h"
#include "winkit/window.h"
