#ifndef VELMORA_LINENAMEUTIL_P_H
#define VELMORA_LINENAMEUTIL_P_H

#include <QChar>

// Character classes of the line name comparisons, with ASCII answered without a property lookup.
namespace Velmora {
namespace LineNameChar {

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/** An ASCII letter or digit, or beyond ASCII a Unicode letter or number. */
inline bool isAlphanumeric(char16_t c)
{
    if (c < 0x80) {
        return isAsciiLetter(c) || isAsciiDigit(c);
    }
    return QChar::isLetterOrNumber(c);
}

/** Tab to carriage return, space, U+0085, U+00A0 and every other Unicode space. */
inline bool isWhiteSpace(char16_t c)
{
    return QChar::isSpace(c);
}

inline bool isDigit(char16_t c)
{
    return c < 0x80 ? isAsciiDigit(c) : QChar::isDigit(c);
}

inline bool isLetter(char16_t c)
{
    return c < 0x80 ? isAsciiLetter(c) : QChar::isLetter(c);
}

/** Beyond ASCII and not white space: such a character may be part of a word, so it does not separate. */
inline bool isNonAsciiWordCharacter(char16_t c)
{
    return c >= 0x80 && !isWhiteSpace(c);
}

inline char16_t fold(char16_t c)
{
    if (c < 0x80) {
        return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
    }
    // Simple folding keeps a BMP unit in the BMP; a surrogate unit folds to itself.
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

inline bool sameFolded(char16_t a, char16_t b)
{
    return a == b || fold(a) == fold(b);
}

} // namespace LineNameChar
} // namespace Velmora

#endif // VELMORA_LINENAMEUTIL_P_H
