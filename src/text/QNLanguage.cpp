/*
 * Turns a stored language choice into the interface language of this process and shapes text to
 * suit it. The choice lives in the shared store and is carried into the own store as a list of
 * language codes; isArabic() reads that list once, or the desktop's when there is none, and the
 * text helpers build on its answer. applyAtLaunch() therefore has to run before the first text is
 * asked for, or the language is settled from the old list. digits() splits a text into grapheme
 * clusters, finds the number runs and rewrites those that keepWestern() does not claim.
 */
#include "text/QNLanguage.h"

#include "text/StringTable.h"
#include "text/VaultTime.h"
#include "platform/Notices.h"
#include "platform/SharedSettings.h"
#include "platform/instance/Relaunch.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <mutex>
#include <vector>

namespace QNLanguage {

namespace {

// Held while the two store pointers and s_sharedMade are read or replaced; it does not cover what
// callers then do with a store.
std::mutex s_storeLock;
// Kept apart from the pointer because none is a valid answer: a domain that could not be opened is
// not tried again, and setShared(nullptr) stays in force.
bool s_sharedMade = false;
std::shared_ptr<SettingsStore> s_shared;
std::shared_ptr<SettingsStore> s_own;
std::optional<QStringList> s_systemLanguages;

std::once_flag s_decided;
bool s_arabic = false;
// Asked before s_arabic, so tests can switch the language back and forth although s_decided fires
// only once.
std::optional<bool> s_arabicOverride;

// A list of texts from a stored value: INI files give back a one-element list as a plain text.
QStringList textList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList out;
        for (const QVariant& v : value.toList()) {
            // One entry that is not text discards the whole list, and the empty result sends
            // preferredLocalization() to the desktop's languages.
            if (v.typeId() != QMetaType::QString)
                return {};
            out.append(v.toString());
        }
        return out;
    }
    return {};
}

std::optional<Choice> storedChoice(const SettingsStore& store, const QString& storeKey)
{
    const QVariant v = store.value(storeKey);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return fromRaw<Choice>(v.toString());
}

// Writes this application's preferred languages for a choice; automatic follows the desktop again.
void write(Choice c)
{
    if (const auto list = languages(c))
        own().setValue(languagesKey, *list);
    else
        own().remove(languagesKey);
}

// The separator is part of the test: "ar-EG" and "ar_EG" match "ar", but "arc", which merely
// begins with the same letters, does not. Case counts.
bool matches(const QString& language, const QString& localization)
{
    return language == localization || language.startsWith(localization + QLatin1Char('-'))
        || language.startsWith(localization + QLatin1Char('_'));
}

} // namespace

QString title(Choice choice)
{
    switch (choice) {
    case Choice::automatic:
        return lookup(QStringLiteral("Same as my computer"));
    case Choice::en:
        return QStringLiteral("English");
    case Choice::ar:
        return QStringLiteral("العربية");
    }
    return {};
}

std::optional<QStringList> languages(Choice choice)
{
    switch (choice) {
    case Choice::automatic:
        return std::nullopt;
    case Choice::en:
        return QStringList {QStringLiteral("en")};
    case Choice::ar:
        return QStringList {QStringLiteral("ar")};
    }
    return std::nullopt;
}

std::shared_ptr<SettingsStore> shared()
{
    std::lock_guard lock(s_storeLock);
    if (!s_sharedMade) {
        s_shared = SharedSettings::domain(QString::fromUtf16(SharedSettings::sharedDomain));
        s_sharedMade = true;
    }
    return s_shared;
}

void setShared(std::shared_ptr<SettingsStore> store)
{
    std::lock_guard lock(s_storeLock);
    s_shared = std::move(store);
    s_sharedMade = true;
}

SettingsStore& own()
{
    std::lock_guard lock(s_storeLock);
    if (!s_own) {
        s_own = SharedSettings::domain(QString::fromUtf16(SharedSettings::ownDomain));
        // Without a domain the settings go to memory and last only as long as the process, so
        // callers get a store either way.
        if (!s_own)
            s_own = std::make_shared<MemorySettingsStore>();
    }
    // The reference is good only while this store is held; setOwn() lets go of it, so fetch it
    // afresh instead of keeping it.
    return *s_own;
}

void setOwn(std::shared_ptr<SettingsStore> store)
{
    std::lock_guard lock(s_storeLock);
    // Setting none makes the next own() open the domain again, unlike setShared().
    s_own = std::move(store);
}

QStringList systemLanguages()
{
    if (s_systemLanguages)
        return *s_systemLanguages;
    return QLocale::system().uiLanguages();
}

void setSystemLanguagesForTesting(std::optional<QStringList> list)
{
    s_systemLanguages = std::move(list);
}

QString preferredLocalization()
{
    QStringList preferred = textList(own().value(languagesKey));
    if (preferred.isEmpty())
        preferred = systemLanguages();
    const QStringList shipped = StringTable::localizations();
    // The order of the preferred languages decides, not that of the shipped ones: with "fr",
    // "ar-EG", "en" preferred and only ar and en shipped, the answer is "ar".
    for (const QString& language : preferred) {
        for (const QString& localization : shipped) {
            if (matches(language, localization))
                return localization;
        }
    }
    return QStringLiteral("en");
}

bool isArabic()
{
    if (s_arabicOverride)
        return *s_arabicOverride;
    // Nothing that preferredLocalization() calls may ask isArabic(), since entering the same once
    // flag again from inside would deadlock.
    std::call_once(s_decided, [] { s_arabic = preferredLocalization().startsWith(QLatin1String("ar")); });
    return s_arabic;
}

void setArabicForTesting(std::optional<bool> arabic)
{
    s_arabicOverride = arabic;
}

Qt::LayoutDirection direction()
{
    return isArabic() ? Qt::RightToLeft : Qt::LeftToRight;
}

QString localeName()
{
    return isArabic() ? QStringLiteral("ar@numbers=arab") : QStringLiteral("en_GB");
}

QLocale locale()
{
    // Qt's Arabic locale writes Arabic-Indic digits, as "ar@numbers=arab" asks.
    return isArabic() ? QLocale(QLocale::Arabic, QLocale::Egypt) : QLocale(QLocale::English, QLocale::UnitedKingdom);
}

Choice choice()
{
    const auto store = shared();
    if (!store)
        return Choice::automatic;
    return storedChoice(*store, key).value_or(Choice::automatic);
}

void setChoice(Choice c)
{
    // The value is stored before the notice goes out, so a listener that reads choice() on hearing
    // it finds the new one. The running language stays as it is.
    if (const auto store = shared())
        store->setValue(key, rawValue(c));
    write(c);
    NoticeCenter::shared().post(changed, rawValue(c));
}

bool willBeArabic()
{
    // Works from the stored choice because isArabic() keeps answering for the running process.
    switch (choice()) {
    case Choice::ar: return true;
    case Choice::en: return false;
    case Choice::automatic: break;
    }
    const QStringList system = systemLanguages();
    return !system.isEmpty() && system.first().startsWith(QLatin1String("ar"));
}

bool applyAtLaunch(const std::optional<QString>& oldKey)
{
    const auto store = shared();
    // Copies the old value only while the shared domain has no text under the key, so a choice
    // made since, here or in another app, is not overwritten. The old entry itself stays where it
    // is.
    if (store && store->value(key).typeId() != QMetaType::QString && oldKey) {
        if (const auto old = storedChoice(own(), *oldKey))
            store->setValue(key, rawValue(*old));
    }
    const Choice c = choice();
    // The list has to be written before mirrorIfArabic(), whose isArabic() call may be the one
    // that settles the language for the whole run.
    write(c);
    mirrorIfArabic();
    if (c == Choice::automatic)
        return false;
    // For example, a choice of ar gives true when some earlier text had already settled the
    // process on English; a relaunch then picks up the list written above.
    return isArabic() != (c == Choice::ar);
}

void mirrorIfArabic(SettingsStore& store)
{
    if (isArabic())
        store.setVolatileValue(rightToLeftKey, true);
}

void mirrorIfArabic()
{
    mirrorIfArabic(own());
}

Command relaunchCommand()
{
    // The first argument is the program's own name, which is passed separately; left in, the new
    // instance would take it for a real argument.
    return {QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)};
}

void reopen()
{
    const Command command = relaunchCommand();
    Relaunch::start(command.program, command.arguments);
    QCoreApplication::quit();
}

QString t(const QString& en, const QString& ar)
{
    return isArabic() ? digits(ar) : en;
}

QString n(qint64 number)
{
    // The Arabic branch adds no group separators, so 1234 becomes "١٢٣٤"; the other follows the
    // default QLocale, which may group the digits.
    return isArabic() ? digits(QString::number(number)) : QLocale().toString(number);
}

QString count(qint64 n, const QString& one, const QString& many, const QString& arOne, const QString& arTwo,
    const QString& arFew, const QString& arMany)
{
    if (!isArabic())
        return QLocale().toString(n) + QLatin1Char(' ') + (n == 1 ? one : many);
    if (n == 1)
        return arOne;
    if (n == 2)
        return arTwo;
    // One and two have returned as bare words without a number. So 5 gives "٥" with arFew, while
    // 0, 11 and 103 all take arMany.
    return digits(QString::number(n)) + QLatin1Char(' ') + (n >= 3 && n <= 10 ? arFew : arMany);
}

QString ago(double when, double from)
{
    return VaultTime::relative(when, from, localeName());
}

QString lookup(const QString& entry, const QString& table)
{
    return StringTable::lookup(table, entry, isArabic() ? QStringLiteral("ar") : QStringLiteral("en"));
}

// Digit shaping -------------------------------------------------------------------------------

namespace {

// The text as the person sees its characters: each grapheme cluster's start and length.
struct Clusters {
    // A reference, not a copy: the text must outlive the Clusters made from it.
    const QString& text;
    std::vector<qsizetype> starts; // one more than the number of clusters: the last is the end

    explicit Clusters(const QString& t)
        : text(t)
    {
        bool ascii = true;
        for (const QChar c : t) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            // ASCII characters are clusters of their own (CR LF is one, but both are white space).
            starts.resize(size_t(t.size()) + 1);
            for (qsizetype i = 0; i <= t.size(); ++i)
                starts[size_t(i)] = i;
            return;
        }
        // The last boundary reported is the end of the text, so the closing entry of starts needs
        // no extra step.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
        starts.push_back(0);
        for (qsizetype b = finder.toNextBoundary(); b != -1; b = finder.toNextBoundary())
            starts.push_back(b);
    }

    qsizetype size() const { return qsizetype(starts.size()) - 1; }
    qsizetype length(qsizetype i) const { return starts[size_t(i) + 1] - starts[size_t(i)]; }
    QChar first(qsizetype i) const { return text.at(starts[size_t(i)]); }
    char32_t scalar(qsizetype i) const
    {
        const qsizetype at = starts[size_t(i)];
        const QChar c = text.at(at);
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, text.at(at + 1));
        return c.unicode();
    }
    // A single ASCII character, else 0.
    char16_t ascii(qsizetype i) const
    {
        // A digit with a combining mark is one cluster of two units, so it gives 0 here and is not
        // treated as a digit.
        if (length(i) != 1 || first(i).unicode() >= 0x80)
            return 0;
        return first(i).unicode();
    }
    bool isDigit(qsizetype i) const
    {
        const char16_t c = ascii(i);
        return c >= u'0' && c <= u'9';
    }
    bool isAsciiLetter(qsizetype i) const
    {
        const char16_t c = ascii(i);
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }
    bool isGuard(qsizetype i) const
    {
        // A number touching one of these is read as part of a path, an address, a time or the
        // like: in "10:30" the colon keeps both halves Western.
        const char16_t c = ascii(i);
        return c != 0 && QStringView(u"/_-~@#:\\").contains(QChar(c));
    }
    bool isSpace(qsizetype i) const { return QChar::isSpace(scalar(i)); }
    bool isLetter(qsizetype i) const { return QChar::isLetter(scalar(i)); }
    QStringView span(qsizetype from, qsizetype to) const
    {
        // The range excludes `to`, which may equal size() because starts also holds the end.
        return QStringView(text).mid(starts[size_t(from)], starts[size_t(to)] - starts[size_t(from)]);
    }
};

bool hasWesternDigit(const QString& text)
{
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

// Whether the number run from s to e (exclusive) belongs to a technical token and stays Western.
bool keepWestern(const Clusters& c, qsizetype s, qsizetype e)
{
    const qsizetype n = c.size();
    if (s > 0) {
        const qsizetype p = s - 1;
        if (c.isAsciiLetter(p) || c.isGuard(p))
            return true;
        if (c.ascii(p) == u'%')
            return true; // a placeholder ("%1") that QString::arg fills later
        // The letter may be of any script here, whereas the test directly before the number
        // accepts ASCII letters only.
        if (c.ascii(p) == u'.' && s >= 2 && c.isLetter(s - 2))
            return true; // "v.2"
    }
    if (e < n && (c.isAsciiLetter(e) || c.isGuard(e)))
        return true;

    qsizetype wordStart = s;
    while (wordStart > 0 && !c.isSpace(wordStart - 1))
        --wordStart;
    qsizetype wordEnd = s;
    while (wordEnd < n && !c.isSpace(wordEnd))
        ++wordEnd;
    const QStringView word = c.span(wordStart, wordEnd);
    if (word.contains(u"://") || word.startsWith(u"www.") || word.startsWith(u"--"))
        return true;

    // The value of an option: "--size 12".
    qsizetype j = wordStart - 1;
    while (j >= 0 && c.isSpace(j))
        --j;
    if (j < 0)
        return false;
    // In "--size 12" the word starts at 7 and j has stepped back to 5, so previousEnd is 6; the
    // next loop takes j to -1 and the span 0 to 6 is "--size".
    const qsizetype previousEnd = j + 1;
    while (j >= 0 && !c.isSpace(j))
        --j;
    return c.span(j + 1, previousEnd).startsWith(u"--");
}

} // namespace

QString digits(const QString& text)
{
    if (!isArabic() || !hasWesternDigit(text))
        return text;

    const Clusters c(text);
    const qsizetype n = c.size();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < n) {
        // Outside text set in an isolate (an address, an error's name and number, a server's own
        // sentence) keeps its digits as written.
        if (c.scalar(i) == 0x2068) {
            qsizetype e = i + 1;
            // Depth counts nested isolates, and e stops just past the closing mark of the
            // outermost one. An isolate that is never closed runs to the end of the text.
            for (int depth = 1; e < n && depth > 0; ++e) {
                const char32_t ch = c.scalar(e);
                depth += ch == 0x2068 ? 1 : ch == 0x2069 ? -1 : 0;
            }
            out += c.span(i, e);
            i = e;
            continue;
        }
        if (!c.isDigit(i)) {
            out += c.span(i, i + 1);
            ++i;
            continue;
        }
        const qsizetype s = i;
        qsizetype e = i;
        while (e < n) {
            if (c.isDigit(e)) {
                ++e;
            } else if ((c.ascii(e) == u'.' || c.ascii(e) == u',') && e + 1 < n && c.isDigit(e + 1)) {
                e += 2;
            } else {
                break;
            }
        }
        // The run is judged as a whole, so a number is never left half shaped.
        if (keepWestern(c, s, e)) {
            out += c.span(s, e);
            i = e;
            continue;
        }
        // "1,234.5" comes out as "١٬٢٣٤٫٥"; each digit is its distance from '0' added to U+0660,
        // so '5' becomes U+0665.
        for (qsizetype k = s; k < e; ++k) {
            const char16_t ch = c.ascii(k);
            if (ch == u'.')
                out += QChar(0x066B);
            else if (ch == u',')
                out += QChar(0x066C);
            else
                out += QChar(char16_t(0x0660 + (ch - u'0')));
        }
        // A percent sign changes only directly after a shaped number, and is consumed with it;
        // elsewhere it is copied as it stands, which keeps placeholders whole.
        if (e < n && c.ascii(e) == u'%') {
            out += QChar(0x066A);
            i = e + 1;
        } else {
            i = e;
        }
    }
    return out;
}

} // namespace QNLanguage
