// libFuzzer target over the configuration reader and the profile decoding.
//
// Every input is read as a file's bytes (as the launcher reads them) and as
// UTF-8 text; what is read must be well formed and rewrite stably. With
// R = read (the Profile section's lines kept as profiles only) and W = write
// (the Profile section made from the profiles):
//   - R(W(R(x))) has the same option entries and the same profiles as R(x);
//     only the version becomes the current one;
//   - W(R(W(R(x)))) is byte for byte W(R(x)).
// The file cannot carry every text: a double quote or a line break in a name
// or value splits it, an empty name becomes a TAB, and "\t" in a name reads
// as a TAB. None of that survives a first reading, hence R(x) as the start.
// One thing does: a file read as UTF-16 or UTF-32 (it starts with their byte
// order mark) can hold a lone surrogate, which UTF-8 cannot; R(x) is compared
// as UTF-8 carries it.
// The input also builds a model directly, with texts of every kind; read
// back after its first writing, it must rewrite stably the same way.
// DecodeProfile of any text decodes its own encoding to itself.
// Finally, the file's lines as TextLineReader gives them, in blocks of any
// size, are the lines QTextStream gives, and so is the model read from them.

#include "ConfigFile.h"
#include "ConfigReaderInternal.h"
#include "ConfigWriter.h"
#include "FuzzChecks.h"
#include "TextFileLines.h"

#include <QIODevice>
#include <QTextStream>

#include <cstdint>

namespace {

// As a file would give the text: reading in text mode drops every CR.
ConfigContents ReadText(const QString& text)
{
    QString copy = text;
    copy.remove(u'\r');
    QTextStream in(&copy, QIODevice::ReadOnly);
    return ParseConfig(in);
}

void RequireProfileRoundTrip(const QString& value)
{
    const Profile decoded = DecodeProfile(ConfigEntry{QStringLiteral("p"), value});
    Require(decoded.Arguments.isEmpty()
                || (decoded.Arguments[0] == u' ' && decoded.Arguments.mid(1) == decoded.Arguments.simplified()),
            "arguments joined by single blanks");
    const QString encoded = EncodeProfile(EmptySections(), decoded);
    Require(DecodeProfile(ConfigEntry{QStringLiteral("p"), encoded}) == decoded,
            "a profile decodes from its encoding");
}

// A model straight from the input: pieces between 0x1F bytes alternate
// between names and values, dealt out to the sections in turn; the Profile
// section's pairs become profiles.
ConfigContents ModelFromPieces(const QString& text)
{
    const QStringList pieces = text.split(QChar(0x1F));
    ConfigContents model;
    model.Sections = EmptySections();
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        const ConfigEntry entry{pieces[i], pieces[i + 1]};
        const int section = int((i / 2) % SectionCount);
        if (section == int(SectionIndex::Profile))
            model.Profiles.append(DecodeProfile(entry));
        else
            model.Sections[section].Entries.append(entry);
    }
    return model;
}

// QTextStream reads 16 KiB at a time; in Qt 6.4 its decoder drops the byte
// after an invalid sequence cut at the end of such a read, where
// TextLineReader deliberately keeps it. Up to that size, the two agree.
void RequireLinesAsQTextStream(const QByteArray& bytes)
{
    if (bytes.size() > 16 * 1024)
        return;
    const QStringList expected = QTextStreamLines(bytes);
    // Small blocks of a size the input picks, so that they end everywhere.
    const qsizetype chosenSize = 1 + (bytes.isEmpty() ? 0 : uchar(bytes.back()) % 64);
    for (const qsizetype blockSize : {chosenSize, TextLineReader::DefaultBlockSize})
        Require(ReaderLines(bytes, blockSize) == expected, "the lines QTextStream reads, in blocks of any size");

    TextFile file(bytes);
    QTextStream in(file.Device());
    in.setEncoding(QStringConverter::System);
    Require(ParseConfigBytes(bytes) == ParseConfig(in), "the model QTextStream's lines give");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    RequireStableRewriting(ParseConfigBytes(bytes));
    RequireStableRewriting(ReadText(text));

    const ConfigContents built = ModelFromPieces(text);
    RequireStableRewriting(ParseConfigBytes(ConfigFileBytes(built.Sections, built.Profiles)));

    RequireProfileRoundTrip(text);
    RequireLinesAsQTextStream(bytes);
    return 0;
}
