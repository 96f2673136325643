// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon, for its windows: the same SVG that is installed for the desktop.
#pragma once

#include <QIcon>

QIcon AppIcon();
