#include "core/records/VaultText.h"

#include <QTextBoundaryFinder>
#include <unicode/ustring.h>

namespace VaultText {

namespace {

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Arabic letter variants and marks that search treats as one: 0 means the scalar is dropped.
char32_t arabicFold(char32_t c)
{
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
        return 0x0627; // alef forms
    case 0x0624:
        return 0x0648; // waw with hamza
    case 0x0626:
    case 0x0649:
        return 0x064A; // yeh with hamza, alef maksura
    case 0x0629:
        return 0x0647; // teh marbuta
    case 0x0640:
    case 0x0670:
        return 0; // tatweel, superscript alef
    default:
        break;
    }
    if ((c >= 0x064B && c <= 0x065F) || (c >= 0x06D6 && c <= 0x06ED))
        return 0;
    return c;
}

void append(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

bool same(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

QString westernDigits(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(char16_t(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(char16_t(u'0' + (u - 0x06F0)));
    }
    return out;
}

QString digits(const QString& text)
{
    const QString western = westernDigits(text);
    QString out;
    if (isAscii(western)) {
        // ASCII characters never join into one grapheme with their neighbours (apart from CR LF).
        for (const QChar c : western) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                out.append(c);
        }
        return out;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, western);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        if (end - start == 1) {
            const QChar c = western.at(start);
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                out.append(c);
        }
        start = end;
    }
    return out;
}

QString searchable(const QString& text)
{
    if (isAscii(text)) {
        // Most titles and values: case is the only thing to fold.
        return text.toLower();
    }
    // Decompose so that accents become marks of their own, drop the marks, fold widths and case,
    // then compose what is left again (Hangul syllables, for one).
    const QString decomposed = westernDigits(text).normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        const QChar::Decomposition tag = QChar::decompositionTag(c);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            folded += QChar::decomposition(c);
        else
            append(folded, c);
    }
    const QString composed = folded.toCaseFolded().normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (const char32_t c : composed.toUcs4()) {
        if (const char32_t f = arabicFold(c))
            append(out, f);
    }
    return out;
}

QStringList searchWords(const QString& text)
{
    const QString folded = searchable(text);
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool space = i == folded.size() || folded.at(i).isSpace();
        if (space && start >= 0) {
            words.append(folded.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

QString lowerCase(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    static_assert(sizeof(UChar) == sizeof(char16_t));
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Full lower-casing can lengthen a text (İ gives two code units); one retry with the size ICU
    // asks for covers every case.
    QString out(text.size() + 8, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), source,
            int32_t(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(status))
            return text.toLower();
        out.resize(length);
        return out;
    }
    return text.toLower();
}

} // namespace VaultText
