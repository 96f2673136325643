// SPDX-License-Identifier: GPL-3.0-or-later
// The check that keeps floating-point faults from being carried on as infinities or NaNs.
#pragma once

#include "platform/Errors.h"

// Throws EMathError when `value` is infinite or not a number.
inline void ThrowIfNotFinite(double value)
{
    if (value != value)
        throw EMathError::InvalidOperation();
    if (value - value != 0)
        throw EMathError::Overflow();
}
