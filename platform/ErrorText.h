// SPDX-License-Identifier: GPL-3.0-or-later
// The rule by which the top-level error display ends an error's text.
#pragma once

#include <string>

// The text that the top-level error display shows for an error's text: a final "." is added
// when the last character's code is above that of "." (a letter or a digit, say; in UTF-8 the
// last byte of any letter beyond ASCII is above it too).
inline std::string WithFinalPeriod(const std::string& errorText)
{
    if (!errorText.empty() && static_cast<unsigned char>(errorText.back()) > '.')
        return errorText + '.';
    return errorText;
}
