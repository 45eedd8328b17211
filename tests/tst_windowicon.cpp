// The window icon is decoded after the first window has been painted, not on
// the way to it, and every window still shows the same icon: a dialog that
// opens first gets it before it appears.

#include "DeferredWindowIcon.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

namespace {

const QString IconFile = QStringLiteral(MIRELVA_ICON_FILE);

// Notes whether the application had a window icon when a widget received its
// first event of a kind.
class IconAtFirstEvent final : public QObject
{
public:
    IconAtFirstEvent(QWidget* widget, QEvent::Type type)
        : m_type(type)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type && !Seen) {
            Seen = true;
            HadIcon = !QApplication::windowIcon().isNull();
        }
        return false;
    }

    bool Seen = false;
    bool HadIcon = false;

private:
    QEvent::Type m_type;
};

void VerifyIsTheIconFile(const QIcon& icon)
{
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(256, 256)});
    const QImage expected = QImage(IconFile).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(icon.pixmap(QSize(256, 256)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

} // namespace

class TestWindowIcon final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowGetsIconAfterItsFirstPaint();
    void dialogBeforeTheWindowGetsIconBeforeItAppears();
};

void TestWindowIcon::init()
{
    QApplication::setWindowIcon(QIcon());
    QVERIFY(!QImage(IconFile).isNull());
}

void TestWindowIcon::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestWindowIcon::windowGetsIconAfterItsFirstPaint()
{
    const DeferredWindowIcon icon(IconFile);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Profile")));
    const IconAtFirstEvent atPaint(&window, QEvent::Paint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(atPaint.Seen);
    QVERIFY(!atPaint.HadIcon);

    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    VerifyIsTheIconFile(QApplication::windowIcon());
    QCOMPARE(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    QCOMPARE(window.windowHandle()->icon().cacheKey(), QApplication::windowIcon().cacheKey());
}

void TestWindowIcon::dialogBeforeTheWindowGetsIconBeforeItAppears()
{
    const DeferredWindowIcon icon(IconFile);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Mirelva Emulator Launcher Warning"),
                    QStringLiteral("Config file is out of date"));
    const IconAtFirstEvent atShow(&box, QEvent::Show);
    box.show();
    QVERIFY(atShow.Seen);
    QVERIFY(atShow.HadIcon);
    VerifyIsTheIconFile(QApplication::windowIcon());
    QCOMPARE(box.windowHandle()->icon().cacheKey(), QApplication::windowIcon().cacheKey());
    box.close();

    // The window that follows has the same icon from the start.
    QMainWindow window;
    const IconAtFirstEvent atPaint(&window, QEvent::Paint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(atPaint.Seen);
    QVERIFY(atPaint.HadIcon);
}

QTEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
