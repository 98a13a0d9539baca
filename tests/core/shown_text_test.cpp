// What a view lays out of a value: the bound and its ellipsis, cut between whole characters, and
// the break opportunities given to runs that have none.
#include "text/ShownText.h"

#include <gtest/gtest.h>

namespace {

constexpr QChar zwsp {0x200B};

} // namespace

TEST(ShownText, BoundedKeepsShortValuesAndCutsLongOnesOnAWholeCharacter)
{
    const QString face = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units
    const QString accented = QStringLiteral("e\u0301"); // a letter and its mark
    const struct {
        QString value;
        qsizetype cap;
        QString shown;
    } cases[] {
        {QStringLiteral("Mail"), 4, QStringLiteral("Mail")},
        {QString(), 4, QString()},
        {QStringLiteral("Mailbox"), 4, QStringLiteral("Mai\u2026")},
        // The cut would split the pair or part the mark from its letter: the whole character goes.
        {QStringLiteral("ab") + face + QStringLiteral("cd"), 4, QStringLiteral("ab\u2026")},
        {QStringLiteral("ab") + accented + QStringLiteral("cd"), 4, QStringLiteral("ab\u2026")},
        {QStringLiteral("abc") + face, 4, QStringLiteral("abc\u2026")},
        {QStringLiteral("abc"), 1, QStringLiteral("\u2026")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownText::bounded(c.value, c.cap), c.shown) << c.value.toStdString();
        EXPECT_LE(ShownText::bounded(c.value, c.cap).size(), std::max<qsizetype>(c.cap, 1));
    }
    const QString huge(1 << 20, QLatin1Char('w'));
    EXPECT_EQ(ShownText::bounded(huge), huge.left(ShownText::line - 1) + ShownText::ellipsis);
}

TEST(ShownText, WrappingBreaksOnlyRunsThatHaveNoPlaceToBreak)
{
    // Words, addresses and paths keep their own places to break and come back as they are.
    for (const QString& text : {QStringLiteral("The router is behind the bookshelf."),
             QStringLiteral("ana.reyes.family.admin@example.org"),
             QStringLiteral("https://example.org/a/very/long/path/that/goes/on/and/on/index.html"),
             QStringLiteral("الموجّه خلف رف الكتب")}) {
        EXPECT_FALSE(ShownText::hasLongRun(text, ShownText::run)) << text.toStdString();
        EXPECT_EQ(ShownText::wrapping(text), text);
    }
    // A run longer than the bound gets a break after every `run` characters, and nothing else
    // changes.
    const QString run(100, QLatin1Char('w'));
    const QString wrapped = ShownText::wrapping(QStringLiteral("key ") + run + QStringLiteral(" end"));
    EXPECT_EQ(wrapped.count(zwsp), 2);
    EXPECT_EQ(QString(wrapped).remove(zwsp), QStringLiteral("key ") + run + QStringLiteral(" end"));
    EXPECT_EQ(wrapped.indexOf(zwsp), 4 + ShownText::run);
    // Never inside a pair of UTF-16 units.
    QString letters;
    for (int i = 0; i < 60; ++i)
        letters += QString::fromUcs4(U"\U0001D400"); // a letter of two UTF-16 units
    const QString broken = ShownText::wrapping(letters);
    EXPECT_GT(broken.count(zwsp), 0);
    for (qsizetype at = broken.indexOf(zwsp); at >= 0; at = broken.indexOf(zwsp, at + 1))
        EXPECT_FALSE(broken.at(at - 1).isHighSurrogate());
    // Bounded first: a megabyte comes back at the bound and its breaks.
    EXPECT_LE(ShownText::wrapping(QString(1 << 20, QLatin1Char('w'))).size(), ShownText::line + ShownText::line / ShownText::run + 1);
    // A label that lays text out itself wraps anywhere only past a much longer run.
    EXPECT_FALSE(ShownText::hasLongRun(run));
    EXPECT_TRUE(ShownText::hasLongRun(QString(ShownText::wordRun + 1, QLatin1Char('w'))));
}
