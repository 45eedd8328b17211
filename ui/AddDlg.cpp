/*
 * Builds a dialog of labelled line edits from the caller's field list and keeps OK enabled only
 * while every field passes its kind check and its refusal function finds nothing. Each edit's
 * textChanged runs OnTextEdit, which puts each field's refusal in that field's tooltip and joins
 * all of them in one label under the form. That label has its own accessible interface, an alert
 * message, and is announced whenever it gains new text.
 */
#include "AddDlg.h"

#include "StorableText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// A Text field needs any character. A Number field must parse in base 10 to at least 1, so "0"
// fails, "12" passes, and a value past the int range fails because toInt then clears ok.
bool IsAcceptable(const AddDlgField& field)
{
    const QString text = field.Edit->text();
    switch (field.Kind) {
    case AddDlgFieldKind::Text:
        return !text.isEmpty();
    case AddDlgFieldKind::Number: {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        return ok && value >= 1;
    }
    }
    return true;
}

// The line under the fields that says why OK is disabled. A class of its
// own so that its accessible interface can be an alert: a screen reader
// then announces the refusal when it appears, not only when the user goes
// looking for it.
class RefusalLabel final : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
};

// Gives the refusal label the AlertMessage role and reports its current text as its Name, so the
// announcement reads out the refusal itself.
class RefusalAccessible final : public QAccessibleWidget
{
public:
    explicit RefusalAccessible(RefusalLabel* label)
        : QAccessibleWidget(label, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// Asked for each class of an object, most derived first, so that it is
// consulted before the interface Qt has for every QLabel.
QAccessibleInterface* RefusalInterface(const QString& className, QObject* object)
{
    // The match is on the meta-object's class name, which exists because RefusalLabel declares
    // Q_OBJECT; returning null lets Qt fall back to its other interfaces.
    if (className == QLatin1String("RefusalLabel"))
        return new RefusalAccessible(static_cast<RefusalLabel*>(object));
    return nullptr;
}

void AnnounceRefusal(QLabel* label)
{
    QAccessibleEvent alert(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace

// Works on its own copy, Fields, and stores each new edit there, so the caller's list keeps null
// Edit pointers.
AddDlg::AddDlg(QWidget* parent, const QString& title, const QList<AddDlgField>& fields)
    : QDialog(parent)
    , Fields(fields)
{
    setWindowTitle(title);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout;
    auto* form = new QFormLayout;
    for (AddDlgField& field : Fields) {
        field.Edit = new QLineEdit;
        if (field.Kind == AddDlgFieldKind::Number) {
            // Only digit strings starting with 1 to 9 pass, so "007" or "-3" cannot be typed; an
            // empty edit stays possible, and IsAcceptable refuses it.
            const QRegularExpression digits(QStringLiteral("^[1-9]+[0-9]*$"));
            field.Edit->setValidator(new QRegularExpressionValidator(digits, this));
        }
        connect(field.Edit, SIGNAL(textChanged(QString)), this, SLOT(OnTextEdit()));
        form->addRow(field.Label, field.Edit);
    }
    layout->addLayout(form, 0);

    QAccessible::installFactory(RefusalInterface); // once: the same factory is not added twice
    m_refusal = new RefusalLabel;
    m_refusal->setObjectName(QStringLiteral("Refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    layout->addWidget(m_refusal);

    auto* buttons = new QDialogButtonBox;
    OkButton = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addButton(OkButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    OkButton->setEnabled(false);
    layout->addWidget(buttons, 0);
    setLayout(layout);
}

AddDlg::~AddDlg() = default;

// For Label "Name:", the colon is dropped, giving "Name cannot contain " followed by
// JoinAlternatives of what Refused found, then a full stop; no findings give an empty string.
QString AddDlg::RefusalOf(const AddDlgField& field) const
{
    if (!field.Refused)
        return QString();
    const QStringList found = field.Refused(field.Edit->text());
    if (found.isEmpty())
        return QString();
    QString name = field.Label;
    if (name.endsWith(u':'))
        name.chop(1);
    return QStringLiteral("%1 cannot contain %2.").arg(name, JoinAlternatives(found));
}

void AddDlg::OnTextEdit()
{
    bool enabled = true;
    QStringList refusals;
    for (const AddDlgField& field : Fields) {
        const QString refusal = RefusalOf(field);
        field.Edit->setToolTip(refusal);
        if (!refusal.isEmpty())
            refusals << refusal;
        if (enabled && (!IsAcceptable(field) || !refusal.isEmpty()))
            enabled = false;
    }
    const QString refusal = refusals.join(u'\n');
    // Compared before setText so the alert fires only for new text; a keystroke that leaves the
    // same refusal is not announced again.
    const bool refusalChanged = refusal != m_refusal->text();
    m_refusal->setText(refusal);
    m_refusal->setVisible(!refusals.isEmpty());
    if (refusalChanged && !refusal.isEmpty())
        AnnounceRefusal(m_refusal);
    if (OkButton)
        OkButton->setEnabled(enabled);
}

#include "AddDlg.moc"
