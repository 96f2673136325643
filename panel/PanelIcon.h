// The control panel's icon, drawn in code.
#pragma once

#include <QIcon>

QIcon PanelIcon();
