// SPDX-License-Identifier: GPL-3.0-or-later
// The hourglass cursor, shown by a guard.
#pragma once

namespace Dialogs {

// Shows the hourglass cursor for as long as it lives, on every path out of its scope.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace Dialogs
