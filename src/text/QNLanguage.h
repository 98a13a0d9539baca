#pragma once
// The language setting shared by the maker's apps ("auto", "en" or "ar" under "language" in the
// shared domain com.quenor.shared), how it becomes this process's interface language at launch,
// and the design kit's own text helpers (t, n, count, ago, digit shaping).
//
// The interface language of a running process never changes: it is decided once, at the first
// text that needs it, so a new choice takes effect after a relaunch.
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "text/RawEnum.h"

class SettingsStore;

namespace QNLanguage {

enum class Choice { automatic, en, ar }; // raw values "auto", "en", "ar"

// "Same as my computer" (from the family table) for automatic, "English", "العربية".
QString title(Choice choice);
// The preferred-language list the choice writes for this application; none for automatic.
std::optional<QStringList> languages(Choice choice);

inline const QString key = QStringLiteral("language");
inline const QString changed = QStringLiteral("com.quenor.languageChanged");
// In the application's own store: the preferred interface languages, a list of language codes.
inline const QString languagesKey = QStringLiteral("languages");
// In a store's volatile values: true when this process lays its interface out right to left.
inline const QString rightToLeftKey = QStringLiteral("rightToLeft");

// The shared domain's store, made on first use; none when it cannot be opened. Settable so tests
// and the demo can put another store (or none) in its place.
std::shared_ptr<SettingsStore> shared();
void setShared(std::shared_ptr<SettingsStore> store);
// The application's own settings store.
SettingsStore& own();
void setOwn(std::shared_ptr<SettingsStore> store);

// The languages the desktop prefers (LANGUAGE, LC_MESSAGES, LANG…), first the most wanted.
QStringList systemLanguages();
void setSystemLanguagesForTesting(std::optional<QStringList> languages);

// The shipped localization this process shows: the first of the preferred languages (the own
// store's list, else the desktop's) that the application has texts for, else "en".
QString preferredLocalization();

// Decided on first use from preferredLocalization(), then fixed for the process.
bool isArabic();
void setArabicForTesting(std::optional<bool> arabic);
Qt::LayoutDirection direction();
QString localeName(); // "ar@numbers=arab" or "en_GB", for ICU formatters
QLocale locale();

Choice choice();
// Stores the choice in the shared domain (when there is one), writes this application's
// preferred languages, and posts `changed` with the raw value to the maker's apps.
void setChoice(Choice choice);
// Whether the application will show Arabic after a relaunch with the current choice: automatic
// follows the desktop's first language.
bool willBeArabic();

// Run first thing at launch: moves a value an earlier version kept under oldKey in the own
// store to the shared domain (once), writes the preferred languages for the choice and mirrors
// the layout for Arabic. True when a fixed choice does not match the running language.
bool applyAtLaunch(const std::optional<QString>& oldKey = QStringLiteral("appLanguage"));
// When Arabic, marks the store's volatile values right to left for this process. The
// application applies direction() to its widgets.
void mirrorIfArabic(SettingsStore& store);
void mirrorIfArabic();

// Relaunching: our own executable with our own arguments, started directly (no shell).
struct Command {
    QString program;
    QStringList arguments;
};
Command relaunchCommand();
// Starts a new instance and quits this one the normal way. A launch that fails is not reported.
void reopen();

// The kit's text helpers, following isArabic() and digits() (not VaultL's hook).
QString t(const QString& en, const QString& ar);
QString n(qint64 number);
QString count(qint64 n, const QString& one, const QString& many, const QString& arOne, const QString& arTwo,
    const QString& arFew, const QString& arMany);
// How long before or after `from` the point `when` lies (seconds since 2001), in the locale's words.
QString ago(double when, double from);

// Arabic-Indic digits, separators and percent signs for numbers in an Arabic interface, leaving
// technical tokens (addresses, paths, options, times, version names) as they are. Returns its
// argument itself, without copying, in an English interface and when there is no digit.
QString digits(const QString& text);

// The entry of a shipped string table in the interface language; the key itself when missing.
QString lookup(const QString& key, const QString& table = QStringLiteral("family"));

} // namespace QNLanguage

template <> struct RawCases<QNLanguage::Choice> {
    using C = QNLanguage::Choice;
    static constexpr std::array cases {
        RawCase<C> {C::automatic, u"auto"}, RawCase<C> {C::en, u"en"}, RawCase<C> {C::ar, u"ar"}};
};
