#include <QTest>
class T : public QObject { Q_OBJECT private slots: void placeholder() { QSKIP("todo"); } };
QTEST_MAIN(T)
#include "tst_save.moc"
