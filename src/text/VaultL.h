#pragma once
// The Rariv's text helper: every visible text is an English/Arabic pair chosen here.
//
//   VaultL::t("Copied.", "تم النسخ.")
//   VaultL::count(n, "note", "notes", {"ملاحظة واحدة", "ملاحظتان", "ملاحظات", "ملاحظة"})
#include <QHash>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>

namespace VaultL {

// Whether the interface is Arabic: decided once per process from the language setting, and only
// when the application ships Arabic texts.
bool isArabic();

// Tests switch the interface language with this (for VaultL and for QNLanguage, which shapes the
// digits); nothing else calls it. nullopt restores the decision made from the setting.
void setArabicForTesting(std::optional<bool> arabic);

// The shaping hook applied to Arabic output. It returns its argument until the entry installs
// the digit shaping (setShape(&QNLanguage::digits)).
using Shape = std::function<QString(const QString&)>;
void setShape(Shape shape);
QString shape(const QString& text);

// Picks one text of a pair; the Arabic one goes through the shaping hook.
QString t(const QString& en, const QString& ar);
// The same for a pair written as UTF-8 literals, as views that name many texts write them.
QString lt(const char* en, const char* ar);

// A number in decimal, no grouping; shaped in Arabic.
QString n(qint64 number);

// The separator between the parts of one line ("Favourites · 3"): a middle dot in English; in
// Arabic the Arabic comma, as a lone dot beside Arabic-Indic digits reads as a zero.
QString dot();
// `parts` joined by dot().
QString joined(const QStringList& parts);

// The Arabic forms of a counted noun: `one` and `two` are whole phrases ("ملاحظة واحدة",
// "ملاحظتان"); `few` (3 to 10) and `many` are the nouns written after the number.
struct ArabicCount {
    QString one;
    QString two;
    QString few;
    QString many;
};

// "1 note", "5 notes"; in Arabic the form follows the last two digits of the count (103 takes
// `few`, 111 takes `many`).
QString count(qint64 n, const QString& one, const QString& many, const ArabicCount& ar);

// A field label in the interface language; labels stay English in records and are translated
// only for display. Labels the table does not know (ones the person typed) come back as they are.
QString label(const QString& english);
const QHash<QString, QString>& labels();

// The language setting as its raw text ("auto", "en", "ar"); any other text sets "auto".
QString choice();
void setChoice(const QString& raw);
// Whether the application will show Arabic after a relaunch with the current choice.
bool willBeArabic();
// Quits and starts the application again, so that a new choice takes effect.
void relaunch();

} // namespace VaultL
