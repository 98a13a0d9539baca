#pragma once
// The demonstration's fixed test data: its two test people and its made-up web hosts. Every
// domain is one reserved for examples, so nothing the run writes can name a real site or mailbox.
#include <QString>

namespace DemoData {

// The first test person, whose account the run signs up at the door.
inline const QString firstName = QStringLiteral("Maya");
inline const QString familyName = QStringLiteral("Hartley");
inline const QString fullName = QStringLiteral("Maya Hartley");
inline const QString userName = QStringLiteral("maya.hartley");
inline const QString email = QStringLiteral("maya@example.com");
inline const QString password = QStringLiteral("silver canoe by evening");

// The second test person, whose account the seeding makes to share with the first.
inline const QString secondEmail = QStringLiteral("ben@example.com");
inline const QString secondPassword = QStringLiteral("ben's tall mock notebook");

// The example web domain, the hosts in front of it, and the camera service's own domain.
inline const QString webDomain = QStringLiteral("example.net");
inline const QString bankHost = QStringLiteral("bank.example.net");
inline const QString cameraDomain = QStringLiteral("lookout-cam.example");
inline const QString cameraAppHost = QStringLiteral("app.lookout-cam.example");

// The neighbour who keeps the spare key of the front door.
inline const QString neighbour = QStringLiteral("Priya");

// The codes and PINs of the seed. The house alarm's code is the alarm panel's code; the panel's
// duress code differs from it.
inline const QString alarmCode = QStringLiteral("4827");
inline const QString duressCode = QStringLiteral("9135");
inline const QString frontDoorCode = QStringLiteral("3916");
inline const QString cardSecurityCode = QStringLiteral("417");
inline const QString cardPin = QStringLiteral("5820");
inline const QString recorderPin = QStringLiteral("2468");
inline const QString tvProfilePin = QStringLiteral("1357");
inline const QString tvParentalPin = QStringLiteral("8642");
inline const QString commsCupboardCode = QStringLiteral("6071");

// The browser extension id the browser-helper check names in its origin.
inline const QString extensionId = QStringLiteral("kcfmnbpdkholpapgfgijhnmlcgnkkpjh");

// The password export's other reserved example domains: a second one for the old plain-http
// forum, and a British-style one that ends in a two-part public suffix for the gym.
inline const QString secondWebDomain = QStringLiteral("example.org");
inline const QString britishWebDomain = QStringLiteral("example.co.uk");

} // namespace DemoData
