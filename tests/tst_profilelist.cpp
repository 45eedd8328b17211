// The profile list measures each name once and still lays out, scrolls and
// sizes itself exactly like the same list measuring every time: each case
// holds the list next to a twin whose delegate is the plain
// QStyledItemDelegate, and compares them before and after a change.

#include "ProfileQListWidget.h"
#include "SizeCachingDelegate.h"

#include <QApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTest>

#include <memory>

namespace {

// Counts how often the rows of a list are measured.
class MeasureCountingStyle final : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_ItemViewItem)
            ++ItemMeasures;
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    mutable int ItemMeasures = 0;
};

QStringList ManyNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Profile number %1").arg(i);
    return names;
}

// Names of many widths and heights, for lists to change.
QStringList VariedNames()
{
    QStringList names = ManyNames(40);
    names[7] = QStringLiteral("The widest name before the change");
    names[20] = QStringLiteral("The middle name, renamed or removed");
    names[30] = QStringLiteral("A name of many short words that is wider than the list is wide");
    names[33] = QStringLiteral("Two\nlines");
    return names;
}

// A profile list and its twin without the remembered sizes, alike in all
// else, shown side by side.
struct ListAndTwin
{
    explicit ListAndTwin(const QStringList& names)
    {
        // Only the twin's delegate is replaced, parented to the twin so it dies with it. The list
        // keeps the delegate it was built with, so any difference the comparisons find comes from
        // that delegate alone.
        twin.setItemDelegate(new QStyledItemDelegate(&twin));
        for (ProfileQListWidget* list : Both()) {
            list->addItems(names);
            list->setCurrentRow(0);
            // Both lists get the same size, row and visibility, so their scroll bar ranges and
            // item rectangles are comparable number for number.
            list->resize(260, 192);
            list->show();
        }
    }

    // The list comes first, so each change reaches the list before the twin. The pointers are only
    // valid while this object lives.
    QList<ProfileQListWidget*> Both() { return {&list, &twin}; }

    ProfileQListWidget list;
    ProfileQListWidget twin;
};

// Each value is one change after which the view must measure or lay out its rows again; Apply
// carries it out on one list.
enum class Change
{
    AppendLongName,
    InsertFirst,
    RemoveMiddle,
    RenameLonger,
    RenameShorter,
    RenameWithLineBreak,
    ClearAll,
    BiggerFont,
    OtherStyle,
    StyleSheet,
    RightToLeft,
    WordWrap,
    ItemFont,
    ItemIcon,
    ItemSizeHint,
    Disable,
};

// otherStyle must outlive the list.
void Apply(Change change, ProfileQListWidget* list, QStyle* otherStyle)
{
    // Taken before the change. With VariedNames' 40 rows this is row 20, the renamed-or-removed
    // name; a second RemoveMiddle then sees 39 rows and removes row 19.
    const int middle = list->count() / 2;
    switch (change) {
    case Change::AppendLongName:
        list->addItem(QStringLiteral("A much, much longer profile name than any other in the list"));
        break;
    case Change::InsertFirst:
        list->insertItem(0, QStringLiteral("Inserted in front, and wide"));
        break;
    case Change::RemoveMiddle:
        // takeItem hands the item back to the caller, so it is deleted here.
        delete list->takeItem(middle);
        break;
    case Change::RenameLonger:
        list->item(middle)->setText(QStringLiteral("Renamed to the widest name of all the names that the list holds, by far"));
        break;
    case Change::RenameShorter:
        list->item(middle)->setText(QStringLiteral("x"));
        break;
    case Change::RenameWithLineBreak:
        list->item(middle)->setText(QStringLiteral("First line\nsecond line"));
        break;
    case Change::ClearAll:
        list->clear();
        // The list is refilled so that the comparison afterwards still has rows to check; an empty
        // list would pass every row comparison vacuously.
        list->addItems({QStringLiteral("New"), QStringLiteral("Rows after clearing")});
        break;
    case Change::BiggerFont: {
        QFont font = list->font();
        // Applied twice, as followsChanges asks, the font ends four times its first point size.
        font.setPointSizeF(font.pointSizeF() * 2);
        list->setFont(font);
        break;
    }
    case Change::OtherStyle:
        list->setStyle(otherStyle);
        break;
    case Change::StyleSheet:
        // Toggles between two paddings. The first application sets 9px 14px, the second sees a
        // non-empty sheet and sets 2px 30px, so rows must grow and then shrink both ways.
        list->setStyleSheet(list->styleSheet().isEmpty() ? QStringLiteral("QListView::item { padding: 9px 14px; }")
                                                         : QStringLiteral("QListView::item { padding: 2px 30px; }"));
        break;
    case Change::RightToLeft:
        list->setLayoutDirection(Qt::RightToLeft);
        break;
    case Change::WordWrap:
        // Lets the name built wider than the list wrap onto more lines, which changes its row's
        // height.
        list->setWordWrap(true);
        break;
    case Change::ItemFont: {
        QFont font = list->font();
        font.setPointSizeF(font.pointSizeF() * 2);
        // Only the middle row gets the bigger font, so only that row's measure may change.
        list->item(middle)->setFont(font);
        break;
    }
    case Change::ItemIcon: {
        QPixmap pixmap(40, 40);
        pixmap.fill(Qt::red);
        // The icon size is set first, so the 40 by 40 decoration has room in the row's option when
        // its size is asked.
        list->setIconSize(QSize(40, 40));
        list->item(middle)->setIcon(QIcon(pixmap));
        break;
    }
    case Change::ItemSizeHint:
        // QStyledItemDelegate returns a valid SizeHintRole value as it stands, so the row must
        // report 333 by 44 without measuring its text.
        list->item(middle)->setSizeHint(QSize(333, 44));
        break;
    case Change::Disable:
        // Used only by the state tests; followsChanges_data has no row for it.
        list->setEnabled(false);
        break;
    }
}

} // namespace

// Lets Change be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Change)

class TestProfileList final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sameAsMeasuringEveryTime_data();
    void sameAsMeasuringEveryTime();
    void followsChanges_data();
    void followsChanges();
    void answersRightWhileTheModelChanges_data();
    void answersRightWhileTheModelChanges();
    void followsStatesUnderStyleSheet_data();
    void followsStatesUnderStyleSheet();
    void answersRightInEveryState_data();
    void answersRightInEveryState();
    void formatsByTheLocale();
    void measuresEachNameOnce();

private:
    static void CompareWithTwin(ListAndTwin& lists);
};

// Runs after each test row: it undoes an application style sheet set by the state tests, and
// checks that every window a test built was destroyed, so none leaks into the next row.
void TestProfileList::cleanup()
{
    qApp->setStyleSheet(QString());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Everything the view derives from the rows' sizes.
void TestProfileList::CompareWithTwin(ListAndTwin& lists)
{
    // Without this, both views could report their geometry from before the change and match for
    // the wrong reason.
    QCoreApplication::processEvents(); // the delayed item layout
    ProfileQListWidget& list = lists.list;
    ProfileQListWidget& twin = lists.twin;
    // Counts are checked first so the row loop below indexes valid items in both lists.
    QCOMPARE(list.count(), twin.count());
    QCOMPARE(list.sizeHint(), twin.sizeHint());
    QCOMPARE(list.sizeHintForColumn(0), twin.sizeHintForColumn(0));
    for (int row = 0; row < list.count(); ++row) {
        QCOMPARE(list.sizeHintForRow(row), twin.sizeHintForRow(row));
        // Rectangles hold positions, so one row measured wrongly shows up as an offset in every
        // row below it, not just in its own size.
        QCOMPARE(list.visualItemRect(list.item(row)), twin.visualItemRect(twin.item(row)));
    }
    // The scroll ranges follow the total width and height of all rows, so they catch a wrong size
    // in a row that was never laid out on screen.
    QCOMPARE(list.horizontalScrollBar()->maximum(), twin.horizontalScrollBar()->maximum());
    QCOMPARE(list.verticalScrollBar()->maximum(), twin.verticalScrollBar()->maximum());
}

void TestProfileList::sameAsMeasuringEveryTime_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("shipped") << QStringList{"Phone", "Tablet", "Small phone with mouse"};
    QTest::newRow("line breaks") << QStringList{"One line", "Two\nlines", "Three\nshort\nlines", "Ends with\n",
                                                "Carriage\rreturn", "CR LF\r\nbetween"};
    QTest::newRow("unicode separators") << QStringList{QStringLiteral("Line\u2028separator"),
                                                       QStringLiteral("Paragraph\u2029separator"), "Plain"};
    // 3000 capital Ws are far wider than the list, so the horizontal scroll range is driven by a
    // single row.
    QTest::newRow("long names") << QStringList{QString(3000, u'W'), "Short", QString(400, u'i') + "\nnext"};
    QTest::newRow("empty names") << QStringList{"", "", "Between empty ones", ""};
    QTest::newRow("blanks and tabs") << QStringList{"   ", "Tab\there", " Leading and trailing "};
    QTest::newRow("scripts") << QStringList{QStringLiteral("Übergröße"), QStringLiteral("עברית ו-English"),
                                            QStringLiteral("中文名字"), QStringLiteral("Emoji \U0001F600 face")};
    // Equal texts in different rows; each row is still compared on its own.
    QTest::newRow("duplicates") << QStringList{"Same", "Same", "Other", "Same"};
    // Enough rows that most start off screen, so scrolling to the bottom asks for rows never
    // measured while on screen.
    QTest::newRow("many") << ManyNames(2000);
}

void TestProfileList::sameAsMeasuringEveryTime()
{
    QFETCH(QStringList, names);
    ListAndTwin lists(names);
    CompareWithTwin(lists);
    // Stops after a first failure, so the scrolled comparison does not repeat the same mismatch.
    if (QTest::currentTestFailed())
        return;
    // Scrolled to the end and back, with every row asked for again.
    for (ProfileQListWidget* list : lists.Both())
        list->scrollToBottom();
    CompareWithTwin(lists);
}

void TestProfileList::followsChanges_data()
{
    QTest::addColumn<Change>("change");
    // How many times the change is applied; 2 where a second application differs from the first,
    // such as another insert, another removal or the font doubled again.
    QTest::addColumn<int>("times");
    QTest::newRow("append a longer name") << Change::AppendLongName << 2;
    QTest::newRow("insert in front") << Change::InsertFirst << 2;
    QTest::newRow("remove") << Change::RemoveMiddle << 2;
    QTest::newRow("rename longer") << Change::RenameLonger << 1;
    QTest::newRow("rename shorter") << Change::RenameShorter << 1;
    QTest::newRow("rename with a line break") << Change::RenameWithLineBreak << 1;
    QTest::newRow("clear and refill") << Change::ClearAll << 1;
    QTest::newRow("font") << Change::BiggerFont << 2;
    QTest::newRow("style") << Change::OtherStyle << 1;
    QTest::newRow("style sheet, then another") << Change::StyleSheet << 2;
    QTest::newRow("right to left") << Change::RightToLeft << 1;
    QTest::newRow("word wrap") << Change::WordWrap << 1;
    QTest::newRow("an item's font") << Change::ItemFont << 1;
    QTest::newRow("an item's icon") << Change::ItemIcon << 1;
    QTest::newRow("an item's size hint") << Change::ItemSizeHint << 1;
}

void TestProfileList::followsChanges()
{
    QFETCH(Change, change);
    QFETCH(int, times);
    // Declared before the lists, so it is destroyed after them and outlives the widgets that use
    // it as their style. QStyleFactory returns null when no such style is available, which the
    // check below reports.
    const std::unique_ptr<QStyle> otherStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(otherStyle);
    ListAndTwin lists(VariedNames());
    CompareWithTwin(lists); // every row is remembered now
    // Stops at the first failed comparison rather than applying the change again on top of it.
    for (int time = 0; time < times && !QTest::currentTestFailed(); ++time) {
        for (ProfileQListWidget* list : lists.Both())
            Apply(change, list, otherStyle.get());
        CompareWithTwin(lists);
    }
}

// Only changes that reach the model as inserted rows, removed rows or changed data, the three
// signals the probe listens to.
void TestProfileList::answersRightWhileTheModelChanges_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("insert in front") << Change::InsertFirst;
    QTest::newRow("remove") << Change::RemoveMiddle;
    QTest::newRow("rename longer") << Change::RenameLonger;
    QTest::newRow("rename with a line break") << Change::RenameWithLineBreak;
    QTest::newRow("an item's font") << Change::ItemFont;
    QTest::newRow("an item's icon") << Change::ItemIcon;
    QTest::newRow("an item's size hint") << Change::ItemSizeHint;
}

// The view reacts to a model's change before the delegate hears of it, and may
// ask for sizes meanwhile: a probe connected ahead of the delegate asks then.
void TestProfileList::answersRightWhileTheModelChanges()
{
    QFETCH(Change, change);
    ProfileQListWidget list;
    list.addItems(VariedNames());
    // The option is filled like the view's own, with its font and widget, so both delegates
    // measure as they would inside the view.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.widget = &list;

    const QAbstractItemModel* model = list.model();
    const QStyledItemDelegate plain;
    // Set only once the delegate exists; the lambda reads it by reference, so no signal may reach
    // the probe before then.
    SizeCachingDelegate* caching = nullptr;
    // Counts the probe's questions, so the test can tell that a signal actually triggered it after
    // the change.
    int asked = 0;
    QStringList wrong;
    const auto askForEveryRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            ++asked;
            if (caching->sizeHint(option, index) != plain.sizeHint(option, index))
                wrong << index.data().toString();
        }
    };
    QObject probe;
    connect(model, &QAbstractItemModel::rowsInserted, &probe, askForEveryRow);
    connect(model, &QAbstractItemModel::rowsRemoved, &probe, askForEveryRow);
    connect(model, &QAbstractItemModel::dataChanged, &probe, askForEveryRow);
    // Slots run in the order they were connected: this delegate hears of each
    // change only after the probe has asked.
    SizeCachingDelegate delegate(model, nullptr);
    caching = &delegate;
    // Every row is measured once here, so the caching delegate holds an answer for each row before
    // the change.
    askForEveryRow(); // every row remembered
    // Reset, so that a positive count afterwards can only come from signals the change emitted.
    asked = 0;

    // None of these changes uses a style, so no other style is passed.
    Apply(change, &list, nullptr);
    // Without at least one question the empty list of wrong rows would prove nothing.
    QVERIFY(asked > 0);
    QCOMPARE(wrong, QStringList());
}

namespace {

// Item padding that only one state of the list has.
const QString DisabledPadding = QStringLiteral("QListView::item:disabled { padding: 20px 20px; }");
// Applies only while the list's window is the active one.
const QString ActivePadding = QStringLiteral("QListView::item:active { padding: 20px 20px; }");
const QString InactivePadding = QStringLiteral("QListView::item:!active { padding: 20px 20px; }");
const QString HoverPadding = QStringLiteral("QListView::item:hover { padding: 20px 20px; }");

// Where a state sheet is set: on the list itself, on its parent widget, or on the whole
// application, the way a sheet given on the command line with -stylesheet is.
enum class SheetOn
{
    List,
    Parent,
    Application,
};

} // namespace

Q_DECLARE_METATYPE(SheetOn)

void TestProfileList::followsStatesUnderStyleSheet_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<SheetOn>("sheetOn");
    QTest::newRow(":disabled on the list") << DisabledPadding << SheetOn::List;
    QTest::newRow(":disabled through -stylesheet") << DisabledPadding << SheetOn::Application;
}

// A style sheet that sizes items by state, with the state changed once every
// row has been measured.
void TestProfileList::followsStatesUnderStyleSheet()
{
    QFETCH(QString, styleSheet);
    QFETCH(SheetOn, sheetOn);
    // Set before the lists are built, so both get it from the start; cleanup clears it again.
    if (sheetOn == SheetOn::Application)
        qApp->setStyleSheet(styleSheet);
    ListAndTwin lists(VariedNames());
    if (sheetOn == SheetOn::List) {
        for (ProfileQListWidget* list : lists.Both())
            list->setStyleSheet(styleSheet);
    }
    CompareWithTwin(lists);
    // Row 0's height in the twin while still enabled, kept to check that disabling changes it.
    const int enabledHeight = lists.twin.sizeHintForRow(0);
    for (ProfileQListWidget* list : lists.Both())
        Apply(Change::Disable, list, nullptr);
    // If the sheet sized both states alike, matching the twin afterwards would prove nothing.
    QVERIFY2(lists.twin.sizeHintForRow(0) != enabledHeight, "the style sheet sizes both states alike");
    CompareWithTwin(lists);
}

void TestProfileList::answersRightInEveryState_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<SheetOn>("sheetOn");
    QTest::addColumn<int>("firstState");
    QTest::addColumn<int>("secondState");
    // States are stored as int columns and cast back to QStyle::State below; active is enabled
    // plus State_Active.
    const int enabled = QStyle::State_Enabled;
    const int active = QStyle::State_Enabled | QStyle::State_Active;
    // Dropping State_Enabled makes the second state a disabled one, which the :disabled padding
    // matches.
    QTest::newRow(":disabled on the list") << DisabledPadding << SheetOn::List << active << int(QStyle::State_Active);
    QTest::newRow(":active on the list") << ActivePadding << SheetOn::List << enabled << active;
    // The first state is active and the second only enabled, so the :!active padding from the
    // parent applies only to the second.
    QTest::newRow(":!active on a parent") << InactivePadding << SheetOn::Parent << active << enabled;
    // The second state adds State_MouseOver to an active one, so only it matches :hover.
    QTest::newRow(":hover through -stylesheet") << HoverPadding << SheetOn::Application << active
                                                << int(active | QStyle::State_MouseOver);
}

// The delegate asked directly, as the view asks it, in one state and then in
// another; the plain delegate's answers differ between the two.
void TestProfileList::answersRightInEveryState()
{
    QFETCH(QString, styleSheet);
    QFETCH(SheetOn, sheetOn);
    QFETCH(int, firstState);
    QFETCH(int, secondState);
    // The parent owns the list and deletes it at the end of the test, and gives the Parent case a
    // widget to carry the sheet.
    QWidget parent;
    auto* list = new ProfileQListWidget(&parent);
    list->addItems(VariedNames());
    if (sheetOn == SheetOn::Application)
        qApp->setStyleSheet(styleSheet);
    else
        (sheetOn == SheetOn::List ? static_cast<QWidget*>(list) : &parent)->setStyleSheet(styleSheet);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.widget = list;

    const QAbstractItemModel* model = list->model();
    const QStyledItemDelegate plain;
    // Separate from the list's own delegate and asked directly with hand-made options, so no view
    // decides what it gets asked.
    SizeCachingDelegate caching(model, nullptr);
    const QModelIndex first = model->index(0, 0);
    QStyleOptionViewItem second = option;
    // The state is set after the copy, so the two options differ only in state.
    option.state = QStyle::State(firstState);
    second.state = QStyle::State(secondState);
    QVERIFY2(plain.sizeHint(option, first) != plain.sizeHint(second, first), "the style sheet sizes both states alike");
    // Every row is first measured in the first state, so the cache is full when the second state
    // asks for the same rows.
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(caching.sizeHint(option, model->index(row, 0)), plain.sizeHint(option, model->index(row, 0)));
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(caching.sizeHint(second, model->index(row, 0)), plain.sizeHint(second, model->index(row, 0)));
}

// A row whose display value is a number shows it as the locale writes it.
void TestProfileList::formatsByTheLocale()
{
    ProfileQListWidget list;
    list.addItems({QStringLiteral("Text")});
    // A row whose display data is a double, not text; QStyledItemDelegate formats such a value
    // with the option's locale before measuring it.
    auto* number = new QListWidgetItem;
    number->setData(Qt::DisplayRole, 1234567.25);
    list.addItem(number);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.widget = &list;
    // Two locales whose writing of the number differs in width, as the guard below checks.
    option.locale = QLocale::c();
    QStyleOptionViewItem other = option;
    other.locale = QLocale(QLocale::Arabic, QLocale::Egypt);

    // Row 1 is the number; row 0 holds plain text.
    const QModelIndex index = list.model()->index(1, 0);
    const QStyledItemDelegate plain;
    SizeCachingDelegate caching(list.model(), nullptr);
    QVERIFY2(plain.sizeHint(option, index) != plain.sizeHint(other, index), "both locales write the number alike");
    // Same index and same data in both calls, differing only in locale: an answer remembered from
    // the first call must not be returned for the second.
    QCOMPARE(caching.sizeHint(option, index), plain.sizeHint(option, index));
    QCOMPARE(caching.sizeHint(other, index), plain.sizeHint(other, index));
}

void TestProfileList::measuresEachNameOnce()
{
    // 500 names, so every row is measured once and the count can be checked exactly.
    const QStringList names = ManyNames(500);
    // Declared before the window, so it outlives the list that uses it; setStyle does not take
    // ownership.
    MeasureCountingStyle style;
    QWidget window;
    auto* list = new ProfileQListWidget(&window);
    // Set before any rows are added, so every measuring of a row goes through the counting style.
    list->setStyle(&style);
    list->addItems(names);
    list->setCurrentRow(0);
    window.show();
    // Waits until the window is shown, so the first layout has happened before anything is
    // counted.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    // Asks for the size hint too, so any measuring it does is counted as well.
    QVERIFY(list->sizeHint().width() > 100);
    list->scrollToBottom();
    QCoreApplication::processEvents();
    // Layout, the size hint and scrolling through all 500 rows together measure each name exactly
    // once.
    QCOMPARE(style.ItemMeasures, names.size());

    // New names are measured on their own; the others stay remembered.
    list->addItem(QStringLiteral("Added"));
    list->setCurrentRow(list->count() - 1);
    list->insertItem(0, QStringLiteral("Inserted"));
    // A removed row needs no new measuring and an added or inserted one needs one each: 500 plus 2
    // gives the 502 expected below.
    delete list->takeItem(100);
    list->scrollToTop();
    QCoreApplication::processEvents();
    QVERIFY(list->sizeHint().width() > 100);
    QCOMPARE(style.ItemMeasures, names.size() + 2);
}

QTEST_MAIN(TestProfileList)
#include "tst_profilelist.moc"
