/*
 * Caches the size of each row of a flat list, so the same row's text is not laid out again on
 * every size request. sizeHint first checks that a row qualifies, then compares the item options
 * with those the cache was filled under, and keeps one entry per row in m_rows, indexed by row
 * number. The model's signals keep m_rows aligned: insertions and removals shift it, data changes
 * reset the rows they touch, and moves, layout changes and resets clear it. The cache and its
 * circumstances are mutable because the const sizeHint fills them.
 */
#include "SizeCachingDelegate.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QWidget>

#include <algorithm>

SizeCachingDelegate::SizeCachingDelegate(const QAbstractItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
{
    // Signals that say which rows moved shift or reset those entries. Signals that can reorder
    // rows without saying how clear the whole cache.
    connect(model, &QAbstractItemModel::rowsInserted, this, &SizeCachingDelegate::InsertRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SizeCachingDelegate::RemoveRows);
    connect(model, &QAbstractItemModel::dataChanged, this, &SizeCachingDelegate::ForgetRows);
    connect(model, &QAbstractItemModel::rowsMoved, this, &SizeCachingDelegate::Forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, &SizeCachingDelegate::Forget);
    connect(model, &QAbstractItemModel::modelReset, this, &SizeCachingDelegate::Forget);
}

QSize SizeCachingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QString text;
    // Any other column, a child row, an applying style sheet, or a row holding more than its
    // display text goes to the base class and is not cached.
    if (index.column() != 0 || index.parent().isValid() || StyleSheetApplies(option.widget) || !OnlyText(index, &text))
        return QStyledItemDelegate::sizeHint(option, index);

    Circumstances circumstances = CircumstancesOf(option);
    // A change in any circumstance, such as a new font, drops every size, since all of them were
    // measured under the old ones.
    if (!(circumstances == m_measuredIn)) {
        m_rows.clear();
        m_measuredIn = std::move(circumstances);
    }
    const int row = index.row();
    // The cache grows lazily; rows not yet asked for hold an invalid size.
    if (row >= m_rows.size())
        m_rows.resize(row + 1);
    MeasuredRow& measured = m_rows[row];
    // The text is compared too: the view may ask for a row between a change
    // of the model and the signal that tells this delegate about it.
    if (!measured.Size.isValid() || measured.Text != text) {
        measured.Size = QStyledItemDelegate::sizeHint(option, index);
        measured.Text = std::move(text);
    }
    return measured.Size;
}

bool SizeCachingDelegate::StyleSheetApplies(const QWidget* widget)
{
    if (!qApp->styleSheet().isEmpty())
        return true;
    // Walks from the widget up through its parents; with a null widget, only the application's
    // sheet is checked.
    for (; widget; widget = widget->parentWidget()) {
        if (!widget->styleSheet().isEmpty())
            return true;
    }
    return false;
}

bool SizeCachingDelegate::OnlyText(const QModelIndex& index, QString* text)
{
    // One lookup: QListWidget's model hands over the roles its item holds.
    const QMap<int, QVariant> roles = index.model()->itemData(index);
    // The row must hold exactly one role, the display role, with a QString value; anything else
    // fails the check.
    if (roles.size() != 1 || roles.firstKey() != Qt::DisplayRole || roles.first().typeId() != QMetaType::QString)
        return false;
    *text = roles.first().toString();
    return true;
}

void SizeCachingDelegate::Forget()
{
    m_rows.clear();
}

bool SizeCachingDelegate::Circumstances::operator==(const Circumstances& other) const
{
    return Font == other.Font && DevicePixelRatio == other.DevicePixelRatio && Style == other.Style
        && DecorationSize == other.DecorationSize && DecorationPosition == other.DecorationPosition
        && DecorationAlignment == other.DecorationAlignment && DisplayAlignment == other.DisplayAlignment
        && TextElideMode == other.TextElideMode && Direction == other.Direction && Features == other.Features
        && State == other.State && Locale == other.Locale && WrapBounds == other.WrapBounds;
}

SizeCachingDelegate::Circumstances SizeCachingDelegate::CircumstancesOf(const QStyleOptionViewItem& option)
{
    const QWidget* widget = option.widget;
    Circumstances circumstances;
    circumstances.Font = option.font;
    // Without a widget, the application's pixel ratio and style are used.
    circumstances.DevicePixelRatio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    circumstances.Style = widget ? widget->style() : QApplication::style();
    circumstances.DecorationSize = option.decorationSize;
    circumstances.DecorationPosition = option.decorationPosition;
    circumstances.DecorationAlignment = option.decorationAlignment;
    circumstances.DisplayAlignment = option.displayAlignment;
    circumstances.TextElideMode = option.textElideMode;
    circumstances.Direction = option.direction;
    circumstances.Features = option.features;
    // Only the state that stays put: the active and focus states change with
    // every switch of windows, and measuring the whole list again each time
    // would undo the point of remembering.
    circumstances.State = option.state & QStyle::State_Enabled;
    circumstances.Locale = option.locale;
    // The bounds count only while text wraps. Otherwise WrapBounds stays invalid, so resizing a
    // list that does not wrap keeps the cache.
    if (option.features.testFlag(QStyleOptionViewItem::WrapText))
        circumstances.WrapBounds = option.rect.size();
    return circumstances;
}

void SizeCachingDelegate::InsertRows(const QModelIndex& parent, int first, int last)
{
    // Rows inserted past the cached end need no entries, since the list grows when they are asked
    // for. Otherwise blank entries are inserted; for example, inserting rows 2 to 4 into 6 entries
    // gives 9, with 2, 3 and 4 blank.
    if (parent.isValid() || first >= m_rows.size())
        return;
    m_rows.insert(first, last - first + 1, MeasuredRow());
}

void SizeCachingDelegate::RemoveRows(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid() || first >= m_rows.size())
        return;
    // The count is clamped to the cached end; for example, removing rows 3 to 9 from 5 entries
    // removes 2.
    m_rows.remove(first, std::min<qsizetype>(last + 1, m_rows.size()) - first);
}

void SizeCachingDelegate::ForgetRows(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (topLeft.parent().isValid())
        return;
    // Only rows that have entries are reset; rows beyond the cached end are left alone.
    const qsizetype end = std::min<qsizetype>(bottomRight.row() + 1, m_rows.size());
    for (qsizetype row = topLeft.row(); row < end; ++row)
        m_rows[row] = MeasuredRow();
}
