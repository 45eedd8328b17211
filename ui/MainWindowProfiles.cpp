// Showing, adding, updating and removing profiles, and the button states
// that follow the window's selections.

#include "MainWindow.h"

#include "ProfileQListWidget.h"
#include "StorableText.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString AddProfileTitle = QStringLiteral("Add Profile");

} // namespace

void MainWindow::OnProfileChanged(int index)
{
    // Rows outside Profiles, such as -1 while nothing is selected, are ignored. Row 0 loads like
    // any other profile but cannot be removed.
    if (index < 0 || index >= Profiles.size())
        return;
    const Profile& profile = Profiles[index];
    for (int k = 1; k <= OptionSectionCount; ++k)
        Sections[k].ComboBox->setCurrentIndex(profile.Indices[k - 1]);
    ArgumentsEdit->setText(profile.Arguments);
    RemoveProfileButton->setEnabled(index != 0);
    RefreshAddUpdateButton();
    RefreshLaunchDescription();
}

void MainWindow::OnResolution(int index)
{
    // Entry 0 of an option list cannot be removed, matching the check in RemoveOptionValue.
    RemoveResolutionButton->setEnabled(index != 0);
    RefreshAddUpdateButton();
    RefreshLaunchDescription();
}

void MainWindow::OnPixelDensity(int index)
{
    RemovePixelDensityButton->setEnabled(index != 0);
    RefreshAddUpdateButton();
    RefreshLaunchDescription();
}

void MainWindow::OnInput()
{
    RefreshAddUpdateButton();
    RefreshLaunchDescription();
}

void MainWindow::OnTextCtrlEdit()
{
    RefreshAddUpdateButton();
    RefreshLaunchDescription();
}

void MainWindow::RefreshAddUpdateButton()
{
    const int row = ProfileList->currentRow();
    // Row 0 turns the button into Add and any other row into Update. The enabled state changes
    // only for a valid row: enabled when the form, encoded, differs from the stored profile.
    const bool adds = row == 0;
    AddUpdateProfileButton->setText(adds ? QStringLiteral("Add") : QStringLiteral("Update"));
    AddUpdateProfileButton->setAccessibleName(adds ? QStringLiteral("Add profile") : QStringLiteral("Update profile"));
    if (row < 0 || row >= Profiles.size())
        return;
    AddUpdateProfileButton->setEnabled(EncodeCurrentSelection() != EncodeProfile(Profiles[row]));
}

int MainWindow::CurrentIndex(int k) const
{
    return Sections[k].ComboBox->currentIndex();
}

QString MainWindow::EncodeCurrentSelection() const
{
    // A temporary profile is filled from the form, so that it is encoded the same way a stored
    // profile is.
    Profile shown;
    CopySelectionToProfile(shown);
    return EncodeProfile(shown);
}

void MainWindow::CopySelectionToProfile(Profile& profile) const
{
    // Copies the option indices and the argument text, never the name.
    for (int k = 1; k <= OptionSectionCount; ++k)
        profile.Indices[k - 1] = CurrentIndex(k);
    profile.Arguments = ArgumentsEdit->text();
}

bool MainWindow::ArgumentsCanBeStored(const QString& title)
{
    // When UnstorableArgumentsParts reports anything, the parts are named in a warning and false
    // is returned.
    const QStringList unstorable = UnstorableArgumentsParts(ArgumentsEdit->text());
    if (unstorable.isEmpty())
        return true;
    QMessageBox::warning(this, title,
                         QStringLiteral("The arguments contain %1, which a profile cannot store. Remove it "
                                        "to store the profile; Launch passes the arguments on as they are.")
                             .arg(JoinAlternatives(unstorable)),
                         QMessageBox::Ok, QMessageBox::NoButton);
    return false;
}

// Asks for a new profile's name until the user gives one that can be stored
// or cancels; false when cancelled or left empty.
bool MainWindow::AskProfileName(QString* name)
{
    QString typed;
    while (true) {
        bool accepted = false;
        // After a rejected name, the previous text is offered again so the user can edit it.
        typed = QInputDialog::getText(this, AddProfileTitle, QStringLiteral("Enter the name for the new profile"),
                                      QLineEdit::Normal, typed, &accepted);
        // Cancelling, or accepting an empty name, ends the loop with false.
        if (!accepted || typed.isEmpty())
            return false;
        if (NameCanBeStored(typed)) {
            *name = typed;
            return true;
        }
        QMessageBox::warning(this, AddProfileTitle,
                             QStringLiteral("A profile name cannot contain %1. Please choose another name.")
                                 .arg(JoinAlternatives(UnstorableNameParts(typed))),
                             QMessageBox::Ok, QMessageBox::NoButton);
    }
}

void MainWindow::OnAddUpdateProfile()
{
    const int row = ProfileList->currentRow();
    // Any row other than 0 is overwritten with the form, once the arguments pass the storability
    // check; row 0 adds a new profile.
    if (row != 0) {
        if (row < 0 || row >= Profiles.size() || !ArgumentsCanBeStored(QStringLiteral("Update Profile")))
            return;
        CopySelectionToProfile(Profiles[row]);
        // Called by hand because only the stored profile changed, not the form, so no change
        // signal fires.
        RefreshAddUpdateButton();
        return;
    }
    if (ArgumentsCanBeStored(AddProfileTitle))
        AddProfile();
}

void MainWindow::AddProfile()
{
    // The loop returns to the name prompt when the user declines to replace an existing profile.
    while (true) {
        QString name;
        if (!AskProfileName(&name))
            return;
        const auto found = std::find_if(Profiles.cbegin(), Profiles.cend(),
                                        [&](const Profile& profile) { return profile.Name == name; });
        // A new name is appended to both Profiles and the list, keeping row i on Profiles[i], and
        // the new row is selected.
        if (found == Profiles.cend()) {
            Profile profile;
            profile.Name = name;
            CopySelectionToProfile(profile);
            Profiles.append(profile);
            ProfileList->insertItem(ProfileList->count(), name);
            ProfileList->setCurrentRow(int(Profiles.size()) - 1);
            return;
        }
        const int existing = int(found - Profiles.cbegin());
        const auto answer = QMessageBox::question(
            this, AddProfileTitle, QStringLiteral("This profile already exists. Do you want to replace it?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
        // Ok overwrites the existing profile's settings but keeps its name; Cancel goes back to
        // asking for a name.
        if (answer == QMessageBox::Ok) {
            CopySelectionToProfile(Profiles[existing]);
            ProfileList->setCurrentRow(existing);
            return;
        }
    }
}

void MainWindow::OnRemoveProfile()
{
    const int row = ProfileList->currentRow();
    // Row 0 and rows outside Profiles are never removed.
    if (row <= 0 || row >= Profiles.size())
        return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Confirm Remove Profile"),
        QStringLiteral("Are you sure you want to remove this profile?\n\n") + Profiles[row].Name,
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer != QMessageBox::Ok)
        return;
    Profiles.removeAt(row);
    // takeItem hands the item over, so it is deleted here. Profiles and the list shrink at the
    // same row, then row 0 is selected.
    delete ProfileList->takeItem(row);
    ProfileList->setCurrentRow(0);
}
