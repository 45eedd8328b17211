/*
 * Drives AddDlg through QTest: each slot builds the dialog from a list of field descriptions, then
 * types, pastes or sets text in its line edits and checks that the OK button's enabled state, the
 * edit's tooltip and a visible refusal label follow that text. Fields are read back through the
 * dialog's own Fields copy, whose Edit pointers the dialog fills in, and through OkButton. Each
 * _data slot feeds rows to the slot of the same name without the suffix. The last two slots check
 * through QAccessible that each edit is named and labelled by its label text and that the refusal
 * label has the alert role.
 */
#include "AddDlg.h"
#include "StorableText.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>


class TestAddDlg final : public QObject
{
    Q_OBJECT

private slots:
    // A _data slot adds one column per QFETCH of its partner and one row per case, so the partner
    // runs once for each row.
    void okFollowsInput_data();
    void okFollowsInput();
    void numberFieldRefusesKeystrokes();
    void everyFieldMustBeAcceptable();
    void refusedTextKeepsOkDisabled();
    void pastedLineBreakIsRefused_data();
    void pastedLineBreakIsRefused();
    void fieldsAreLabelled();
    void refusalReadsAsAlert();
};

void TestAddDlg::okFollowsInput_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // The kind travels through the table as an int and is cast back to AddDlgFieldKind when the
    // dialog is built.
    const int text = int(AddDlgFieldKind::Text), number = int(AddDlgFieldKind::Number);
    QTest::newRow("text empty") << text << "" << false;
    // A text field takes any non-empty text, blanks included; only the empty string keeps OK
    // disabled.
    QTest::newRow("text spaces") << text << "   " << true;
    QTest::newRow("text letters") << text << "Phone" << true;
    QTest::newRow("number empty") << number << "" << false;
    // A number field takes a decimal integer with no leading zero that fits in a signed 32-bit
    // int: "10" and 2147483647 pass, while blanks, "0", letters and 2147483648 (one past the int
    // maximum) do not.
    QTest::newRow("number spaces") << number << "  " << false;
    QTest::newRow("number zero first") << number << "0" << false;
    QTest::newRow("number letters") << number << "abc" << false;
    QTest::newRow("number 10") << number << "10" << true;
    QTest::newRow("number largest") << number << "2147483647" << true;
    QTest::newRow("number too large") << number << "2147483648" << false;
}

void TestAddDlg::okFollowsInput()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // Each brace list gives a field's kind, label, an Edit pointer that the dialog fills in
    // itself, and an optional refusal check, left empty here.
    AddDlg dialog(nullptr, "Add", {{AddDlgFieldKind(kind), "Field:", nullptr, {}}});
    // A new dialog starts with its single field empty, which no kind accepts, so OK begins
    // disabled in every row.
    QVERIFY(!dialog.OkButton->isEnabled());
    // Typed where the validator lets it through, set directly otherwise.
    dialog.Fields[0].Edit->setText(text);
    QCOMPARE(dialog.OkButton->isEnabled(), ok);
}

void TestAddDlg::numberFieldRefusesKeystrokes()
{
    AddDlg dialog(nullptr, "Add", {{AddDlgFieldKind::Number, "Width:", nullptr, {}}});
    QLineEdit* edit = dialog.Fields[0].Edit;
    // Keystrokes go through the number validator one by one: the leading "0", "-", ".", blank, "a"
    // and "," are refused, while "1", "2" and "0" are kept, which leaves "120".
    QTest::keyClicks(edit, "0-1. a,20");
    QCOMPARE(edit->text(), QString("120"));
    // "120" has no leading zero and fits in an int, so the keystrokes that got through also enable
    // OK.
    QVERIFY(dialog.OkButton->isEnabled());
}

void TestAddDlg::everyFieldMustBeAcceptable()
{
    // Not const: the dialog's copy shares the list's data until it fills
    // in its own line edits, which must not show through.
    QList<AddDlgField> fields = {{AddDlgFieldKind::Text, "Name:", nullptr, {}},
                                 {AddDlgFieldKind::Number, "Width:", nullptr, {}},
                                 {AddDlgFieldKind::Number, "Height:", nullptr, {}}};
    AddDlg dialog(nullptr, "Add Resolution", fields);
    QCOMPARE(dialog.windowTitle(), QString("Add Resolution"));
    QCOMPARE(dialog.Fields.size(), 3);
    QTest::keyClicks(dialog.Fields[0].Edit, "Tall");
    QTest::keyClicks(dialog.Fields[1].Edit, "480");
    // Two of three fields filled is not enough: OK waits for every field.
    QVERIFY(!dialog.OkButton->isEnabled());
    QTest::keyClicks(dialog.Fields[2].Edit, "800");
    QVERIFY(dialog.OkButton->isEnabled());
    // Clearing one field disables OK again, so the state follows every change and is not latched
    // once it has been reached.
    dialog.Fields[1].Edit->clear();
    QVERIFY(!dialog.OkButton->isEnabled());
    QTest::keyClicks(dialog.Fields[1].Edit, "4");
    QVERIFY(dialog.OkButton->isEnabled());
    // The caller's list still holds null Edit pointers: the dialog filled in its own detached
    // copy.
    for (const AddDlgField& field : std::as_const(fields))
        QVERIFY(!field.Edit);
    // Each Edit in the dialog's copy must be one of the dialog's own child line edits.
    const auto edits = dialog.findChildren<QLineEdit*>();
    for (const AddDlgField& field : std::as_const(dialog.Fields))
        QVERIFY(edits.contains(field.Edit));

    // With zero fields there is nothing to accept, and OK stays disabled.
    AddDlg empty(nullptr, "Add", {});
    QVERIFY(!empty.OkButton->isEnabled());
}

void TestAddDlg::refusedTextKeepsOkDisabled()
{
    // UnstorableNameParts serves as the refusal check, so OK also waits on the rules for names
    // that the config file can store.
    AddDlg dialog(nullptr, "Add", {{AddDlgFieldKind::Text, "Name:", nullptr, UnstorableNameParts}});
    QLineEdit* edit = dialog.Fields[0].Edit;
    QTest::keyClicks(edit, "Say \"hi\"");
    QVERIFY(!dialog.OkButton->isEnabled());
    // The tooltip names the refused part, here the double quote that the typed text holds.
    QCOMPARE(edit->toolTip(), QString("Name cannot contain a double quote (\")."));
    edit->setText("a\\tb");
    QVERIFY(!dialog.OkButton->isEnabled());
    // "a\tb" in source is a real backslash followed by t, which names refuse; setText skips any
    // key filtering, so it reaches the check directly.
    QCOMPARE(edit->toolTip(), QString("Name cannot contain a backslash followed by t (\\t)."));
    edit->setText("a\\b t");
    // A backslash not followed by t is accepted, and the tooltip is cleared once the text is
    // accepted.
    QVERIFY(dialog.OkButton->isEnabled());
    QVERIFY(edit->toolTip().isEmpty());
}

void TestAddDlg::pastedLineBreakIsRefused_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("LF") << "Odd\nname";
    QTest::newRow("CR") << "Odd\rname";
    QTest::newRow("CR LF") << "Odd\r\nname";
}

void TestAddDlg::pastedLineBreakIsRefused()
{
    QFETCH(QString, pasted);
    AddDlg dialog(nullptr, "Add", {{AddDlgFieldKind::Text, "Name:", nullptr, UnstorableNameParts}});
    // The dialog is shown and exposed so that focus, the paste shortcut and the label's visibility
    // behave as in real use.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLineEdit* edit = dialog.Fields[0].Edit;
    QGuiApplication::clipboard()->setText(pasted);
    edit->setFocus();
    QTest::keySequence(edit, QKeySequence::Paste);
    // The pasted line break stays in the edit; the refusal comes from the check, not from dropping
    // characters.
    QCOMPARE(edit->text(), pasted);
    QVERIFY(!dialog.OkButton->isEnabled());
    QCOMPARE(edit->toolTip(), QString("Name cannot contain a line break."));
    // Besides the tooltip, a visible label in the dialog must carry the same refusal text.
    const auto labels = dialog.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel* label) {
        return label->isVisible() && label->text() == "Name cannot contain a line break.";
    }));
}

void TestAddDlg::fieldsAreLabelled()
{
    AddDlg dialog(nullptr, "Add Resolution",
                  {{AddDlgFieldKind::Text, "Name:", nullptr, {}},
                   {AddDlgFieldKind::Number, "Width:", nullptr, {}},
                   {AddDlgFieldKind::Number, "Height:", nullptr, {}}});
    for (const AddDlgField& field : std::as_const(dialog.Fields)) {
        // The accessible name and the single Label relation of each edit must both match the
        // field's label text.
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(field.Edit);
        QCOMPARE(edit->text(QAccessible::Name), field.Label);
        const auto labels = edit->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->text(QAccessible::Name), field.Label);
    }
}

// The refusal line is an alert, named by its text, so that a screen reader
// announces it as it appears (the alert events themselves reach a real
// accessibility bus: see tests/accessibility/).
void TestAddDlg::refusalReadsAsAlert()
{
    AddDlg dialog(nullptr, "Add", {{AddDlgFieldKind::Text, "Name:", nullptr, UnstorableNameParts}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The refusal label is found by its object name, so that name must stay "Refusal".
    auto* refusal = dialog.findChild<QLabel*>("Refusal");
    QVERIFY(refusal);
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(refusal);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    // With the empty field not yet refused, the alert starts hidden.
    QVERIFY(alert->state().invisible);
    dialog.Fields[0].Edit->setText("Odd\nname");
    // Setting refused text shows the alert, and its accessible name becomes the refusal text.
    QVERIFY(!alert->state().invisible);
    QCOMPARE(alert->text(QAccessible::Name), QString("Name cannot contain a line break."));
    dialog.Fields[0].Edit->setText("Fine");
    // Accepted text hides the alert again.
    QVERIFY(alert->state().invisible);
}

// QTEST_MAIN with widgets in use creates a QApplication, which the dialogs and the clipboard need.
QTEST_MAIN(TestAddDlg)
#include "tst_adddlg.moc"
