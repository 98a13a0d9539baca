#pragma once
// The door's decisions, as pure functions over what they are given: which card comes first, what
// the make card refuses before anything is sent, how strong a typed password looks, and where the
// door's two columns go in a window of a given size.
#include "text/RawEnum.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace DoorRules {

enum class Step { signIn, make, code, kit, unlock };

// The first card: unlock when the last account opened here still has its Secret Key on this
// computer; else make for someone signed in to the maker's account; else sign in.
Step firstStep(bool lastEmailHasKey, bool makerSignedIn);

// Whether a change of the maker-account sign-in rebuilds the shown card: only the sign-in and
// make cards, and only while the typed e-mail is empty or is the account's (the one now signed in,
// or the one the card was built with); an address the person typed is theirs to keep.
bool rebuildsForMakerChange(Step step, const QString& typedEmail, const QString& maker, const QString& shownMaker);

// What the make card says about what was typed, checked in order; nothing when all is well. The
// e-mail is judged trimmed of spaces and tabs; the password as typed, counted in the characters a
// person sees.
std::optional<QString> makeProblem(
    const QString& email, const QString& password, const QString& repeated, bool understood);

// The door's own words, in Arabic, for a refusal of the server that the door knows: a sign-in
// refused (401) for a wrong e-mail, password or Secret Key. The server answers in English; in
// English, and for every other answer, its own text stands.
std::optional<QString> arabicRefusal(int status);

// Characters as a person counts them (grapheme clusters).
int visibleLength(const QString& text);

// 0 for nothing typed, 1 for a weak or short password, 2 to 4 for stronger ones.
int strength(const QString& password);

// The door's frame in a view of a size: the left column (product name over the card), the card's
// width and the fan of feature cards, with the fan hidden in narrow views. Left-to-right terms:
// callers mirror for a right-to-left layout.
struct Frame {
    QRectF column;
    qreal cardWidth = 0;
    qreal gap = 0;
    QRectF fan;
    bool fanShown = true;
    bool operator==(const Frame&) const = default;
};
inline constexpr qreal cardMargin = 40;
inline constexpr qreal fanWidth = 368; // 36 × 3 + 260
inline constexpr qreal toolbarHeight = 46;
// `columnHeight` gives the column's height for a card width.
Frame place(const QSizeF& view, const std::function<qreal(qreal cardWidth)>& columnHeight, qreal fanHeight);

} // namespace DoorRules

template <> struct RawCases<DoorRules::Step> {
    using S = DoorRules::Step;
    static constexpr std::array cases {RawCase<S> {S::signIn, u"signIn"}, RawCase<S> {S::make, u"make"},
        RawCase<S> {S::code, u"code"}, RawCase<S> {S::kit, u"kit"}, RawCase<S> {S::unlock, u"unlock"}};
};
