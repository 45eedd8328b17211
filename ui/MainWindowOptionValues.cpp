// Adding and removing resolutions and pixel densities.

#include "MainWindow.h"

#include "AddDlg.h"
#include "StorableText.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

// The name field comes first and is checked with UnstorableNameParts, followed by one field per
// given label. So Fields[0] is the name, and Fields[1] onward follow the order of numbers.
QList<AddDlgField> NamedFields(const QList<QPair<QString, AddDlgFieldKind>>& numbers)
{
    QList<AddDlgField> fields{{AddDlgFieldKind::Text, QStringLiteral("Name:"), nullptr, UnstorableNameParts}};
    for (const auto& [label, kind] : numbers)
        fields.append({kind, label, nullptr, {}});
    return fields;
}

// Returns true without asking when both sides fit the primary screen. For example, 2560x1440 on a
// 1920x1080 screen asks. Only the Yes button confirms; closing the box counts as no.
bool ConfirmBiggerThanScreen(QWidget* parent, int width, int height)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (width <= screen.width() && height <= screen.height())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Resolution bigger than the current screen size!"),
                    QStringLiteral("You are trying to add: %1x%2\nbut the current screen resolution is: %3x%4\n\nAre you sure ?")
                        .arg(width)
                        .arg(height)
                        .arg(screen.width())
                        .arg(screen.height()),
                    QMessageBox::NoButton, parent);
    const QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

// Entries and the combo box grow together at the end, so a combo index is also an entry index. The
// new entry becomes the current one.
void MainWindow::AppendOptionValue(SectionIndex section, const ConfigEntry& entry)
{
    ConfigSection& target = Sections[int(section)];
    target.Entries.append(entry);
    target.ComboBox->insertItem(target.ComboBox->count(), QIcon(), entry.Name, QVariant());
    target.ComboBox->setCurrentIndex(int(target.Entries.size()) - 1);
}

void MainWindow::OnAddResolution()
{
    const auto number = AddDlgFieldKind::Number;
    AddDlg dialog(this, QStringLiteral("Add Resolution"),
                  NamedFields({{QStringLiteral("Width:"), number}, {QStringLiteral("Height:"), number}}));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString width = dialog.Fields[1].Edit->text();
    const QString height = dialog.Fields[2].Edit->text();
    // Text that is not a number converts to 0, which fits any screen, so no question is asked for
    // it.
    if (!ConfirmBiggerThanScreen(this, width.toInt(), height.toInt()))
        return;
    // The value starts with a blank, as LaunchArguments joins values as they are. For example,
    // width 800 and height 600 give " -windowsize 800x600".
    AppendOptionValue(SectionIndex::Resolution,
                      {dialog.Fields[0].Edit->text(), QStringLiteral(" -windowsize ") + width + u'x' + height});
}

void MainWindow::OnAddPixelDensity()
{
    AddDlg dialog(this, QStringLiteral("Add Pixel Density"),
                  NamedFields({{QStringLiteral("Pixel Density:"), AddDlgFieldKind::Number}}));
    if (dialog.exec() != QDialog::Accepted)
        return;
    AppendOptionValue(SectionIndex::PixelDensity,
                      {dialog.Fields[0].Edit->text(), QStringLiteral(" -ppi ") + dialog.Fields[1].Edit->text()});
}

void MainWindow::OnRemoveResolution()
{
    // After a removal, the first entry, which can never be removed, becomes current.
    if (RemoveOptionValue(int(SectionIndex::Resolution)))
        Sections[int(SectionIndex::Resolution)].ComboBox->setCurrentIndex(0);
}

void MainWindow::OnRemovePixelDensity()
{
    if (RemoveOptionValue(int(SectionIndex::PixelDensity)))
        Sections[int(SectionIndex::PixelDensity)].ComboBox->setCurrentIndex(0);
}

// Returns true only when an entry was removed. Each profile stores its choice for section k at
// Indices[k - 1].
bool MainWindow::RemoveOptionValue(int k)
{
    ConfigSection& section = Sections[k];
    const int current = section.ComboBox->currentIndex();
    // The first entry stays, and a list without a current item (a stored
    // index naming no entry) has nothing to remove.
    if (current < 1 || current >= section.Entries.size())
        return false;

    QString users;
    // Collects the names of the profiles that point at the entry, so the user can confirm before
    // they change.
    for (const Profile& profile : std::as_const(Profiles)) {
        if (profile.Indices[k - 1] == current)
            users += profile.Name + u'\n';
    }
    if (!users.isEmpty()) {
        const auto answer = QMessageBox::warning(
            this, QStringLiteral("Confirm remove ") + SectionTitle(section.Header, true),
            QStringLiteral("The following profiles use this option, are you sure you want to continue?\n\n") + users,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return false;
    }

    const QString removedValue = section.Entries[current].Value;
    // Profiles using the removed entry fall back to entry 0 and keep the removed value by
    // appending it to their own arguments. Later entries shift down by one; for example, removing
    // index 2 turns index 3 into 2.
    for (Profile& profile : Profiles) {
        qint32& index = profile.Indices[k - 1];
        if (index == current) {
            index = 0;
            if (!profile.Arguments.isEmpty())
                profile.Arguments += u' ';
            profile.Arguments += removedValue;
        } else if (index > current) {
            --index;
        }
    }
    // The entry and the combo item are removed at the same index, so the two stay aligned.
    section.Entries.removeAt(current);
    section.ComboBox->removeItem(current);
    return true;
}
