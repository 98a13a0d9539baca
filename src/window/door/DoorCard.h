#pragma once
// One card of the door as a plain value: its title and subtitle, the pieces between them and the
// buttons (fields to type in, the strength bar, the "I understand" tick, the new Secret Key, the
// service checks), and the buttons under them. Each step's card is made by its own function from
// the facts the door knows; WelcomeView lays any card out the same way.
#include "text/VaultL.h"
#include "window/DoorRules.h"

#include <QList>
#include <QString>
#include <optional>

struct DoorCard {
    // What a button of the card does; WelcomeView runs it.
    enum class Action {
        signIn,
        make,
        confirm,
        unlock,
        pinUnlock,
        usePassword,
        saveKit,
        finishKit,
        goMake,
        goSignIn,
        forgotPassword,
        goBack,
        touchUnlock
    };
    // Which of the door's fields a field is.
    enum class Input { email, password, repeat, secretKey, code };

    // One line of the service check: a done tick or a waiting circle, a name and a detail.
    struct Check {
        bool done = false;
        QString name;
        QString detail;
        bool operator==(const Check&) const = default;
    };

    struct Piece {
        // touch: the large button of the fingerprint check (`text` its title); separator: the line
        // "or use your password" between it and the password field.
        enum class Kind { field, strength, understood, secretKey, checks, touch, separator };
        Kind kind = Kind::field;
        // field: which one, its placeholder and its first value; secretKey: the key's text.
        Input input = Input::email;
        QString text;
        QString value;
        bool secure = false;
        bool leftToRight = false; // keys read left to right in either language
        bool revealable = false; // field: a button beside the text shows and hides it
        bool lead = true; // touch: the card's leading button; beside another main button it steps back
        QList<Check> checks;
        bool operator==(const Piece&) const = default;
    };

    struct Button {
        QString title;
        Action action = Action::signIn;
        bool main = false; // the large button that Return presses; the others are links
        bool lead = true; // main: drawn in the accent; false where a larger choice leads the card
        bool operator==(const Button&) const = default;
    };

    QString title;
    QString subtitle;
    std::optional<QString> chip; // "Signed in with Quenor as …" above the title
    std::optional<QString> identity; // whose vault the unlock card opens
    bool locked = false; // the toolbar shows the Locked chip
    QList<Piece> pieces;
    QList<Button> buttons;

    bool operator==(const DoorCard&) const = default;
};

namespace DoorCards {

using VaultL::lt;

// What the cards are made from.
struct Facts {
    QString prefill; // the e-mail the fields start with
    QString maker; // the maker-account e-mail, lower case; empty when nobody is signed in
    std::optional<QString> storedKey; // the Secret Key kept here for `prefill`, as text
    std::optional<QString> pendingEmail; // a registration waiting for its code
    QString pendingKey; // that registration's new Secret Key, as text
    bool serviceLive = true;
    // Fingerprint unlock for the last account: usable on this computer, on for it, and on but
    // asking for the password this time (every two weeks).
    bool touchAvailable = false;
    bool touchOn = false;
    bool touchDue = false;
    // On, but its key went with an earlier run of the application: the password once, and why.
    bool touchKeyGone = false;
    // The card shown before this one, which the service-down card can return to.
    std::optional<DoorRules::Step> back;
    // The unlock card asks for the PIN instead of the password.
    bool pinMode = false;
    // A quick unlock is on, but the password is due again.
    bool passwordDue = false;
    // The PIN is on, but this computer's chip did not answer: the password, and why.
    bool pinChipGone = false;
};

DoorCard signIn(const Facts& facts);
DoorCard make(const Facts& facts);
DoorCard code(const Facts& facts);
DoorCard kit(const Facts& facts);
DoorCard unlock(const Facts& facts);
// In place of the sign-in and make cards while the service says it is away; it leads back to
// `facts.back` when that card is one the service's absence does not hide.
DoorCard serviceDown(const Facts& facts);

// The card of a step: the step's own, or the service-down card for sign-in and make while the
// service is away; sign-in and make show who is signed in to the maker's account.
DoorCard forStep(DoorRules::Step step, const Facts& facts);

// A field piece.
DoorCard::Piece field(DoorCard::Input input, const QString& placeholder, bool secure, const QString& value = {});

} // namespace DoorCards
