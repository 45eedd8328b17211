#include "StorableText.h"

namespace {

bool HasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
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
