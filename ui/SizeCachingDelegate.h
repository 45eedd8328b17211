#pragma once

#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QStyle;

// An item delegate for a flat list that measures each row only once. Laying
// out a row's text is the costliest step in showing a long list, and the view
// asks for the same row's size again and again: for its own size hint, for
// its layout and for every visual rectangle. This delegate answers exactly
// what QStyledItemDelegate answers, and remembers each row's answer until the
// row or its text changes, rows are inserted, removed or moved, the model is
// reset, or the circumstances of the measuring change (font, style, device
// pixel ratio, or the view's item options).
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
        QSize WrapBounds; // only while text wraps, when the bounds count

        bool operator==(const Circumstances& other) const;
    };
    static Circumstances CircumstancesOf(const QStyleOptionViewItem& option);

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
