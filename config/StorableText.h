#pragma once

#include <QStringList>
#include <QStringView>

// What the configuration file can carry back unchanged. An entry line is cut
// at double quotes and ends at a line break, and a backslash followed by t in
// a name comes back as a TAB; there is no escape for any of them, so text
// holding one is refused where the user types it. So is an option section's
// header ("[Input]") as a word of its own in a profile's stored arguments,
// which the file reads back as the profile's choice wherever it stands. So is text that the system
// encoding, in which the file is written, cannot carry: on Windows the ANSI
// code page (a Cyrillic name under code page 1252, say); on Linux, UTF-8
// carries everything.

// A profile or option name: not empty, and nothing the file would change.
bool NameCanBeStored(QStringView name);
// An option value or a profile's stored arguments.
bool ValueCanBeStored(QStringView value);

// What keeps text from being stored, each described for a message, such as
// "a double quote (\")"; empty when nothing does. Emptiness is not described.
QStringList UnstorableNameParts(QStringView name);
QStringList UnstorableValueParts(QStringView value);
QStringList UnstorableArgumentsParts(QStringView arguments);

// Joins descriptions for a sentence: "a, b or c".
QString JoinAlternatives(const QStringList& parts);
