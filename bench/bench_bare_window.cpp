// The launcher's window as plain Qt builds it, for the start-up benchmark
// (scripts/bench-startup.sh) to hold the launcher against: the same widgets,
// texts and rows, but no configuration reader, lock, socket or icon. The rows
// come from the configuration file given as the only argument, read with a
// bare QTextStream::readLineInto loop that takes the first quoted text of
// every line in a section.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include <array>
#include <cstdio>

namespace {

// The names in the four sections of the file: profiles, resolutions, pixel
// densities and inputs.
using SectionNames = std::array<QStringList, 4>;

// Gives the index into SectionNames in the headers' order, or -1 for any other line. The match is
// by prefix, so "[Input] extra" still counts as Input.
int SectionOfHeader(const QString& line)
{
    static const std::array<QString, 4> headers{QStringLiteral("[Profile]"), QStringLiteral("[Resolution]"),
                                                QStringLiteral("[PixelDensity]"), QStringLiteral("[Input]")};
    for (int k = 0; k < int(headers.size()); ++k) {
        if (line.startsWith(headers[k]))
            return k;
    }
    return -1;
}

// Only appends, so names should start empty. It fails only when the file cannot be opened. Every
// line starting with '[' switches section, an unknown header to -1, which skips its lines until a
// known header follows.
bool ReadNames(const QString& path, SectionNames* names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    QString line;
    int section = -1;
    while (in.readLineInto(&line)) {
        if (line.startsWith(u'[')) {
            section = SectionOfHeader(line);
            continue;
        }
        if (section < 0 || !line.startsWith(u'"'))
            continue;
        // For the line "Phone" 480x800 (quoted name first), end is 6 and the name is Phone.
        // Without a closing quote, mid(1, -1) keeps the rest of the line.
        const qsizetype end = line.indexOf(u'"', 1);
        (*names)[section].append(line.mid(1, end < 0 ? -1 : end - 1));
    }
    return true;
}

// Puts a combo box across the whole first row and, with withButtons, an Add button and a disabled
// Remove button below it. The returned layout is owned by whichever layout it is added to.
QGridLayout* OptionRow(const QStringList& names, bool withButtons)
{
    auto* grid = new QGridLayout;
    auto* comboBox = new QComboBox;
    comboBox->addItems(names);
    grid->addWidget(comboBox, 0, 0, 1, -1);
    if (withButtons) {
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setEnabled(false);
        grid->addWidget(new QPushButton(QStringLiteral("Add")), 1, 0);
        grid->addWidget(remove, 1, 1);
    }
    return grid;
}

// Indexes names in SectionOfHeader's order: 0 profiles, 1 resolutions, 2 pixel densities, 3
// inputs.
void BuildWindow(QMainWindow* window, const SectionNames& names)
{
    window->setWindowTitle(QStringLiteral("Mirelva Emulator"));
    auto* central = new QWidget(window);
    window->setCentralWidget(central);
    auto* layout = new QVBoxLayout;

    auto* profileBox = new QGroupBox(QStringLiteral("Profile"));
    layout->addWidget(profileBox);
    auto* profileLayout = new QHBoxLayout;
    profileBox->setLayout(profileLayout);

    auto* profileGrid = new QGridLayout;
    auto* list = new QListWidget;
    list->addItems(names[0]);
    // With no profiles there is no row 0, so nothing becomes current.
    list->setCurrentRow(0);
    profileGrid->addWidget(list, 0, 0, 1, -1);
    auto* addUpdate = new QPushButton(QStringLiteral("Add"));
    addUpdate->setEnabled(false);
    auto* remove = new QPushButton(QStringLiteral("Remove"));
    remove->setEnabled(false);
    profileGrid->addWidget(addUpdate, 1, 0);
    profileGrid->addWidget(remove, 1, 1);
    // Stretch 0 here and for the form keeps both at their size hints, with the spacing of 10
    // between them.
    profileLayout->addLayout(profileGrid, 0);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Resolution"), OptionRow(names[1], true));
    form->addRow(QStringLiteral("Pixel Density"), OptionRow(names[2], true));
    form->addRow(QStringLiteral("Input"), OptionRow(names[3], false));
    form->addRow(QStringLiteral("&Arguments"), new QLineEdit);
    profileLayout->addSpacing(10);
    profileLayout->addLayout(form, 0);

    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->addButton(new QPushButton(QStringLiteral("&Help")), QDialogButtonBox::HelpRole);
    buttons->addButton(new QPushButton(QStringLiteral("&Launch")), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    central->setLayout(layout);
}

} // namespace

int main(int argc, char* argv[])
{
    // QApplication takes its own options out of argc and argv, so the count below sees only the
    // remaining arguments.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <configuration file>\n", argv[0]);
        // Status 2 for a wrong argument count, 1 for an unreadable file.
        return 2;
    }
    SectionNames names;
    // The path is decoded in the local 8-bit encoding, as the shell passed it.
    if (!ReadNames(QString::fromLocal8Bit(argv[1]), &names)) {
        std::fprintf(stderr, "Cannot read %s\n", argv[1]);
        return 1;
    }
    QMainWindow window;
    BuildWindow(&window, names);
    window.show();
    return app.exec();
}
