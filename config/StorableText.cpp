#include "StorableText.h"

#include "ConfigModel.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// At most this many of the characters the system encoding lacks are named.
constexpr int MaxCharactersNamed = 8;

bool HasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Whether text comes back unchanged from the system encoding, the one the
// file is written in: UTF-8 on Linux, the ANSI code page on Windows, which
// writes what it lacks as "?" or as a look-alike letter. Qt 6.4 reports no
// error for either on Windows, so the text is also decoded again and compared.
bool SurvivesSystemEncoding(QStringView text)
{
    // A byte order mark is text like any other here: inside a line the
    // reader keeps it, so the round trip must not drop it.
    const auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringEncoder encode(QStringConverter::System, flags);
    const QByteArray bytes = encode(text);
    if (encode.hasError())
        return false;
    QStringDecoder decode(QStringConverter::System, flags);
    const QString back = decode(bytes);
    return !decode.hasError() && back == text;
}

// The distinct characters (whole code points) of text that do not survive.
QStringList CharactersLostToSystemEncoding(QStringView text)
{
    QStringList lost;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length).toString();
        if (!lost.contains(character) && !SurvivesSystemEncoding(character))
            lost << character;
        i += length;
    }
    return lost;
}

QString DescribeLostCharacters(QStringView text)
{
    if (SurvivesSystemEncoding(text))
        return QString();
    QStringList lost = CharactersLostToSystemEncoding(text);
    if (lost.size() > MaxCharactersNamed) {
        lost = lost.mid(0, MaxCharactersNamed);
        lost << QStringLiteral("...");
    }
    return QStringLiteral("characters that the system's code page cannot hold (%1)").arg(lost.join(QStringLiteral(", ")));
}

// The words of text, cut at white space as the reader cuts a profile's value,
// that name an option section: the reader takes such a word, and the number
// after it, for a choice instead of arguments.
QStringList SectionHeaderWords(QStringView text)
{
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        const QStringView word = text.sliced(start, i - start);
        if (SectionOfHeader(word) > int(SectionIndex::Profile) && !words.contains(word))
            words << word.toString();
    }
    return words;
}

QStringList UnstorableParts(QStringView text, bool isName)
{
    QStringList parts;
    if (text.contains(u'"'))
        parts << QStringLiteral("a double quote (\")");
    if (HasLineBreak(text))
        parts << QStringLiteral("a line break");
    if (isName && text.contains(u"\\t"))
        parts << QStringLiteral("a backslash followed by t (\\t)");
    const QString lost = DescribeLostCharacters(text);
    if (!lost.isEmpty())
        parts << lost;
    return parts;
}

} // namespace

QStringList UnstorableNameParts(QStringView name)
{
    return UnstorableParts(name, true);
}

QStringList UnstorableValueParts(QStringView value)
{
    return UnstorableParts(value, false);
}

QStringList UnstorableArgumentsParts(QStringView arguments)
{
    QStringList parts = UnstorableValueParts(arguments);
    const QStringList headers = SectionHeaderWords(arguments);
    for (const QString& header : headers)
        parts << header + QStringLiteral(" as a word of its own");
    return parts;
}

bool NameCanBeStored(QStringView name)
{
    return !name.isEmpty() && UnstorableNameParts(name).isEmpty();
}

bool ValueCanBeStored(QStringView value)
{
    return UnstorableValueParts(value).isEmpty();
}

QString JoinAlternatives(const QStringList& parts)
{
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + parts.constLast();
}
