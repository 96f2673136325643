// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts (the buttons and messages of its dialogs) in the program's language.
#pragma once

class QCoreApplication;

// Installs Qt's Russian translations (qtbase) into the application; false when the system
// has none (the dialogs then stay in English).
bool InstallQtTranslations(QCoreApplication& application);
