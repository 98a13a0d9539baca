/*
 * Supplies shared interface wording in the running language and checks English text for American
 * spellings. Fixed words and name sentences go through QNLanguage::lookup() with their English
 * text as the key, while the counted sentences are put together here because the noun depends on
 * the number. The spelling check is separate from the language: americanisms() cuts a text at word
 * boundaries and looks each piece up in the table that british() builds on first use.
 */
#include "text/QNWords.h"

#include "text/QNLanguage.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace QNWords {

// Each word is looked up once per language: the interface language is fixed for a run, but a
// word cached in the first language asked would stay in it after a switch (as tests switch).
#define QN_WORD(fn, english)                                                                                           \
    const QString& fn()                                                                                                \
    {                                                                                                                  \
        static QString word[2];                                                                                        \
        static bool looked[2] = {false, false};                                                                        \
        const int in = QNLanguage::isArabic() ? 1 : 0;                                                                 \
        if (!looked[in]) {                                                                                             \
            word[in] = QNLanguage::lookup(QStringLiteral(english));                                                    \
            looked[in] = true;                                                                                         \
        }                                                                                                              \
        return word[in];                                                                                               \
    }

// The English text is also the key, so it must match the table's entry to the letter; a key with
// no entry is shown as it is, in English. The result is kept per language, even when the entry was
// missing, and the returned reference stays valid for the whole run. The cache has no lock, so
// first calls must not overlap between threads.
QN_WORD(signIn, "Sign in with Quenor")
QN_WORD(useAnotherAccount, "Use another account")
QN_WORD(notNow, "Not now")
QN_WORD(browserWait, "Finish signing in in your browser. This window updates by itself.")
QN_WORD(signOut, "Sign out")
QN_WORD(signOutMenu, "Sign Out")
QN_WORD(connectVault, "Connect Quenor Rariv")
QN_WORD(vaultWhy, "Connect Quenor Rariv to keep this on your other computers.")
QN_WORD(upToDate, "Up to date")
QN_WORD(cancel, "Cancel")
QN_WORD(tryAgain, "Try again")
QN_WORD(offline, "You're offline. This carries on when you're back.")

#undef QN_WORD

namespace {

// The table's entries carry "%@" where the name goes.
QString fill(const QString& pattern, const QString& name)
{
    // Copied first because replace() works in place. Inserted text is not searched again, so a
    // name that itself contains "%@" goes in unchanged.
    QString out = pattern;
    return out.replace(QStringLiteral("%@"), name);
}

} // namespace

QString signedIn(const QString& name)
{
    // The name goes in after the lookup: the key has to keep its "%@" to be found. Digits in the
    // name stay as written.
    return fill(QNLanguage::lookup(QStringLiteral("Signed in as %@")), name);
}

QString continueAs(const QString& name)
{
    return fill(QNLanguage::lookup(QStringLiteral("Continue as %@")), name);
}

QString synced(qint64 documents)
{
    if (documents == 0)
        return upToDate();
    // Neither branch groups digits, so 1200 documents read "Synced 1200 documents" whatever the
    // default locale.
    if (!QNLanguage::isArabic()) {
        return QStringLiteral("Synced ") + QString::number(documents) + QLatin1Char(' ')
            + (documents == 1 ? QStringLiteral("document") : QStringLiteral("documents"));
    }
    QString what;
    // One and two are said by the noun alone, 3 to 10 take the plural, and the rest the singular
    // form with its ending: 5 gives "٥ مستندات" and 12 gives "١٢ مستندًا".
    if (documents == 1)
        what = QStringLiteral("مستند واحد");
    else if (documents == 2)
        what = QStringLiteral("مستندين");
    else
        what = QNLanguage::digits(QString::number(documents)) + QLatin1Char(' ')
            + (documents >= 3 && documents <= 10 ? QStringLiteral("مستندات") : QStringLiteral("مستندًا"));
    return QStringLiteral("تمت مزامنة ") + what;
}

QString count(qint64 n, const QString& one, const std::optional<QString>& many)
{
    // The fallback just adds an "s": "file" becomes "files", but a noun like "entry" needs its
    // plural passed in. Zero takes the plural too.
    const QString noun = n == 1 ? one : many.value_or(one + QLatin1Char('s'));
    return QLocale().toString(n) + QLatin1Char(' ') + noun;
}

const QHash<QString, QString>& british()
{
    // Built once, on the first call, and shared from then on, so the reference may be kept. Keys
    // must be written in lower case, since americanisms() lowers each word before it looks; an
    // entry with a capital would never be found.
    static const QHash<QString, QString> map = [] {
        const char* pairs[][2] = {
            {"color", "colour"},
            {"colors", "colours"},
            {"favorite", "favourite"},
            {"favorites", "favourites"},
            {"center", "centre"},
            {"centered", "centred"},
            {"organize", "organise"},
            {"organized", "organised"},
            {"organizing", "organising"},
            {"analyze", "analyse"},
            {"analyzing", "analysing"},
            {"behavior", "behaviour"},
            {"canceled", "cancelled"},
            {"canceling", "cancelling"},
            {"gray", "grey"},
            {"license", "licence"},
            {"catalog", "catalogue"},
            {"optimize", "optimise"},
            {"optimized", "optimised"},
            {"recognize", "recognise"},
            {"customize", "customise"},
            {"customized", "customised"},
            {"synchronize", "synchronise"},
            {"summarize", "summarise"},
            {"prioritize", "prioritise"},
            {"authorize", "authorise"},
            {"authorized", "authorised"},
            {"minimize", "minimise"},
            {"maximize", "maximise"},
            {"initialize", "initialise"},
            {"finalize", "finalise"},
            {"categorize", "categorise"},
            {"apologize", "apologise"},
            {"realize", "realise"},
            {"labeled", "labelled"},
            {"traveled", "travelled"},
            {"modeled", "modelled"},
            {"fulfill", "fulfil"},
            {"enroll", "enrol"},
            {"program", "programme"},
            {"dialog", "dialogue"},
            {"neighbor", "neighbour"},
            {"honor", "honour"},
            {"humor", "humour"},
            {"defense", "defence"},
            {"offense", "offence"},
            {"judgment", "judgement"},
            {"aging", "ageing"},
            {"jewelry", "jewellery"},
            {"personalize", "personalise"},
            {"personalized", "personalised"},
            {"utilize", "use"},
            {"utilise", "use"},
        };
        QHash<QString, QString> out;
        // A spelling listed twice would keep its later form, because insert() replaces. Both
        // columns are read as Latin-1, so other characters would not survive.
        for (const auto& [american, brit] : pairs)
            out.insert(QString::fromLatin1(american), QString::fromLatin1(brit));
        return out;
    }();
    return map;
}

QList<Americanism> americanisms(const QString& text, const QSet<QString>& allow)
{
    QList<Americanism> found;
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    // Spaces and punctuation come out as pieces of their own and simply miss the table. "The
    // Color." splits into "The", a space, "Color" and ".", and yields one result, "Color" with
    // "colour"; "colorful" is a single piece and is not reported. Empty text has no boundary to
    // visit and gives an empty list.
    for (qsizetype end = words.toNextBoundary(); end != -1; end = words.toNextBoundary()) {
        const QString word = text.mid(start, end - start);
        start = end;
        const QString lower = word.toLower();
        const auto it = british().constFind(lower);
        // Only the text's word is lowered, so an entry in `allow` works only when it is in lower
        // case itself. The result keeps the word's own capitals, and a word that occurs twice is
        // reported twice.
        if (it != british().constEnd() && !allow.contains(lower))
            found.append({word, *it});
    }
    return found;
}

bool isCutShort(const QString& text)
{
    // Looks at the very end only: a space after the dots makes it false.
    return text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
}

} // namespace QNWords
