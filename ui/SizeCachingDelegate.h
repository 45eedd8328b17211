#pragma once

#include <QFont>
#include <QList>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

class QAbstractItemModel;

// An item delegate for a flat list that measures each row only once. Laying
// out a row's text is the costliest step in showing a long list, and the view
// asks for the same row's size again and again: for its own size hint, for
// its layout and for every visual rectangle.
//
// It answers exactly what QStyledItemDelegate answers. A size is remembered
// only where the answer provably depends on nothing but what the key holds:
//   - the row holds nothing but its display text, and that is a string (a
//     row with a font, icon, check state, alignment, size hint or any other
//     role set, or a number or date that the locale formats, is measured
//     every time);
//   - no style sheet applies, neither the application's (-stylesheet) nor
//     one of the list or its parents: a sheet can size items by pseudo-state
//     (:disabled, :active, :hover...), by property or by position, which no
//     key can follow, so such lists are measured every time (a sheet with
//     :disabled item padding would otherwise get the size measured while
//     the list was enabled);
//   - the item options are those the size was measured in: font, style,
//     device pixel ratio, decoration, alignments, elide mode, direction,
//     features, the enabled state and the locale, and the bounds while text
//     wraps.
// Not covered: a style (a style object, not a style sheet) that sizes items
// by the view's active, focus or hover state, which change with every switch
// of windows and are left out of the key. Qt's own styles size an item from
// its font, text, decoration and features alone (QCommonStyle's
// CT_ItemViewItem); a style that did otherwise would make a list's layout
// jump whenever its window gains the focus.
// A remembered size is dropped when its row or its text changes, rows are
// inserted, removed or moved, the model is reset, or Forget() is called.
// The profile list shows plain names, so in the launcher every row is
// remembered unless a style sheet is set. Each answer asks the model for the
// row's roles once (itemData), which QListWidget's model answers from the
// item; for a model without its own itemData() that lookup is slow.
//
// What it saves is measured by the start-up benchmark (bench/): the time to
// the first paint for up to 100,000 profiles against a bare window whose list
// measures every row. The profile list's tests hold it to the plain
// delegate's answers.
class SizeCachingDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SizeCachingDelegate)

public:
    // Follows the changes of the given model, which must outlive the delegate
    // or be destroyed together with it.
    SizeCachingDelegate(const QAbstractItemModel* model, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Forgets every remembered size, for changes the item options do not
    // show, such as a new style sheet.
    void Forget();

private:
    // What, besides the row's own data, decides a row's size.
    struct Circumstances
    {
        QFont Font;
        qreal DevicePixelRatio = 0;
        const QStyle* Style = nullptr;
        QSize DecorationSize;
        QStyleOptionViewItem::Position DecorationPosition = QStyleOptionViewItem::Left;
        Qt::Alignment DecorationAlignment;
        Qt::Alignment DisplayAlignment;
        Qt::TextElideMode TextElideMode = Qt::ElideNone;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        QStyleOptionViewItem::ViewItemFeatures Features;
        QStyle::State State;
        QLocale Locale;
        QSize WrapBounds; // only while text wraps, when the bounds count

        bool operator==(const Circumstances& other) const;
    };
    static Circumstances CircumstancesOf(const QStyleOptionViewItem& option);
    static bool StyleSheetApplies(const QWidget* widget);
    // Whether the row holds nothing but its display text, a string, and if so
    // that text.
    static bool OnlyText(const QModelIndex& index, QString* text);

    void InsertRows(const QModelIndex& parent, int first, int last);
    void RemoveRows(const QModelIndex& parent, int first, int last);
    void ForgetRows(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    struct MeasuredRow
    {
        QString Text; // the text the size was measured for
        QSize Size;   // invalid while not measured
    };
    mutable QList<MeasuredRow> m_rows;
    mutable Circumstances m_measuredIn;
};
