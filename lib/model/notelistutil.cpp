/*
 * Cleans up single notes and merges lists of them without repeating text. Normalising runs in a
 * fixed order: blanks, links, span and style removal, then breaks and paragraphs, since later
 * patterns expect the simpler markup left by earlier steps. Merging is separate: insertPosition()
 * picks a slot by substring comparison and insertAt() carries it out, so notes should be
 * normalised before they are compared.
 */
#include "notelistutil.h"

#include <QRegularExpression>

using namespace Velmora;

namespace {

// Each pattern needs a literal marker in the text to match at all; checking for the marker first
// keeps plain-text notes, by far the most common ones, away from the regular expression engine.

const QRegularExpression &urlPattern()
{
    // Compiled on first use and kept until the program ends, so returning a reference is fine.
    static const QRegularExpression re(
        QStringLiteral("(?:https?://)?(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}(:?/[^ \"<>]+)?"));
    return re;
}

const QRegularExpression &spanPattern()
{
    static const QRegularExpression re(QStringLiteral("</?span[^>]*>"));
    return re;
}

const QRegularExpression &stylePattern()
{
    static const QRegularExpression re(QStringLiteral(" style=\"[^>\"]*\""));
    return re;
}

const QRegularExpression &doubleBreakPattern()
{
    static const QRegularExpression re(QStringLiteral("<br[^>]*> *(?:<br[^>]*>|\n)"));
    return re;
}

const QRegularExpression &paragraphBreakPattern()
{
    static const QRegularExpression re(QStringLiteral("<p> *<br[^>]*>"));
    return re;
}

const QRegularExpression &breakEndParagraphPattern()
{
    static const QRegularExpression re(QStringLiteral("<br[^>]*> *</p>"));
    return re;
}

const QRegularExpression &breakParagraphPattern()
{
    static const QRegularExpression re(QStringLiteral("<br[^>]*> *<p>"));
    return re;
}

const QRegularExpression &emptyParagraphPattern()
{
    static const QRegularExpression re(QStringLiteral("<p> *</p>"));
    return re;
}

bool hasScheme(QStringView url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

void linkFirstUrl(QString &text)
{
    if (!text.contains(QLatin1Char('.'))) {
        return;
    }
    const auto match = urlPattern().match(text);
    if (!match.hasMatch()) {
        return;
    }
    const QString url = match.captured(0);
    const QLatin1String prefix(hasScheme(url) ? "" : "https://");
    text.replace(match.capturedStart(0), match.capturedLength(0),
                 QLatin1String("<a href=\"") + prefix + url + QLatin1String("\">") + url + QLatin1String("</a>"));
}

} // namespace

QString NoteListUtil::normalizeNote(const QString &note)
{
    QString text(note);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // one pass only: three blanks become two
    text.replace(QLatin1String("  "), QLatin1String(" "));

    // notes that carry links of their own get no further ones
    if (!note.contains(QLatin1String("href"))) {
        linkFirstUrl(text);
    }
    text.replace(QLatin1String("href=\"http:"), QLatin1String("href=\"https:"));

    if (text.contains(QLatin1String("span"))) {
        text.remove(spanPattern());
    }
    // Must precede the paragraph steps, whose patterns match only a p tag without attributes.
    if (text.contains(QLatin1String(" style=\""))) {
        text.remove(stylePattern());
    }
    if (text.contains(QLatin1String("<br"))) {
        // each pass removes at least one break or line feed, so this ends
        while (text.contains(doubleBreakPattern())) {
            // Three breaks in a row need two passes: the first leaves two, the second one.
            text.replace(doubleBreakPattern(), QStringLiteral("<br/>"));
        }
        text.replace(paragraphBreakPattern(), QStringLiteral("<p>"));
        text.replace(breakEndParagraphPattern(), QStringLiteral("</p>"));
        text.replace(breakParagraphPattern(), QStringLiteral("<p>"));
    }
    // Comes last because removing breaks can empty a paragraph that held nothing else.
    if (text.contains(QLatin1String("<p>"))) {
        text.remove(emptyParagraphPattern());
    }

    return text.trimmed();
}

// Returns -1 to drop the note, an index to replace that entry, or the list size to append. With
// "Track 3" listed, "Track 3 closed" gives 0; the other way round gives -1.
int NoteListUtil::insertPosition(const QStringList &notes, const QString &note)
{
    if (note.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QString &existing = notes.at(i);
        if (existing.contains(note)) {
            return -1;
        }
        if (note.contains(existing)) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(notes.size());
}

void NoteListUtil::insertAt(QStringList &notes, const QString &note, int position)
{
    if (position < 0) {
        return;
    }
    if (position < notes.size()) {
        notes[position] = note;
    } else {
        notes.push_back(note);
    }
}

QStringList NoteListUtil::mergeNotes(const QStringList &lhs, const QStringList &rhs)
{
    if (lhs.isEmpty()) {
        return rhs;
    }
    QStringList result(lhs);
    for (const QString &note : rhs) {
        // The position is computed against the growing result, so repeats within rhs are dropped
        // too.
        insertAt(result, note, insertPosition(result, note));
    }
    return result;
}
