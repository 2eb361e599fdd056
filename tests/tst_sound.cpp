#include <QTest>
class TestSound : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
