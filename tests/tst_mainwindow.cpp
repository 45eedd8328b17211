// The main window driven through its widgets, with the user's data folder in
// a temporary folder holding a small Launcher.ini.

#include "ConfigFile.h"
#include "ModalAnswers.h"
#include "ProfileQListWidget.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QScreen>
#include <QFile>
#include <QLabel>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// Tests drive the launcher's main window through its own widgets, keys and dialogs, and check both
// the window's state and the settings file it writes. Before each test function and each data row,
// init opens a fresh window through WindowFixture, and cleanup closes it afterwards, so tests
// never see each other's edits. Dialogs that an action opens are answered by a queue of
// ModalAnswer callbacks, in order, through the Answer helper, which fails the test if any answer
// is left unused. SavedConfig destroys the window and reads m_userFile back, so the tests can
// compare what reached the file. The helpers in the anonymous namespace paste text through the
// clipboard, find buttons by caption, read accessibility labels, and catch URLs the window asks
// the desktop to open.
QStringList ProfileNames(const QList<Profile>& profiles)
{
    QStringList names;
    for (const Profile& profile : profiles)
        names << profile.Name;
    return names;
}

// Pastes text into the first line edit of a dialog, as a user would with
// Ctrl+V.
void PasteIntoFirstEdit(QWidget* dialog, const QString& text)
{
    // findChild returns the first QLineEdit it finds among the dialog's descendants;
    // addDialogsRefusePastedLineBreak relies on that being the name edit, which is also the first
    // of the dialog's line edits.
    auto* edit = dialog->findChild<QLineEdit*>();
    QVERIFY(edit);
    // A paste can carry characters that key clicks would turn into key presses, such as a line
    // break, which typed would press Return and could close the dialog.
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keySequence(edit, QKeySequence::Paste);
    // Fails the answer unless the edit holds exactly the pasted text, so a later refusal is the
    // dialog's own check and not the edit dropping characters; QCOMPARE returns only from this
    // function.
    QCOMPARE(edit->text(), text);
}

// Pastes text into the name dialog and clicks its OK button.
ModalAnswer PasteNameAndAccept(const QString& text)
{
    // The text is captured by value because the lambda runs later, when the modal dialog opens,
    // after the caller's argument is gone.
    return [text](QWidget* modal) {
        PasteIntoFirstEdit(modal, text);
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        // Clicking OK goes through the dialog's own accept path, so any check the dialog runs on
        // acceptance still applies.
        buttons->button(QDialogButtonBox::Ok)->click();
    };
}

// Returns the first push button whose caption matches exactly, mnemonic ampersand included, or
// nullptr; callers use the result without checking it.
QPushButton* ButtonWithText(QWidget* dialog, const QString& text)
{
    const auto buttons = dialog->findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.cbegin(), buttons.cend(),
                                    [&](const QPushButton* button) { return button->text() == text; });
    return found == buttons.cend() ? nullptr : *found;
}

// Logs the object name when Qt has no accessible interface for it but still returns the null
// pointer, which the callers dereference.
QAccessibleInterface* Accessible(QObject* object)
{
    QAccessibleInterface* found = QAccessible::queryAccessibleInterface(object);
    if (!found)
        qWarning("no accessible interface for %s", qPrintable(object->objectName()));
    return found;
}

// The names of what a screen reader says labels the object.
QStringList LabelledBy(QObject* object)
{
    QStringList names;
    // Each relation pairs the interface of the related object with its relation flags; only
    // objects that act as labels are asked for, and each one's Name is collected in the order Qt
    // gives them.
    const auto relations = Accessible(object)->relations(QAccessible::Label);
    for (const auto& [label, relation] : relations)
        names << label->text(QAccessible::Name);
    return names;
}

// Stands in for the desktop's browser: remembers the URLs it was asked to open.
class UrlRecorder final : public QObject
{
    Q_OBJECT

public:
    // Registers this object as the handler for the file scheme, so QDesktopServices::openUrl on a
    // local file calls the Open slot instead of starting a browser.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Unregistering here keeps a later test from reaching a handler that no longer exists.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Copying or moving is forbidden because the handler is registered by this object's address.
    Q_DISABLE_COPY_MOVE(UrlRecorder)

    QList<QUrl> Opened;

public slots:
    // Invoked by name through the handler registration, so it has to stay a slot named Open.
    void Open(const QUrl& url) { Opened << url; }
};

} // namespace

// Private inheritance gives the tests m_window, m_userFile, OpenWindow and CloseWindow from the
// fixture without making TestMainWindow usable as a fixture.
class TestMainWindow final : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function and before every data row, so each row starts
    // from the Launcher.ini the fixture provides.
    void init();
    void cleanup();

    void startsOnFirstProfile();
    void showsSelectedProfile_data();
    void showsSelectedProfile();
    void addUpdateFollowsEdits_data();
    void addUpdateFollowsEdits();
    void updateStoresWidgets();
    void addsNewProfile();
    void replacesExistingProfile_data();
    void replacesExistingProfile();
    void cancelledReplaceAsksAgain();
    void emptyOrCancelledNameChangesNothing();
    void refusesNameTheFileCannotCarry();
    void refusesArgumentsTheFileCannotCarry();
    void codePageDecidesOverCyrillic();
    void profileNameRefusesPastedLineBreak();
    void addDialogsRefusePastedLineBreak_data();
    void addDialogsRefusePastedLineBreak();
    void widgetsHaveObjectNames();
    void removesProfile_data();
    void removesProfile();
    void cancelledRemoveChangesNothing();
    void mnemonics();
    void failedLaunchIsReported();
    void profileListSize();
    void changesAreSavedAtExit();

    void addsResolution_data();
    void addsResolution();
    void addsPixelDensityWithoutQuestion();
    void removesUnusedValueWithoutQuestion();
    void removingUsedValueAsks();
    void removingRepairsProfiles();
    void removeWithoutCurrentItemDoesNothing();
    void repairedProfilesAreSaved();

    void accessibleNames_data();
    void accessibleNames();
    void addUpdateNameFollowsCaption();
    void fieldsAreLabelled_data();
    void fieldsAreLabelled();
    void launchDescriptionFollowsSelection();
    void tabFollowsReadingOrder();
    void deleteKeyRemovesLikeRemoveButton_data();
    void deleteKeyRemovesLikeRemoveButton();
    void helpKeys_data();
    void helpKeys();
    void nameDialogIsLabelled();

private:
    // Section 0 has no combo box, as startsOnFirstProfile checks, so only k from 1 to 3 yields a
    // widget.
    QComboBox* Combo(int k) const { return m_window->Sections[k].ComboBox; }
    // The order is resolution, pixel density, input, the same order as Profile::Indices, so the
    // two lists compare directly.
    QList<qint32> ComboIndices() const
    {
        return {Combo(1)->currentIndex(), Combo(2)->currentIndex(), Combo(3)->currentIndex()};
    }
    // The ModalAnswers object lives until the wait below ends, so dialogs opened by the action or
    // shortly after it are still answered.
    void Answer(QList<ModalAnswer> answers, const std::function<void()>& action)
    {
        ModalAnswers answering(std::move(answers));
        action();
        // A mnemonic clicks its button a moment after the key press.
        QTRY_VERIFY2_WITH_TIMEOUT(answering.AllAnswered(), "an expected dialog did not open", 5000);
    }
    // Finding the button by object name makes each click also check that name; on failure QVERIFY2
    // reports the name and returns only from Click.
    void Click(const QString& buttonName)
    {
        auto* button = m_window->findChild<QPushButton*>(buttonName);
        QVERIFY2(button, qPrintable(buttonName));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Resetting the window is what writes its settings to m_userFile, so m_window is null
    // afterwards and no widget may be used after this call.
    ConfigContents SavedConfig()
    {
        m_window.reset();
        ConfigContents saved;
        LoadConfigFile(m_userFile, &saved);
        return saved;
    }
};

void TestMainWindow::init()
{
    OpenWindow();
}

void TestMainWindow::cleanup()
{
    CloseWindow();
}

void TestMainWindow::startsOnFirstProfile()
{
    QCOMPARE(m_window->windowTitle(), QString("Mirelva Emulator"));
    // The fixture's file holds four profiles, First, Second, Broken and Fourth, in that order.
    QCOMPARE(m_window->ProfileList->count(), 4);
    QCOMPARE(m_window->ProfileList->currentRow(), 0);
    QVERIFY(m_window->ProfileList->item(0)->isSelected());
    // The first profile selects resolution C at index 2, pixel density index 1 and input index 0.
    QCOMPARE(ComboIndices(), QList<qint32>({2, 1, 0}));
    QCOMPARE(Combo(1)->count(), 3);
    QCOMPARE(Combo(1)->itemText(2), QString("C"));
    QCOMPARE(m_window->ArgumentsEdit->text(), QString(" -first"));
    // Row 0 offers Add rather than Update and cannot be removed; Add stays disabled until a widget
    // differs from the stored profile.
    QCOMPARE(m_window->AddUpdateProfileButton->text(), QString("Add"));
    QVERIFY(!m_window->AddUpdateProfileButton->isEnabled());
    QVERIFY(!m_window->RemoveProfileButton->isEnabled());
    // Disabled at first whatever the first profile selects.
    QVERIFY(!m_window->RemoveResolutionButton->isEnabled());
    QVERIFY(!m_window->RemovePixelDensityButton->isEnabled());
    QVERIFY(!m_window->Sections[0].ComboBox);

    // Label texts are compared raw, so the Arguments label keeps the ampersand of its Alt+A
    // mnemonic.
    const auto labels = m_window->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels)
        texts << label->text();
    for (const char* expected : {"Resolution", "Pixel Density", "Input", "&Arguments"})
        QVERIFY2(texts.contains(expected), expected);
}

void TestMainWindow::showsSelectedProfile_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<qint32>>("indices");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("addUpdateEnabled");
    QTest::addColumn<bool>("removeResolution");
    QTest::addColumn<bool>("removePixelDensity");
    using L = QList<qint32>;
    QTest::newRow("second") << 1 << L{0, 0, 1} << "" << false << false << false;
    // A stored index past the end, and a negative one, leave no current item.
    QTest::newRow("index names no entry") << 2 << L{-1, -1, 2} << " -b c" << true << true << true;
    // Pixel density stays at the first profile's entry, so its button keeps
    // the state it was built with.
    QTest::newRow("fourth") << 3 << L{1, 1, 1} << "" << false << true << false;
    // Coming back from another row, the Remove Resolution and Remove Pixel Density buttons are
    // enabled, unlike at start-up.
    QTest::newRow("back to first") << 0 << L{2, 1, 0} << " -first" << false << true << true;
}

void TestMainWindow::showsSelectedProfile()
{
    QFETCH(int, row);
    QFETCH(QList<qint32>, indices);
    QFETCH(QString, arguments);
    QFETCH(bool, addUpdateEnabled);
    QFETCH(bool, removeResolution);
    QFETCH(bool, removePixelDensity);
    // Selecting another row first makes the second call a real change of the current row; row 0 is
    // already current at start, so it goes through row 1.
    m_window->ProfileList->setCurrentRow(row == 0 ? 1 : row);
    m_window->ProfileList->setCurrentRow(row);
    QCOMPARE(ComboIndices(), indices);
    QCOMPARE(m_window->ArgumentsEdit->text(), arguments);
    QCOMPARE(m_window->AddUpdateProfileButton->text(), QString(row == 0 ? "Add" : "Update"));
    QCOMPARE(m_window->AddUpdateProfileButton->isEnabled(), addUpdateEnabled);
    // Every row but the first can be removed.
    QCOMPARE(m_window->RemoveProfileButton->isEnabled(), row != 0);
    QCOMPARE(m_window->RemoveResolutionButton->isEnabled(), removeResolution);
    QCOMPARE(m_window->RemovePixelDensityButton->isEnabled(), removePixelDensity);
}

void TestMainWindow::addUpdateFollowsEdits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("section");
    QTest::addColumn<QList<int>>("comboSteps");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<bool>("enabled");
    using L = QList<int>;
    // Second stores resolution index 0; choosing 2 makes the widgets differ from the stored
    // profile.
    QTest::newRow("combo changed") << 1 << 1 << L{2} << "" << true;
    // Going 0 to 2 and back to 0 disables the button again, so it follows a comparison with the
    // stored profile rather than whether anything was edited.
    QTest::newRow("combo changed back") << 1 << 1 << L{2, 0} << "" << false;
    QTest::newRow("input changed") << 1 << 3 << L{0} << "" << true;
    // "   -first  " and the stored " -first" are equal once trimmed, so blanks at the ends do not
    // count as a change.
    QTest::newRow("blanks at the ends") << 0 << 0 << L{} << "   -first  " << false;
    QTest::newRow("stored text retyped") << 0 << 0 << L{} << "-first" << false;
    // A blank inside the text does count: " -fi rst" trims to "-fi rst", not "-first".
    QTest::newRow("blank between words") << 0 << 0 << L{} << " -fi rst" << true;
    QTest::newRow("new argument") << 1 << 0 << L{} << "-x" << true;
}

void TestMainWindow::addUpdateFollowsEdits()
{
    QFETCH(int, row);
    QFETCH(int, section);
    QFETCH(QList<int>, comboSteps);
    QFETCH(QString, arguments);
    QFETCH(bool, enabled);
    m_window->ProfileList->setCurrentRow(row);
    for (const int index : comboSteps)
        Combo(section)->setCurrentIndex(index);
    // An empty column leaves the edit alone; otherwise the text is typed key by key after
    // clearing, so the edit receives the same per-key edits a user's typing produces.
    if (!arguments.isEmpty()) {
        m_window->ArgumentsEdit->clear();
        QTest::keyClicks(m_window->ArgumentsEdit, arguments);
    }
    QCOMPARE(m_window->AddUpdateProfileButton->isEnabled(), enabled);
}

void TestMainWindow::updateStoresWidgets()
{
    m_window->ProfileList->setCurrentRow(1);
    Combo(2)->setCurrentIndex(1);
    // The blanks at both ends are stored as typed, as the compare further down shows, though they
    // do not count as a change.
    m_window->ArgumentsEdit->setText("  -y  ");
    QVERIFY(m_window->AddUpdateProfileButton->isEnabled());
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton);
    // After the update the widgets match the stored profile, so the button turns off again.
    QVERIFY(!m_window->AddUpdateProfileButton->isEnabled());
    const Profile& updated = m_window->Profiles[1];
    QCOMPARE(updated.Name, QString("Second"));
    // Second's stored {0, 0, 1} with pixel density changed to 1.
    QCOMPARE(updated.Indices, QList<qint32>({0, 1, 1}));
    QCOMPARE(updated.Arguments, QString("  -y  "));
    QCOMPARE(m_window->ProfileList->currentRow(), 1);
}

void TestMainWindow::addsNewProfile()
{
    Combo(1)->setCurrentIndex(0);
    m_window->ArgumentsEdit->setText(" -new ");
    // On row 0 the button reads Add and opens the name dialog; the leading blank of the typed name
    // is kept.
    Answer({TypeName(" New one")}, [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QCOMPARE(m_window->Profiles.size(), 5);
    const Profile& added = m_window->Profiles[4];
    QCOMPARE(added.Name, QString(" New one"));
    // The first profile's {2, 1, 0} with resolution changed to index 0.
    QCOMPARE(added.Indices, QList<qint32>({0, 1, 0}));
    QCOMPARE(added.Arguments, QString(" -new "));
    QCOMPARE(m_window->ProfileList->item(4)->text(), QString(" New one"));
    // The new profile is appended after the four from the file and becomes the current row, so the
    // button now reads Update.
    QCOMPARE(m_window->ProfileList->currentRow(), 4);
    QCOMPARE(m_window->AddUpdateProfileButton->text(), QString("Update"));
    QVERIFY(!m_window->AddUpdateProfileButton->isEnabled());
    QVERIFY(m_window->RemoveProfileButton->isEnabled());
    // The first profile keeps its own values.
    QCOMPARE(m_window->Profiles[0].Indices, QList<qint32>({2, 1, 0}));
    QCOMPARE(m_window->Profiles[0].Arguments, QString(" -first"));
}

void TestMainWindow::replacesExistingProfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::newRow("another profile") << "Fourth" << 3;
    QTest::newRow("the first profile") << "First" << 0;
}

void TestMainWindow::replacesExistingProfile()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    Combo(3)->setCurrentIndex(2);
    m_window->ArgumentsEdit->setText("-z");
    QString title, text;
    // Two dialogs are answered in order: the name dialog, then the question about replacing,
    // answered OK and with its title and text recorded.
    Answer({TypeName(name), ClickBox(QMessageBox::Ok, &title, &text)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QCOMPARE(title, QString("Add Profile"));
    QCOMPARE(text, QString("This profile already exists. Do you want to replace it?"));
    QCOMPARE(m_window->Profiles.size(), 4);
    QCOMPARE(m_window->Profiles[row].Name, name);
    // The first profile's {2, 1, 0} with input changed to index 2; the replaced profile takes the
    // widgets' values.
    QCOMPARE(m_window->Profiles[row].Indices, QList<qint32>({2, 1, 2}));
    QCOMPARE(m_window->Profiles[row].Arguments, QString("-z"));
    // The selection moves to the replaced profile, so the combos show its new indices; for the
    // first profile it stays on row 0.
    QCOMPARE(m_window->ProfileList->currentRow(), row);
    QCOMPARE(ComboIndices(), QList<qint32>({2, 1, 2}));
}

void TestMainWindow::cancelledReplaceAsksAgain()
{
    // Changing any combo away from the first profile's stored value enables Add, which the first
    // profile starts without.
    Combo(3)->setCurrentIndex(1);
    QString shownAgain = "not shown";
    // Cancelling the replace question opens the name dialog again; the third answer cancels that
    // dialog and records the text it opened with.
    Answer({TypeName("Second"), ClickBox(QMessageBox::Cancel), TypeName("", false, &shownAgain)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    // The reopened dialog starts empty rather than holding "Second".
    QCOMPARE(shownAgain, QString());
    QCOMPARE(m_window->Profiles.size(), 4);
    QCOMPARE(m_window->Profiles[1].Indices, QList<qint32>({0, 0, 1}));
    // Second keeps its stored values and the selection stays on row 0 with the edited combo.
    QCOMPARE(m_window->ProfileList->currentRow(), 0);
    QCOMPARE(Combo(3)->currentIndex(), 1);
}

void TestMainWindow::emptyOrCancelledNameChangesNothing()
{
    Combo(3)->setCurrentIndex(1);
    // The first pass accepts an empty name, the second cancels after typing one; neither adds a
    // profile.
    for (const bool accept : {true, false}) {
        Answer({TypeName(accept ? "" : "Typed", accept)},
               [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
        QCOMPARE(m_window->Profiles.size(), 4);
        QCOMPARE(m_window->ProfileList->count(), 4);
        QCOMPARE(m_window->ProfileList->currentRow(), 0);
    }
}

void TestMainWindow::refusesNameTheFileCannotCarry()
{
    Combo(3)->setCurrentIndex(1);
    QString text, shownAgain;
    // The name holds double quotes and a backslash followed by t; the message names both, and the
    // reopened dialog is recorded to check what it holds.
    Answer({TypeName("Say \"hi\" \\t"), ClickBox(QMessageBox::Ok, nullptr, &text), TypeName("", false, &shownAgain)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QVERIFY2(text.contains("double quote") && text.contains("\\t"), qPrintable(text));
    // The reopened dialog holds the refused name, so the user can edit it rather than retype it.
    QCOMPARE(shownAgain, QString("Say \"hi\" \\t"));
    QCOMPARE(m_window->Profiles.size(), 4);

    // A backslash followed by t is refused without any quote around it; only the third name, with
    // a plain blank, is added as a fifth profile.
    Answer({TypeName("Tab\\there"), ClickBox(QMessageBox::Ok), TypeName("Tab there")},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QCOMPARE(m_window->Profiles.size(), 5);
    QCOMPARE(m_window->Profiles[4].Name, QString("Tab there"));
}

void TestMainWindow::refusesArgumentsTheFileCannotCarry()
{
    QString text;
    // On row 0 the bad arguments are refused by a message box before any name dialog opens, so a
    // single answer is queued.
    m_window->ArgumentsEdit->setText("-title \"My phone\"");
    Answer({ClickBox(QMessageBox::Ok, nullptr, &text)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QVERIFY2(text.contains("double quote"), qPrintable(text));
    QCOMPARE(m_window->Profiles.size(), 4);

    m_window->ProfileList->setCurrentRow(1);
    // A line break set into the arguments is refused on Update as well, and Second's stored
    // arguments stay empty.
    m_window->ArgumentsEdit->setText("-a\n-b");
    Answer({ClickBox(QMessageBox::Ok)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QCOMPARE(m_window->Profiles[1].Arguments, QString());
    // The refused text stays in the edit, so the widgets still differ and the button stays
    // enabled.
    QVERIFY(m_window->AddUpdateProfileButton->isEnabled());

    // The file would read the header and its number as the profile's choice.
    m_window->ArgumentsEdit->setText("-a [Input] 1");
    Answer({ClickBox(QMessageBox::Ok, nullptr, &text)},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    // The message asks for "[Input]" as a word of its own; the stored arguments stay as they were.
    QVERIFY2(text.contains("[Input] as a word of its own"), qPrintable(text));
    QCOMPARE(m_window->Profiles[1].Arguments, QString());
}

// The file is written in the system encoding: on Windows the ANSI code page,
// which under code page 1252 has no Cyrillic letters; on Linux UTF-8, which
// has them all.
void TestMainWindow::codePageDecidesOverCyrillic()
{
    // The name is written with Cyrillic letters only.
    const QString name = QString::fromUtf8("Телефон");
    Combo(3)->setCurrentIndex(1);
#ifdef Q_OS_WIN
    // GetACP returns the active ANSI code page; under any other page the refused letters and the
    // message would differ.
    if (GetACP() != 1252)
        QSKIP("the expected messages are those of code page 1252, which scripts/wine-run.sh sets");
    const QString lost = QString::fromUtf8("characters that the system's code page cannot hold (Т, е, л, ф, о, н)");
    QString text, shownAgain;
    // The name is pasted through the clipboard and accepted with OK; the message box is answered
    // and the reopened dialog cancelled.
    Answer({PasteNameAndAccept(name), ClickBox(QMessageBox::Ok, nullptr, &text), TypeName("", false, &shownAgain)},
           [&] { Click("AddUpdateProfileButton"); });
    // The message lists each letter the code page cannot hold, separated by commas, inside the
    // sentence built around it.
    QCOMPARE(text, "A profile name cannot contain " + lost + ". Please choose another name.");
    QCOMPARE(shownAgain, name);
    QCOMPARE(m_window->Profiles.size(), 4);

    // Arguments with the same letters are refused by a message box too, before any name dialog.
    m_window->ArgumentsEdit->setText("-title " + name);
    Answer({ClickBox(QMessageBox::Ok, nullptr, &text)}, [&] { Click("AddUpdateProfileButton"); });
    QVERIFY2(text.contains(lost), qPrintable(text));
    QCOMPARE(m_window->Profiles.size(), 4);
    // After the window is destroyed, the file read back holds no profile with that name.
    QVERIFY(!ProfileNames(SavedConfig().Profiles).contains(name));
#else
    // Where UTF-8 is the system encoding, the same pasted name is added without any message box.
    Answer({PasteNameAndAccept(name)}, [&] { Click("AddUpdateProfileButton"); });
    QCOMPARE(m_window->Profiles.size(), 5);
    // The name survives writing and reading the file unchanged.
    QVERIFY(ProfileNames(SavedConfig().Profiles).contains(name));
#endif
}

void TestMainWindow::profileNameRefusesPastedLineBreak()
{
    Combo(3)->setCurrentIndex(1);
    QString text, shownAgain;
    // The line break comes in by paste; the reopened dialog is cancelled after recording what it
    // holds.
    Answer({PasteNameAndAccept("Odd\nname"), ClickBox(QMessageBox::Ok, nullptr, &text), TypeName("", false, &shownAgain)},
           [&] { Click("AddUpdateProfileButton"); });
    QCOMPARE(text, QString("A profile name cannot contain a line break. Please choose another name."));
    // The refused name comes back with its line break, just as pasted.
    QCOMPARE(shownAgain, QString("Odd\nname"));
    QCOMPARE(m_window->Profiles.size(), 4);
}

void TestMainWindow::addDialogsRefusePastedLineBreak_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("numbers");
    // The resolution dialog has a name edit and two number edits, width and height; the pixel
    // density dialog has one.
    QTest::newRow("resolution") << "AddResolutionButton" << 1 << QStringList{"480", "800"};
    QTest::newRow("pixel density") << "AddPixelDensityButton" << 2 << QStringList{"240"};
}

void TestMainWindow::addDialogsRefusePastedLineBreak()
{
    QFETCH(QString, button);
    QFETCH(int, section);
    QFETCH(QStringList, numbers);
    // A copy of the entries, taken before the dialog opens, to compare with afterwards.
    const QList<ConfigEntry> before = m_window->Sections[section].Entries;
    bool okEnabled = true;
    QString shownRefusal;
    // The answer captures by reference the variables the test reads after Answer returns; it makes
    // the name the only invalid field, reads the OK button's state and the name edit's tooltip,
    // then cancels.
    const ModalAnswer pasteThenGiveUp = [&](QWidget* modal) {
        PasteIntoFirstEdit(modal, "Odd\r\nname");
        const auto edits = modal->findChildren<QLineEdit*>();
        // One name edit followed by one edit per number; the numbers go into the edits after the
        // first, in order.
        QCOMPARE(edits.size(), 1 + numbers.size());
        for (int i = 0; i < numbers.size(); ++i)
            QTest::keyClicks(edits[i + 1], numbers[i]);
        // OK is found by caption and dereferenced unchecked, so the dialog must have a button
        // captioned exactly "OK".
        okEnabled = ButtonWithText(modal, "OK")->isEnabled();
        shownRefusal = edits[0]->toolTip();
        QTest::mouseClick(ButtonWithText(modal, "Cancel"), Qt::LeftButton);
    };
    Answer({pasteThenGiveUp}, [&] { Click(button); });
    QVERIFY(!okEnabled);
    QCOMPARE(shownRefusal, QString("Name cannot contain a line break."));
    // Cancelling leaves the section's entries as they were.
    QCOMPARE(m_window->Sections[section].Entries, before);
    // The file read back holds no entry named by the text before the line break.
    QVERIFY(!SavedConfig().Sections[section].Entries.contains(ConfigEntry{"Odd", ""}));
}

void TestMainWindow::widgetsHaveObjectNames()
{
    const QStringList buttons = {"AddUpdateProfileButton", "RemoveProfileButton", "AddResolutionButton",
                                 "RemoveResolutionButton", "AddPixelDensityButton", "RemovePixelDensityButton",
                                 "HelpButton", "LaunchButton"};
    // Each name must occur exactly once so that findChild by name cannot pick the wrong button.
    for (const QString& name : buttons)
        QCOMPARE(m_window->findChildren<QPushButton*>(name).size(), 1);
    // Each object name belongs to the widget the window also exposes as a member.
    QCOMPARE(m_window->findChild<QPushButton*>("AddUpdateProfileButton"), m_window->AddUpdateProfileButton);
    QCOMPARE(m_window->findChild<QPushButton*>("RemoveResolutionButton"), m_window->RemoveResolutionButton);
    QCOMPARE(m_window->findChild<QLineEdit*>("ArgumentsEdit"), m_window->ArgumentsEdit);
    QCOMPARE(m_window->findChild<QListWidget*>("ProfileList"), m_window->ProfileList);
    QCOMPARE(m_window->findChild<QComboBox*>("ResolutionComboBox"), Combo(1));
    QCOMPARE(m_window->findChild<QComboBox*>("PixelDensityComboBox"), Combo(2));
    QCOMPARE(m_window->findChild<QComboBox*>("InputComboBox"), Combo(3));
}

void TestMainWindow::removesProfile_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    // Removing Second, in the middle, keeps the order of the other three.
    QTest::newRow("middle") << 1 << QStringList{"First", "Broken", "Fourth"};
    QTest::newRow("last") << 3 << QStringList{"First", "Second", "Broken"};
}

void TestMainWindow::removesProfile()
{
    QFETCH(int, row);
    QFETCH(QStringList, left);
    const QString name = m_window->Profiles[row].Name;
    m_window->ProfileList->setCurrentRow(row);
    QString title, text;
    Answer({ClickBox(QMessageBox::Ok, &title, &text)},
           [&] { QTest::mouseClick(m_window->RemoveProfileButton, Qt::LeftButton); });
    QCOMPARE(title, QString("Confirm Remove Profile"));
    // The question ends with the profile's name after a blank line.
    QCOMPARE(text, "Are you sure you want to remove this profile?\n\n" + name);
    QCOMPARE(ProfileNames(m_window->Profiles), left);
    QCOMPARE(m_window->ProfileList->count(), left.size());
    for (int r = 0; r < left.size(); ++r)
        QCOMPARE(m_window->ProfileList->item(r)->text(), left[r]);
    // Whichever row was removed, the selection returns to the first profile, its combos and the
    // Add caption.
    QCOMPARE(m_window->ProfileList->currentRow(), 0);
    QCOMPARE(ComboIndices(), QList<qint32>({2, 1, 0}));
    QVERIFY(!m_window->RemoveProfileButton->isEnabled());
    QCOMPARE(m_window->AddUpdateProfileButton->text(), QString("Add"));
}

void TestMainWindow::cancelledRemoveChangesNothing()
{
    m_window->ProfileList->setCurrentRow(2);
    // Cancelling the question keeps all four profiles and the selection on Broken.
    Answer({ClickBox(QMessageBox::Cancel)}, [&] { QTest::mouseClick(m_window->RemoveProfileButton, Qt::LeftButton); });
    QCOMPARE(m_window->Profiles.size(), 4);
    QCOMPARE(m_window->ProfileList->currentRow(), 2);
}

void TestMainWindow::mnemonics()
{
    m_window->activateWindow();
    // Alt+A is the mnemonic of the Arguments label, whose buddy is the edit, so focus moves there.
    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), m_window->ArgumentsEdit);
}

void TestMainWindow::failedLaunchIsReported()
{
    // The test's own folder has no emulator; Alt+L presses Launch.
    m_window->activateWindow();
    QString title, text;
    Answer({ClickBox(QMessageBox::Ok, &title, &text)},
           [&] { QTest::keyClick(m_window.get(), Qt::Key_L, Qt::AltModifier); });
    // The failure is reported in a box with this title, answered with OK.
    QCOMPARE(title, QString("Mirelva Emulator Launcher"));
    QCOMPARE(text, QString("Failed to start Mirelva Emulator!"));
    // A failed launch leaves the window open with the same selection and combos.
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->ProfileList->currentRow(), 0);
    QCOMPARE(ComboIndices(), QList<qint32>({2, 1, 0}));
}

void TestMainWindow::profileListSize()
{
    Combo(3)->setCurrentIndex(1);
    const int before = m_window->ProfileList->sizeHint().width();
    // The hint's height is 192 whatever the number of profiles, while its width follows the
    // longest name.
    QCOMPARE(m_window->ProfileList->sizeHint().height(), 192);
    Answer({TypeName("A much, much longer profile name than any other")},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QVERIFY(m_window->ProfileList->sizeHint().width() > before);
    QCOMPARE(m_window->ProfileList->sizeHint().height(), 192);
}

void TestMainWindow::changesAreSavedAtExit()
{
    Combo(3)->setCurrentIndex(1);
    // "Added" takes the first profile's values with input changed to 1, hence {2, 1, 1} in the
    // file.
    Answer({TypeName("Added")}, [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    m_window->ProfileList->setCurrentRow(1);
    // Second is removed; afterwards row 2 is Fourth, whose arguments are then updated.
    Answer({ClickBox(QMessageBox::Ok)}, [&] { QTest::mouseClick(m_window->RemoveProfileButton, Qt::LeftButton); });
    m_window->ProfileList->setCurrentRow(2);
    m_window->ArgumentsEdit->setText("  -kept  ");
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton);
    const QList<Profile> held = m_window->Profiles;

    const ConfigContents saved = SavedConfig();
    QCOMPARE(ProfileNames(saved.Profiles), QStringList({"First", "Broken", "Fourth", "Added"}));
    for (int p = 0; p < held.size(); ++p) {
        QCOMPARE(saved.Profiles[p].Indices, held[p].Indices);
        // Arguments are compared trimmed because the file does not keep them exactly as stored in
        // memory.
        QCOMPARE(saved.Profiles[p].Arguments.trimmed(), held[p].Arguments.trimmed());
    }
    // "  -kept  " was set in the edit and reads back from the file as " -kept".
    QCOMPARE(saved.Profiles[2].Arguments, QString(" -kept"));
    QCOMPARE(saved.Profiles[3].Indices, QList<qint32>({2, 1, 1}));
}

void TestMainWindow::addsResolution_data()
{
    // The screen size is read again in the test function itself so that the message text can be
    // checked.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("answer"); // empty: no question expected
    QTest::addColumn<bool>("added");
    QTest::newRow("fits") << QSize(screen.width() / 2, screen.height() / 2) << "" << true;
    // A size equal to the screen is added without a question; only a width or height past it asks.
    QTest::newRow("exactly the screen") << screen << "" << true;
    // One pixel taller than the screen asks; answering Yes still adds the entry.
    QTest::newRow("too tall, yes") << QSize(screen.width() / 2, screen.height() + 1) << "Yes" << true;
    // One pixel wider than the screen asks; answering No adds nothing.
    QTest::newRow("too wide, no") << QSize(screen.width() + 1, 10) << "No" << false;
}

void TestMainWindow::addsResolution()
{
    QFETCH(QSize, size);
    QFETCH(QString, answer);
    QFETCH(bool, added);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The dialog's fields are the name, width and height; the name's blanks at both ends are kept.
    QList<ModalAnswer> answers{FillDialog({" Tall one ", QString::number(size.width()), QString::number(size.height())})};
    QString title, text;
    if (!answer.isEmpty())
        answers << ClickBoxButton(answer, &title, &text);
    Answer(answers, [&] { Click("AddResolutionButton"); });
    if (!answer.isEmpty()) {
        QCOMPARE(title, QString("Resolution bigger than the current screen size!"));
        QCOMPARE(text, QString("You are trying to add: %1x%2\nbut the current screen resolution is: %3x%4\n\nAre you sure ?")
                           .arg(size.width()).arg(size.height()).arg(screen.width()).arg(screen.height()));
    }
    const QList<ConfigEntry>& entries = m_window->Sections[1].Entries;
    // The file gives three resolution entries; an accepted one is appended as the fourth.
    QCOMPARE(entries.size(), added ? 4 : 3);
    QCOMPARE(Combo(1)->count(), entries.size());
    if (!added) {
        // Declining leaves the combo on C, the first profile's resolution.
        QCOMPARE(Combo(1)->currentIndex(), 2);
        return;
    }
    QCOMPARE(entries[3].Name, QString(" Tall one "));
    // The stored value is built from the two numbers, for instance " -windowsize 540x960" for half
    // of a 1080x1920 screen.
    QCOMPARE(entries[3].Value, QString(" -windowsize %1x%2").arg(size.width()).arg(size.height()));
    QCOMPARE(Combo(1)->itemText(3), QString(" Tall one "));
    // The new entry becomes current, so the widgets now differ from the first profile and Add is
    // enabled.
    QCOMPARE(Combo(1)->currentIndex(), 3);
    QVERIFY(m_window->RemoveResolutionButton->isEnabled());
    QVERIFY(m_window->AddUpdateProfileButton->isEnabled());
}

void TestMainWindow::addsPixelDensityWithoutQuestion()
{
    // 2147483647, the largest qint32, is accepted, and no question about the screen is asked for
    // pixel density.
    Answer({FillDialog({"Huge", "2147483647"})}, [&] { Click("AddPixelDensityButton"); });
    QCOMPARE(m_window->Sections[2].Entries.size(), 3);
    // The value is built as " -ppi " followed by the typed number.
    QCOMPARE(m_window->Sections[2].Entries[2].Value, QString(" -ppi 2147483647"));
    QCOMPARE(Combo(2)->currentIndex(), 2);
    QVERIFY(m_window->RemovePixelDensityButton->isEnabled());
    // A cancelled dialog adds nothing.
    Answer({FillDialog({"x", "1"}, "Cancel")}, [&] { Click("AddPixelDensityButton"); });
    QCOMPARE(m_window->Sections[2].Entries.size(), 3);
}

void TestMainWindow::removesUnusedValueWithoutQuestion()
{
    Answer({FillDialog({"Unused", "100"})}, [&] { Click("AddPixelDensityButton"); });
    QCOMPARE(Combo(2)->currentIndex(), 2);
    // No answer is queued: no profile uses the new entry, so it is removed without a question.
    QTest::mouseClick(m_window->RemovePixelDensityButton, Qt::LeftButton);
    QCOMPARE(m_window->Sections[2].Entries.size(), 2);
    QCOMPARE(Combo(2)->count(), 2);
    // After the removal the combo falls back to index 0, which the first profile does not store,
    // and the remove button turns off.
    QCOMPARE(Combo(2)->currentIndex(), 0);
    QVERIFY(!m_window->RemovePixelDensityButton->isEnabled());
}

void TestMainWindow::removingUsedValueAsks()
{
    // Choosing another entry and then High again is what enables Remove Pixel Density, which the
    // first profile's own selection does not.
    Combo(2)->setCurrentIndex(0);
    Combo(2)->setCurrentIndex(1); // High, used by First and Fourth
    QString title, text;
    Answer({ClickBox(QMessageBox::No, &title, &text)},
           [&] { QTest::mouseClick(m_window->RemovePixelDensityButton, Qt::LeftButton); });
    QCOMPARE(title, QString("Confirm remove pixel density"));
    // The question lists each profile that uses the entry, each name followed by a line break.
    QCOMPARE(text, QString("The following profiles use this option, are you sure you want to continue?\n\nFirst\nFourth\n"));
    // Answering No leaves the entries and every profile as they were.
    QCOMPARE(m_window->Sections[2].Entries.size(), 2);
    QCOMPARE(m_window->Profiles[0].Indices, QList<qint32>({2, 1, 0}));
    QCOMPARE(m_window->Profiles[3].Arguments, QString());

    Answer({ClickBox(QMessageBox::Yes)}, [&] { QTest::mouseClick(m_window->RemovePixelDensityButton, Qt::LeftButton); });
    QCOMPARE(m_window->Sections[2].Entries.size(), 1);
    QCOMPARE(Combo(2)->count(), 1);
    QCOMPARE(Combo(2)->currentIndex(), 0);
    QVERIFY(!m_window->RemovePixelDensityButton->isEnabled());
    // Index 1 was removed, so First now points at index 0 and the removed entry's value " -ppi
    // 320" is appended to its arguments, keeping the option it launched with.
    QCOMPARE(m_window->Profiles[0].Indices, QList<qint32>({2, 0, 0}));
    QCOMPARE(m_window->Profiles[0].Arguments, QString(" -first  -ppi 320"));
    // Fourth also used High: {1, 1, 1} becomes {1, 0, 1}, and its empty arguments become the
    // removed value.
    QCOMPARE(m_window->Profiles[3].Indices, QList<qint32>({1, 0, 1}));
    QCOMPARE(m_window->Profiles[3].Arguments, QString(" -ppi 320"));
    // The shown profile was repaired, not the widgets: they now differ.
    QCOMPARE(m_window->ArgumentsEdit->text(), QString(" -first"));
    QVERIFY(m_window->AddUpdateProfileButton->isEnabled());
}

void TestMainWindow::removingRepairsProfiles()
{
    // Entries A, B, C and a fourth D; remove C, used by First, while Broken
    // points past the end and Fourth uses B.
    Answer({FillDialog({"D", "10", "10"})}, [&] { Click("AddResolutionButton"); });
    m_window->ProfileList->setCurrentRow(1);
    // Second is switched to D at index 3 and updated.
    Combo(1)->setCurrentIndex(3);
    QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); // Second now uses D
    m_window->ProfileList->setCurrentRow(0);
    // Back on the first profile, the combo shows C, which is the entry removed below.
    QCOMPARE(Combo(1)->currentIndex(), 2);
    Answer({ClickBox(QMessageBox::Yes)}, [&] { QTest::mouseClick(m_window->RemoveResolutionButton, Qt::LeftButton); });

    QStringList names;
    for (int i = 0; i < Combo(1)->count(); ++i)
        names << Combo(1)->itemText(i);
    QCOMPARE(names, QStringList({"A", "B", "D"}));
    QCOMPARE(Combo(1)->currentIndex(), 0);
    // First points at index 0 and keeps C's size through its arguments.
    QCOMPARE(m_window->Profiles[0].Indices[0], 0);
    QVERIFY(m_window->Profiles[0].Arguments.endsWith(" -windowsize 1080x1920"));
    // D moved from index 3 to 2 when C was taken out before it.
    QCOMPARE(m_window->Profiles[1].Indices[0], 2); // still D
    QCOMPARE(m_window->Profiles[2].Indices[0], 2); // past the end before and after
    QCOMPARE(m_window->Profiles[3].Indices[0], 1); // still B
    // B's index is unchanged and Fourth's arguments gain nothing, since only users of the removed
    // entry are repaired.
    QCOMPARE(m_window->Profiles[3].Arguments, QString());
}

void TestMainWindow::removeWithoutCurrentItemDoesNothing()
{
    m_window->ProfileList->setCurrentRow(2); // stored indices name no entry
    QCOMPARE(Combo(1)->currentIndex(), -1);
    // The button stays enabled on Broken, whose combo has no current item, but clicking it removes
    // nothing.
    QVERIFY(m_window->RemoveResolutionButton->isEnabled());
    QTest::mouseClick(m_window->RemoveResolutionButton, Qt::LeftButton);
    QCOMPARE(m_window->Sections[1].Entries.size(), 3);
    QCOMPARE(Combo(1)->currentIndex(), -1);
    // Broken's stored indices are not touched either.
    QCOMPARE(m_window->Profiles[2].Indices, QList<qint32>({3, -1, 2}));
}

void TestMainWindow::repairedProfilesAreSaved()
{
    // The same re-selection as in removingUsedValueAsks enables the remove button.
    Combo(2)->setCurrentIndex(0);
    Combo(2)->setCurrentIndex(1);
    Answer({ClickBox(QMessageBox::Yes)}, [&] { QTest::mouseClick(m_window->RemovePixelDensityButton, Qt::LeftButton); });
    const ConfigContents saved = SavedConfig();
    QCOMPARE(saved.Sections[2].Entries.size(), 1);
    QCOMPARE(saved.Profiles[0].Indices, QList<qint32>({2, 0, 0}));
    // In memory the arguments read " -first  -ppi 320" with two blanks; the file read back holds
    // one.
    QCOMPARE(saved.Profiles[0].Arguments, QString(" -first -ppi 320"));
    QCOMPARE(saved.Profiles[3].Arguments, QString(" -ppi 320"));
    // Broken's indices, which name no entry, are written back as they were.
    QCOMPARE(saved.Profiles[2].Indices, QList<qint32>({3, -1, 2}));
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("list") << "ProfileList" << "Profiles" << "";
    QTest::newRow("add profile") << "AddUpdateProfileButton" << "Add profile" << "";
    // Only Remove Profile and Help name their keys in a tooltip; every other widget has no tooltip
    // at all.
    QTest::newRow("remove profile") << "RemoveProfileButton" << "Remove profile" << "Remove profile (Del)";
    QTest::newRow("add resolution") << "AddResolutionButton" << "Add resolution" << "";
    QTest::newRow("remove resolution") << "RemoveResolutionButton" << "Remove resolution" << "";
    QTest::newRow("add pixel density") << "AddPixelDensityButton" << "Add pixel density" << "";
    QTest::newRow("remove pixel density") << "RemovePixelDensityButton" << "Remove pixel density" << "";
    QTest::newRow("arguments") << "ArgumentsEdit" << "Arguments" << "";
    QTest::newRow("launch") << "LaunchButton" << "Launch" << "";
    QTest::newRow("help") << "HelpButton" << "Help" << "Help (F1)";
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, objectName);
    QFETCH(QString, name);
    QFETCH(QString, toolTip);
    auto* widget = m_window->findChild<QWidget*>(objectName);
    QVERIFY(widget);
    QCOMPARE(Accessible(widget)->text(QAccessible::Name), name);
    QCOMPARE(widget->toolTip(), toolTip);
}

void TestMainWindow::addUpdateNameFollowsCaption()
{
    QAccessibleInterface* button = Accessible(m_window->AddUpdateProfileButton);
    // Rows 1, 0 and 3 take the caption from Update to Add and back, so the name is checked after
    // each change.
    for (const int row : {1, 0, 3}) {
        m_window->ProfileList->setCurrentRow(row);
        const QString caption = m_window->AddUpdateProfileButton->text();
        QCOMPARE(caption, row == 0 ? QString("Add") : QString("Update"));
        // The accessible name is the caption followed by " profile".
        QCOMPARE(button->text(QAccessible::Name), caption + " profile");
    }
}

void TestMainWindow::fieldsAreLabelled_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("label");
    QTest::newRow("resolution") << "ResolutionComboBox" << "Resolution";
    QTest::newRow("pixel density") << "PixelDensityComboBox" << "Pixel Density";
    QTest::newRow("input") << "InputComboBox" << "Input";
    QTest::newRow("arguments") << "ArgumentsEdit" << "Arguments";
}

void TestMainWindow::fieldsAreLabelled()
{
    QFETCH(QString, objectName);
    QFETCH(QString, label);
    auto* field = m_window->findChild<QWidget*>(objectName);
    QVERIFY(field);
    // The group box around the field labels it too.
    QCOMPARE(LabelledBy(field), (QStringList{label, "Profile"}));
    // The buddy changes nothing on screen: the label shows the title as it was.
    const auto labels = m_window->findChildren<QLabel*>();
    // The label is found by its buddy, the widget it focuses through its mnemonic.
    const auto shown = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel* l) { return l->buddy() == field; });
    QVERIFY(shown != labels.cend());
    // Dropping the mnemonic ampersand leaves the title the label is compared with.
    QCOMPARE((*shown)->text().remove(u'&'), label);

    // A combo box's name is its label on Windows (what UI Automation gets);
    // over AT-SPI Qt names it by its current value and ties the label to it
    // through the relation above, as screen readers there expect.
#ifdef Q_OS_WIN
    QCOMPARE(Accessible(field)->text(QAccessible::Name), label);
#else
    // A field that is not a combo box, the arguments edit, is named by its label on every
    // platform.
    auto* combo = qobject_cast<QComboBox*>(field);
    QCOMPARE(Accessible(field)->text(QAccessible::Name), combo ? combo->currentText() : label);
#endif
}

void TestMainWindow::launchDescriptionFollowsSelection()
{
    QAccessibleInterface* launch = Accessible(m_window->findChild<QPushButton*>("LaunchButton"));
    // The description is built from the values of the resolution, pixel density and input entries,
    // followed by the arguments.
    QCOMPARE(launch->text(QAccessible::Description),
             QString("Starts MirelvaEmu.exe with -windowsize 1080x1920 -ppi 320 -input touch -first"));
    Combo(1)->setCurrentIndex(0);
    // The quotes group the two words into one argument; the description shows them without quotes.
    QTest::keyClicks(m_window->ArgumentsEdit, " \"two words\"");
    QCOMPARE(launch->text(QAccessible::Description),
             QString("Starts MirelvaEmu.exe with -windowsize 480x800 -ppi 320 -input touch -first two words"));
    // Row 1 shows Second's own values with no arguments, replacing the edited ones.
    m_window->ProfileList->setCurrentRow(1);
    QCOMPARE(launch->text(QAccessible::Description),
             QString("Starts MirelvaEmu.exe with -windowsize 480x800 -ppi 160 -input mouse"));
}

void TestMainWindow::tabFollowsReadingOrder()
{
    const QStringList reading = {"ProfileList", "AddUpdateProfileButton", "RemoveProfileButton",
                                 "ResolutionComboBox", "AddResolutionButton", "RemoveResolutionButton",
                                 "PixelDensityComboBox", "AddPixelDensityButton", "RemovePixelDensityButton",
                                 "InputComboBox", "ArgumentsEdit", "LaunchButton", "HelpButton"};
    // The focus chain also holds widgets inside these (a list's viewport);
    // Tab reaches only those that take focus by it.
    QStringList chain;
    QWidget* widget = m_window->ProfileList;
    do {
        if (reading.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != m_window->ProfileList && chain.size() <= reading.size());
    QCOMPARE(chain, reading);

    // Walked with the key itself, from the list, on a profile that enables
    // every button.
    m_window->ProfileList->setCurrentRow(3);
    Combo(1)->setCurrentIndex(2);
    // Remove stays disabled until the pixel density is chosen again.
    Combo(2)->setCurrentIndex(0);
    Combo(2)->setCurrentIndex(1);
    m_window->activateWindow();
    // Keys reach the focused widget only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->ProfileList->setFocus();
    QStringList walked{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < reading.size(); ++i) {
        // Each Tab is sent to whatever widget has focus at that moment, as a keyboard would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, reading);
}

void TestMainWindow::deleteKeyRemovesLikeRemoveButton_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("first row: no question") << 0 << false << QStringList{"First", "Second", "Broken", "Fourth"};
    QTest::newRow("cancelled") << 2 << false << QStringList{"First", "Second", "Broken", "Fourth"};
    QTest::newRow("confirmed") << 2 << true << QStringList{"First", "Second", "Fourth"};
}

void TestMainWindow::deleteKeyRemovesLikeRemoveButton()
{
    QFETCH(int, row);
    QFETCH(bool, confirm);
    QFETCH(QStringList, left);
    m_window->ProfileList->setCurrentRow(row);
    QCOMPARE(m_window->RemoveProfileButton->isEnabled(), row != 0);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->ProfileList->setFocus();

    QString title, text;
    bool asked = false;
    {
        ModalAnswers answering({[&](QWidget* modal) {
            asked = true;
            // ClickBox returns an answer that is called right away with the same dialog, so asked
            // is set before the box is answered.
            ClickBox(confirm ? QMessageBox::Ok : QMessageBox::Cancel, &title, &text)(modal);
        }});
        QTest::keyClick(m_window->ProfileList, Qt::Key_Delete);
    }
    QCOMPARE(asked, row != 0);
    if (asked) {
        QCOMPARE(title, QString("Confirm Remove Profile"));
        // Row 2 is Broken, so the question names it.
        QCOMPARE(text, QString("Are you sure you want to remove this profile?\n\nBroken"));
    }
    QCOMPARE(ProfileNames(m_window->Profiles), left);
    QCOMPARE(m_window->ProfileList->count(), left.size());
}

void TestMainWindow::helpKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Keys and modifiers are stored as int columns and cast back when the key is sent.
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier);
}

void TestMainWindow::helpKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The recorder lives to the end of the test and unregisters itself when it is destroyed.
    const UrlRecorder browser;
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->ArgumentsEdit->setFocus();
    QTest::keyClick(m_window->ArgumentsEdit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // QTRY_COMPARE polls, so the URL may arrive after the key press has returned.
    QTRY_COMPARE(browser.Opened.size(), 1);
    // The help page is expected as a local file next to the application's executable.
    QCOMPARE(browser.Opened[0], QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/LauncherHelp.html"));
}

void TestMainWindow::nameDialogIsLabelled()
{
    Combo(3)->setCurrentIndex(1);
    QStringList labels;
    // The answer reads the name edit's labels while the dialog is open, then cancels it with an
    // empty name.
    Answer({[&](QWidget* modal) {
        labels = LabelledBy(modal->findChild<QLineEdit*>());
        TypeName("", false)(modal);
    }},
           [&] { QTest::mouseClick(m_window->AddUpdateProfileButton, Qt::LeftButton); });
    QCOMPARE(labels, QStringList{"Enter the name for the new profile"});
}

// QTEST_MAIN supplies main with an application object; the moc file is included because this file
// declares Q_OBJECT classes.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
