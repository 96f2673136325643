# SPDX-License-Identifier: GPL-3.0-or-later
# Copies SOURCE to DESTINATION unless DESTINATION exists (as a file or a link, even a broken
# one): what is there already, perhaps edited by the user, is kept.
#   cmake -DSOURCE=... -DDESTINATION=... -P CopyIfMissing.cmake
if(NOT EXISTS "${DESTINATION}" AND NOT IS_SYMLINK "${DESTINATION}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
endif()
