// SPDX-License-Identifier: GPL-3.0-or-later
// A small program for the open dialog's tests: shows the real open dialog three times and
// writes, for each, the folder that it opened in. The first time the user goes to the
// folder given as the first argument and cancels; the second time Esc cancels at once; the
// third time the file given as the second argument is chosen. Run in a process of its own,
// so that the test can watch what it leaves behind in its home folder.
#include <cstdio>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "ui/OpenDialog.h"

namespace {

// Acts on the open dialog once it is open, after writing the folder that it shows.
void WhenDialogOpens(std::function<void(QFileDialog*)> action)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            std::printf("%s\n", qPrintable(dialog->directory().absolutePath()));
            action(dialog);
        }
    });
    poll->start();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const QString otherFolder = QString::fromLocal8Bit(argv[1]);
    const QString chosenFile = QString::fromLocal8Bit(argv[2]);

    Dialogs::TOpenDialog dialog{"Title", "Data (*.CR?)", "CRD", {}};
    WhenDialogOpens([&](QFileDialog* box) {
        box->setDirectory(otherFolder);
        box->reject();
    });
    const bool first = Dialogs::ExecuteOpenDialog(dialog, nullptr);
    WhenDialogOpens([](QFileDialog* box) { box->reject(); });
    const bool second = Dialogs::ExecuteOpenDialog(dialog, nullptr);
    WhenDialogOpens([&](QFileDialog* box) {
        // Typed, as the user would: selectFile leaves the name field alone once it has the
        // focus, which it can have by now.
        box->selectFile(chosenFile);
        if (auto* name = box->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(chosenFile);
        static_cast<QDialog*>(box)->accept();  // checks the file as the OK button does
    });
    const bool third = Dialogs::ExecuteOpenDialog(dialog, nullptr);
    std::printf("%d %d %d %s\n", first, second, third, qPrintable(dialog.FileName));
    return 0;
}
