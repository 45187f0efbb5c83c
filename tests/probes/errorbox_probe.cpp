// Opens the program's error box (and then its information box) with the text given, reads back
// what each shows, and closes it. Usage: errorbox_probe TEXT. Prints one line per box: the text
// format (0 plain, 1 rich, 2 auto) and the text of the box's label.
#include "app/errorbox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 100;
    const QString text = QString::fromLocal8Bit(argv[1]);
    MessageBoxReporter reporter(nullptr);
    // Once a box is up, report what its label holds and close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label)
            return;
        std::printf("%d %s\n", int(label->textFormat()), label->text().toUtf8().constData());
        std::fflush(stdout);
        box->accept();
    });
    poll.start(20);
    reporter.show(QStringLiteral("title"), text);
    reporter.inform(QStringLiteral("title"), text);
    return 0;
}
