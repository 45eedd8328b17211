// Launcher.ini changed by another program while the window is open: the
// window follows the file, and its save merges instead of writing over.

#include "ConfigFile.h"
#include "ModalAnswers.h"
#include "ProfileQListWidget.h"
#include "TestFiles.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>

#include <memory>

namespace {

constexpr int FollowTimeoutMs = 10000;

// The file the window starts with: window.ini of the other window tests.
const QByteArray Original = ReadWholeFile(MIRELVA_TEST_DATA_DIR "/window.ini");

QStringList Names(const QListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

QStringList ProfileNames(const ConfigContents& contents)
{
    QStringList names;
    for (const Profile& profile : contents.Profiles)
        names << profile.Name;
    return names;
}

// Saves the file the way editors do: a new file renamed over the old one.
void ReplaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    QVERIFY(file.commit());
}

QByteArray Edited(QByteArray text, const char* from, const char* to)
{
    const qsizetype at = text.indexOf(from);
    if (at < 0)
        qFatal("%s is not in the file", from);
    return text.replace(at, qsizetype(qstrlen(from)), to);
}

} // namespace

class TestFileChanges final : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outsideChangeShowsLive();
    void unstoredFormIsKept();
    void waitsForModalDialog();
    void unusableFileIsNotTaken_data();
    void unusableFileIsNotTaken();
    void saveMergesBothSides();
    void conflictKeepsOutsideVersion_data();
    void conflictKeepsOutsideVersion();
    void unchangedFileSavesAsBefore();

private:
    QComboBox* Combo(int k) const { return m_window->Sections[k].ComboBox; }
    void Select(int row) { m_window->ProfileList->setCurrentRow(row); }
    ConfigContents Saved() const
    {
        ConfigContents saved;
        LoadConfigFile(m_userFile, &saved);
        return saved;
    }
};

void TestFileChanges::init()
{
    OpenWindow();
}

void TestFileChanges::cleanup()
{
    CloseWindow();
}

// A profile added before the selected one and an entry renamed: the list
// shows them, the same profile stays selected and shows what it chooses.
void TestFileChanges::outsideChangeShowsLive()
{
    Select(3); // "Fourth": B, High, Mouse
    QByteArray changed = Edited(Original, "\"Second\"", "\"Outside\"\t\"[Resolution] 1 [PixelDensity] 0 [Input] 2 -o\"\n\"Second\"");
    changed = Edited(changed, "\"Mouse\"", "\"Pointer\"");
    ReplaceFile(m_userFile, changed);

    QTRY_COMPARE_WITH_TIMEOUT(Names(m_window->ProfileList), QStringList({"First", "Outside", "Second", "Broken", "Fourth"}),
                              FollowTimeoutMs);
    QCOMPARE(m_window->ProfileList->currentItem()->text(), QString("Fourth"));
    QCOMPARE(Combo(3)->currentText(), QString("Pointer"));
    QCOMPARE(Combo(1)->currentText(), QString("B"));
    QVERIFY(m_window->RemoveProfileButton->isEnabled());
    QVERIFY(!m_window->AddUpdateProfileButton->isEnabled());

    Select(1);
    QCOMPARE(Combo(3)->currentText(), QString("Keys"));
    QCOMPARE(m_window->ArgumentsEdit->text(), QString(" -o"));
    QVERIFY(!m_window->AddUpdateProfileButton->isEnabled());
}

// What the user chose and typed without storing it stays in the form, even
// where the file changed the profile and moved the chosen entry.
void TestFileChanges::unstoredFormIsKept()
{
    Select(1); // "Second": A, Low, Mouse
    Combo(1)->setCurrentIndex(2); // "C"
    QTest::keyClicks(m_window->ArgumentsEdit, "-typed");
    // "A" removed and "New" put first: "C" moves from 2 to 1.
    QByteArray changed = Edited(Original, "\"A\"\t\" -windowsize 480x800\"", "\"New\"\t\" -windowsize 1x1\"");
    changed = Edited(changed, "\"Second\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 1 \"",
                     "\"Second\"\t\"[Resolution] 0 [PixelDensity] 0 [Input] 1 -outside\"");
    ReplaceFile(m_userFile, changed);

    QTRY_COMPARE_WITH_TIMEOUT(Combo(1)->itemText(0), QString("New"), FollowTimeoutMs);
    QCOMPARE(m_window->ProfileList->currentRow(), 1);
    QCOMPARE(Combo(1)->currentText(), QString("C"));
    QCOMPARE(m_window->ArgumentsEdit->text(), QString("-typed"));
    QVERIFY(m_window->AddUpdateProfileButton->isEnabled());
    // The stored profile is the file's: the first entry, now "New".
    QCOMPARE(m_window->Profiles[1].Arguments, QString(" -outside"));
    QCOMPARE(m_window->Profiles[1].Indices[0], 0);
}

void TestFileChanges::waitsForModalDialog()
{
    Select(3);
    bool changedWhileOpen = true;
    const ModalAnswer changeThenCancel = [&](QWidget* box) {
        ReplaceFile(m_userFile, Edited(Original, "\"Fourth\"", "\"Renamed\""));
        QTest::qWait(1500);
        changedWhileOpen = Names(m_window->ProfileList).contains("Renamed");
        ClickBox(QMessageBox::Cancel)(box);
    };
    ModalAnswers answering({changeThenCancel});
    QTest::mouseClick(m_window->RemoveProfileButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answering.AllAnswered(), 5000);
    QVERIFY(!changedWhileOpen);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->ProfileList->item(3)->text(), QString("Renamed"), FollowTimeoutMs);
}

void TestFileChanges::unusableFileIsNotTaken_data()
{
    QTest::addColumn<QByteArray>("unusable");
    QTest::newRow("emptied") << QByteArray();
    QTest::newRow("cut short") << Original.left(40);
    QTest::newRow("a version and nothing else") << QByteArray("$VERSION\t106\n");
    QTest::newRow("out of date") << Edited(Original, "106", "100");
}

// Half written, emptied or of an older launcher: the window keeps what it
// shows, and follows the next usable version.
void TestFileChanges::unusableFileIsNotTaken()
{
    QFETCH(QByteArray, unusable);
    QVERIFY(WriteWholeFile(m_userFile, unusable));
    QTest::qWait(1500);
    QCOMPARE(m_window->ProfileList->count(), 4);
    QCOMPARE(m_window->Profiles.size(), 4);

    ReplaceFile(m_userFile, Edited(Original, "\"Fourth\"", "\"Renamed\""));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->ProfileList->item(3)->text(), QString("Renamed"), FollowTimeoutMs);
}

// Each side changed other items; the save holds both, and no copy is kept.
// The outside change is written after the last one the window could have
// seen, as a launcher on another machine sharing the folder would.
void TestFileChanges::saveMergesBothSides()
{
    Select(1);
    m_window->ArgumentsEdit->setText("-window");
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton);
    // No event is handled before the save: it must find the change itself.
    QByteArray changed = Edited(Original, "\"Fourth\"", "\"Outside\"\t\"[Resolution] 2 [PixelDensity] 1 [Input] 2 \"\n\"Fourth\"");
    changed = Edited(changed, "[Input] 2 -b c", "[Input] 0 -changed");
    QVERIFY(WriteWholeFile(m_userFile, changed));
    QVERIFY(m_window->SaveAtEnd(true));

    const ConfigContents saved = Saved();
    QCOMPARE(ProfileNames(saved), QStringList({"First", "Second", "Broken", "Outside", "Fourth"}));
    QCOMPARE(saved.Profiles[1].Arguments, QString(" -window"));
    QCOMPARE(saved.Profiles[2].Arguments, QString(" -changed"));
    QCOMPARE(saved.Profiles[2].Indices, QList<qint32>({3, -1, 0}));
    QCOMPARE(QDir(m_user->UserConfigDir()).entryList(QDir::Files), QStringList{"Launcher.ini"});
}

void TestFileChanges::conflictKeepsOutsideVersion_data()
{
    QTest::addColumn<bool>("userClosed");
    QTest::newRow("closed by the user: told where") << true;
    QTest::newRow("signal or session end: kept silently") << false;
}

// Both changed one profile: the window's goes into the file, the outside
// file is kept beside it byte for byte, under a name no earlier copy had.
void TestFileChanges::conflictKeepsOutsideVersion()
{
    QFETCH(bool, userClosed);
    const QString earlier = m_user->UserConfigPath("Launcher.conflict.ini");
    QVERIFY(WriteWholeFile(earlier, "an earlier copy"));
    Select(1);
    m_window->ArgumentsEdit->setText("-window");
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton);
    const QByteArray outside = Edited(Original, "[Input] 1 \"", "[Input] 1 -outside\"");
    ReplaceFile(m_userFile, outside);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->Profiles[1].Arguments, QString("-window"), FollowTimeoutMs);

    const QString copy = m_user->UserConfigPath("Launcher.conflict.1.ini");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copy), FollowTimeoutMs);
    QString text;
    QString details;
    const ModalAnswer readMessage = [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QVERIFY(!m_window->isVisible());
        text = box->text();
        details = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    };
    ModalAnswers answering({readMessage});
    QVERIFY(m_window->SaveAtEnd(userClosed));
    QCOMPARE(answering.AllAnswered(), userClosed);

    QCOMPARE(ReadWholeFile(copy), outside);
    QCOMPARE(ReadWholeFile(earlier), QByteArray("an earlier copy"));
    QCOMPARE(Saved().Profiles[1].Arguments, QString(" -window"));
    if (userClosed) {
        QVERIFY2(text.startsWith("Launcher.ini was changed by another program"), qPrintable(text));
        QCOMPARE(details, QDir::toNativeSeparators(copy));
    }
}

// Nothing changed outside: the file written is the one the window always
// wrote, and nothing else is left in the folder.
void TestFileChanges::unchangedFileSavesAsBefore()
{
    Select(2);
    m_window->ArgumentsEdit->setText("-window");
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton);
    const QList<Profile> profiles = m_window->Profiles;
    const QList<ConfigSection> sections = m_window->Sections;
    QVERIFY(m_window->SaveAtEnd(true));

    QByteArray expected = ConfigFileBytes(sections, profiles);
#ifdef Q_OS_WIN
    expected.replace("\n", "\r\n");
#endif
    QCOMPARE(ReadWholeFile(m_userFile), expected);
    QCOMPARE(QDir(m_user->UserConfigDir()).entryList(QDir::Files), QStringList{"Launcher.ini"});
}

QTEST_MAIN(TestFileChanges)
#include "tst_filechanges.moc"
