#pragma once
// A page of API keys as a person pastes it into the keys sheet: a project heading, a key in a
// name=value line, a plain setting that is no key, a heading below it, and a token in a sentence.
#include <QString>

namespace importtest::keypage {

inline const QString openai = QStringLiteral("sk-proj-") + QString(32, u'q');
inline const QString stripe = QStringLiteral("sk_test_") + QString(24, u'7');
inline const QString github = QStringLiteral("ghp_") + QString(36, u'g');
inline const QString page = QStringLiteral("# Shop\n"
                                           "OPENAI_API_KEY=%1\n"
                                           "DB_HOST=db.shop.example\n"
                                           "## Billing\n"
                                           "STRIPE_SECRET=%2\n"
                                           "my token %3\n")
                                .arg(openai, stripe, github);

} // namespace importtest::keypage
