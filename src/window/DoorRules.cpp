/*
 * Decides what the door shows and where, keeping no state: answers depend on the arguments and,
 * for the make card's messages, on the language in use. Password length is counted by
 * visibleLength both where a password is refused and where it is rated, so the two agree on what
 * 12 characters are.
 */
#include "window/DoorRules.h"

#include "core/records/SpaceTrim.h"
#include "text/VaultL.h"
#include "design/tokens/QNType.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <functional>

namespace DoorRules {

Step firstStep(bool lastEmailHasKey, bool makerSignedIn)
{
    if (lastEmailHasKey)
        return Step::unlock;
    return makerSignedIn ? Step::make : Step::signIn;
}

bool rebuildsForMakerChange(Step step, const QString& typedEmail, const QString& maker, const QString& shownMaker)
{
    if (step != Step::signIn && step != Step::make)
        return false;
    return typedEmail.isEmpty() || (!maker.isEmpty() && typedEmail == maker)
        || (!shownMaker.isEmpty() && typedEmail == shownMaker);
}

int visibleLength(const QString& text)
{
    // The finder starts at 0 and returns -1 once past the end, so "abc" stops at 1, 2 and 3 and
    // counts 3, a letter with a combining accent counts 1, and empty text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QString> makeProblem(
    const QString& email, const QString& password, const QString& repeated, bool understood)
{
    const QStringView trimmed = trimSpacesAndTabs(email);
    if (!trimmed.contains(QLatin1Char('@')) || !trimmed.contains(QLatin1Char('.')))
        return VaultL::t(QStringLiteral("Enter your email address."), QStringLiteral("أدخل عنوان بريدك الإلكتروني."));
    if (visibleLength(password) < 12)
        return VaultL::t(
            QStringLiteral("Use at least 12 characters. A short sentence is easy to remember and hard to guess."),
            QStringLiteral("استخدم 12 حرفًا على الأقل. الجملة القصيرة سهلة التذكّر وصعبة التخمين."));
    if (repeated != password)
        return VaultL::t(QStringLiteral("The two passwords are different."), QStringLiteral("كلمتا السر مختلفتان."));
    if (!understood)
        return VaultL::t(
            QStringLiteral("Tick the box to say you understand. It matters: nobody can reset a Rariv password."),
            QStringLiteral("ضع علامة في المربع لتؤكد أنك فهمت. هذا مهم: لا أحد يستطيع إعادة تعيين كلمة سر الخزنة."));
    return std::nullopt;
}

std::optional<QString> arabicRefusal(int status)
{
    // The language is not checked here: the caller must ask only when the door speaks Arabic.
    if (status == 401)
        return QStringLiteral("عنوان البريد الإلكتروني أو كلمة السر أو المفتاح السري غير صحيح.");
    return std::nullopt;
}

int strength(const QString& password)
{
    if (password.isEmpty())
        return 0;
    // Length counts graphemes, while the loop below looks at UTF-16 units.
    const int length = visibleLength(password);
    bool allDigits = true;
    QSet<QChar> distinct;
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : password) {
        distinct.insert(c);
        allDigits = allDigits && c.isNumber();
        if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
        else if (c.isDigit())
            digit = true;
        else if (!c.isLetter() && !c.isMark() && !c.isNumber())
            other = true;
    }
    // Short, all digits, or a handful of characters over and over: weak whatever else it has.
    if (length < 12 || allDigits || distinct.size() < 5)
        return 1;
    // Letters without case, such as Arabic ones, add no kind; a space counts as other.
    const int kinds = int(lower) + int(upper) + int(digit) + int(other);
    // "correct horse battery" has 21 characters of two kinds: 2 + 1 + 1 - 1 = 3. Twelve characters
    // of two kinds give 1, and 20 of three kinds give 4.
    int score = 2 + (length >= 16 ? 1 : 0) + (length >= 20 ? 1 : 0) - (kinds < 3 ? 1 : 0);
    return std::clamp(score, 1, 4);
}

Frame place(const QSizeF& view, const std::function<qreal(qreal)>& columnHeight, qreal fanHeight)
{
    constexpr qreal widest = 380, narrowest = 280, mostGap = 96, leastGap = 24;
    Frame frame;
    const qreal room = view.width() - 2 * cardMargin;
    // The gap gives way first, then the card's width; the fan keeps its width.
    frame.gap = std::clamp(room - widest - fanWidth, leastGap, mostGap);
    // A view 924 wide has room 844, so gap 96 and card 380; at 852 the gap is down to 24 with the
    // card still 380; at 800 the card is 328.
    frame.cardWidth = std::clamp(room - frame.gap - fanWidth, narrowest, widest);
    if (view.width() < 2 * cardMargin + narrowest)
        frame.cardWidth = std::max<qreal>(0, view.width() - 2 * cardMargin);
    const qreal group = frame.cardWidth + frame.gap + fanWidth;
    // Centred while it fits; otherwise the column keeps its margin and the fan runs off.
    const qreal left = std::max(cardMargin, (view.width() - group) / 2);

    // Asked only now, because the height depends on the final card width.
    const qreal height = columnHeight(frame.cardWidth);
    const qreal top = toolbarHeight + QNSpace::xl;
    // The middle of the area below the toolbar. In a low view the next line pushes it down until
    // neither the column nor the fan starts above `top`; they then run off at the bottom.
    qreal centre = view.height() / 2 + toolbarHeight / 2;
    centre = std::max({centre, top + height / 2, top + fanHeight / 2});
    frame.column = QRectF(left, centre - height / 2, frame.cardWidth, height);
    frame.fan = QRectF(left + frame.cardWidth + frame.gap, centre - fanHeight / 2, fanWidth, fanHeight);
    // The fan shows from 80 + 280 + 24 + 368 = 752 wide, just where the narrowest card and
    // smallest gap still leave both margins.
    frame.fanShown = view.width() >= 2 * cardMargin + narrowest + leastGap + fanWidth;
    return frame;
}

} // namespace DoorRules
