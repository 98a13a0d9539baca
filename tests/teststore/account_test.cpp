// Signing up, confirming and signing in against the real store, at the HTTP level.
#include "StoreCalls.h"

using namespace test;

namespace {

const QString wrongSignIn = QStringLiteral("The e-mail address, password or Secret Key is wrong.");

QString error(const QJsonObject& answer)
{
    return answer[QStringLiteral("error")].toString();
}

} // namespace

TEST(TestStoreAccount, SignsUpConfirmsAndSignsIn)
{
    TestStore store;
    StoreCalls calls(store);
    // The address is kept trimmed and lower-cased, however it was typed.
    QJsonObject body = calls.registerBody(QStringLiteral(" \tAda@Example.ORG\t"));
    calls.call("register", body);
    const QString code = calls.mailedCode(QStringLiteral("ada@example.org"));
    ASSERT_EQ(code.size(), 6);

    // Before the code, even the right proof doesn't sign in.
    const QJsonObject early = calls.call("login", {{"email", "ada@example.org"}, {"proof", proofOf('p')}}, {}, 403);
    EXPECT_FALSE(error(early).isEmpty());

    const QJsonObject verified = calls.call("verify", {{"email", "ada@example.org"}, {"code", code}});
    const QJsonObject account = verified["account"].toObject();
    EXPECT_EQ(verified["token"].toString().size(), 64);
    EXPECT_EQ(account["email"].toString(), "ada@example.org");
    EXPECT_EQ(QUuid::fromString(account["id"].toString()).isNull(), false);
    EXPECT_EQ(account["keys"].toObject(),
        (QJsonObject {{"account", "sealed account key"}, {"private", "sealed private keys"}}));
    EXPECT_EQ(account["spaces"].toObject(), QJsonObject());

    // A used code is gone.
    calls.call("verify", {{"email", "ada@example.org"}, {"code", code}}, {}, 400);

    const QJsonObject salt = calls.call("salt", {{"email", "ADA@example.org"}});
    EXPECT_EQ(salt["salt"].toString(), body["salt"].toString());
    EXPECT_EQ(salt["rounds"].toInt(), 1000);

    const QJsonObject login = calls.call("login", {{"email", "ada@example.org"}, {"proof", proofOf('p')}});
    const QByteArray token = login["token"].toString().toLatin1();
    EXPECT_EQ(login["account"].toObject()["id"], account["id"]);
    EXPECT_NE(token, verified["token"].toString().toLatin1());

    const QJsonObject me = calls.call("me", {}, token);
    EXPECT_EQ(me["account"].toObject(),
        (QJsonObject {{"id", account["id"]}, {"email", "ada@example.org"}, {"travel", false}}));
    const QJsonObject usage = me["usage"].toObject();
    EXPECT_EQ(usage["used"].toInt(), 0);
    EXPECT_EQ(usage["macTrash"].toObject()["days"].toInt(), 90);
    EXPECT_GT(usage["allowance"].toDouble(), 0);

    // A confirmed address can't be signed up again.
    calls.call("register", calls.registerBody(QStringLiteral("ada@example.org")), {}, 409);
}

TEST(TestStoreAccount, WrongProofAndUnknownAddressLookAlike)
{
    TestStore store;
    StoreCalls calls(store);
    calls.signUp(QStringLiteral("ada@example.org"));

    const QJsonObject wrong = calls.call("login", {{"email", "ada@example.org"}, {"proof", proofOf('x')}}, {}, 401);
    const QJsonObject unknown
        = calls.call("login", {{"email", "nobody@example.org"}, {"proof", proofOf('p')}}, {}, 401);
    EXPECT_EQ(error(wrong), wrongSignIn);
    EXPECT_EQ(error(unknown), wrongSignIn);

    // An unknown address still gets a salt: 16 bytes, the same each time, the usual rounds.
    const QJsonObject first = calls.call("salt", {{"email", "nobody@example.org"}});
    const QJsonObject again = calls.call("salt", {{"email", "Nobody@example.org"}});
    EXPECT_EQ(first, again);
    EXPECT_EQ(QByteArray::fromBase64(first["salt"].toString().toLatin1()).size(), 16);
    EXPECT_EQ(first["rounds"].toInt(), 650000);
    EXPECT_NE(first["salt"], calls.call("salt", {{"email", "other@example.org"}})["salt"]);
}

TEST(TestStoreAccount, CodeAllowsFiveWrongTriesAndFifteenMinutes)
{
    struct Case {
        const char* name;
        int wrongTries;
        double wait; // seconds between sign-up and the right code
        int status;
    };
    const std::vector<Case> cases = {
        {"at once", 0, 0, 200},
        {"four wrong tries", 4, 0, 200},
        {"five wrong tries", 5, 0, 429},
        {"fourteen minutes", 0, 14 * 60, 200},
        {"fifteen minutes and a second", 0, 15 * 60 + 1, 410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestStore store;
        StoreCalls calls(store);
        const QString email = QStringLiteral("ada@example.org");
        calls.call("register", calls.registerBody(email));
        const QString code = calls.mailedCode(email);
        const QString wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0');
        for (int i = 0; i < c.wrongTries; ++i)
            calls.call("verify", {{"email", email}, {"code", wrong}}, {}, 400);
        calls.advanceClock(c.wait);
        const QJsonObject answer = calls.call("verify", {{"email", email}, {"code", code}}, {}, c.status);
        EXPECT_EQ(answer.contains("token"), c.status == 200);

        if (c.status == 410) {
            // Signing up again makes a fresh code that works.
            calls.call("register", calls.registerBody(email));
            calls.call("verify", {{"email", email}, {"code", calls.mailedCode(email)}});
        }
        if (c.status == 429) {
            // The registration is spent; signing up again mails a code with tries of its own.
            calls.call("register", calls.registerBody(email));
            calls.call("verify", {{"email", email}, {"code", calls.mailedCode(email)}});
        }
    }
}

// A local run's e-mail: each code is printed as "mail <address> <code>", and a store restarted on
// its port still hands out the code it mailed before, until the code is used.
TEST(TestStoreAccount, PrintsMailedCodesAndKeepsThemOverARestart)
{
    TestStore store;
    StoreCalls calls(store);
    const QString email = QStringLiteral("ada@example.org");
    calls.call("register", calls.registerBody(email));
    const QString code = calls.mailedCode(email);
    EXPECT_EQ(store.output(), "mail ada@example.org " + code.toLatin1() + "\n");

    const int port = store.port();
    store.restart();
    EXPECT_EQ(store.port(), port);
    EXPECT_EQ(calls.mailedCode(email), code);
    calls.call("verify", {{"email", email}, {"code", code}});
    store.restart();
    EXPECT_EQ(calls.mailedCode(email), QString());
}

// A code confirms only the registration it was mailed for, and only for the client that made
// that registration: each StoreCalls below is one client.
TEST(TestStoreAccount, PendingSignUpCannotBeTakenOver)
{
    TestStore store;
    StoreCalls owner(store);
    StoreCalls other(store);
    const QString email = QStringLiteral("ada@example.org");
    const QString otherSignUp
        = QStringLiteral("This code was sent for another sign-up of this address. Sign up again to get a code of your own.");
    owner.call("register", owner.registerBody(email, 'o'));
    const QString ownersCode = owner.mailedCode(email);

    // Someone else registers the address while the owner's code is alive: refused. A client that
    // did not make the registration is refused even the right code, before the code is compared,
    // and spends none of the address's guesses.
    EXPECT_FALSE(error(other.call("register", other.registerBody(email, 'x'), {}, 409)).isEmpty());
    EXPECT_EQ(owner.mailedCode(email), ownersCode);
    const QString wrong = QString::number((ownersCode.toInt() + 1) % 1000000).rightJustified(6, '0');
    for (int i = 0; i < 5; ++i)
        other.call("verify", {{"email", email}, {"code", wrong}}, {}, 403);
    EXPECT_EQ(error(other.call("verify", {{"email", email}, {"code", ownersCode}}, {}, 403)), otherSignUp);

    // The owner lets the code expire; the other party registers again, and the newest code goes
    // to the owner's mail. Typed into the owner's still-open sign-up it confirms nothing.
    owner.advanceClock(15 * 60 + 1);
    other.call("register", other.registerBody(email, 'x'));
    const QString newest = owner.mailedCode(email);
    EXPECT_EQ(error(owner.call("verify", {{"email", email}, {"code", newest}}, {}, 403)), otherSignUp);
    other.call("login", {{"email", email}, {"proof", proofOf('x')}}, {}, 403);

    // The owner signs up again once that code has run out, and the code confirms the owner's keys.
    owner.call("register", owner.registerBody(email, 'o'), {}, 409);
    owner.advanceClock(15 * 60 + 1);
    owner.call("register", owner.registerBody(email, 'o'));
    owner.call("verify", {{"email", email}, {"code", owner.mailedCode(email)}});
    owner.call("login", {{"email", email}, {"proof", proofOf('o')}});
    other.call("login", {{"email", email}, {"proof", proofOf('x')}}, {}, 401);
}

// Wrong guesses count for the registration they were tried against: whoever registers a new
// address first and spends its five guesses leaves the owner's own sign-up untouched.
TEST(TestStoreAccount, WrongCodesCountForTheRegistration)
{
    TestStore store;
    StoreCalls owner(store);
    StoreCalls other(store);
    const QString email = QStringLiteral("ada@example.org");
    other.call("register", other.registerBody(email, 'x'));
    const QString mailed = owner.mailedCode(email);
    const QString wrong = QString::number((mailed.toInt() + 1) % 1000000).rightJustified(6, '0');
    for (int i = 0; i < 5; ++i)
        other.call("verify", {{"email", email}, {"code", wrong}}, {}, 400);
    other.call("verify", {{"email", email}, {"code", mailed}}, {}, 429);

    // The spent registration holds the address no longer: the owner signs up at once and the
    // code mailed for it confirms the owner's keys.
    owner.call("register", owner.registerBody(email, 'o'));
    const QString ownersCode = owner.mailedCode(email);
    const QString ownersWrong = QString::number((ownersCode.toInt() + 1) % 1000000).rightJustified(6, '0');
    for (int i = 0; i < 4; ++i)
        owner.call("verify", {{"email", email}, {"code", ownersWrong}}, {}, 400);
    owner.call("verify", {{"email", email}, {"code", ownersCode}});
    owner.call("login", {{"email", email}, {"proof", proofOf('o')}});
}

TEST(TestStoreAccount, TokensExpireAfterThirtyDays)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    calls.advanceClock(30 * 24 * 60 * 60 - 60);
    calls.call("me", {}, ada.token);
    calls.advanceClock(61);
    EXPECT_EQ(error(calls.call("me", {}, ada.token, 401)), QStringLiteral("Please sign in again."));
    // Signing in again hands out a token that works.
    const QByteArray fresh = calls.call("login", {{"email", ada.email}, {"proof", ada.proof}})["token"].toString().toLatin1();
    calls.call("me", {}, fresh);
}

TEST(TestStoreAccount, RefusesMalformedSignUps)
{
    TestStore store;
    StoreCalls calls(store);
    struct Case {
        const char* name;
        const char* key;
        QJsonValue value;
    };
    const std::vector<Case> cases = {
        {"address without @", "email", "ada.example.org"},
        {"address with a blank inside", "email", "ada @example.org"},
        {"salt not base64", "salt", "not base64!"},
        {"rounds zero", "rounds", 0},
        {"rounds a text", "rounds", "650000"},
        {"proof of 31 bytes", "proof", QString::fromLatin1(QByteArray(31, 'p').toBase64())},
        {"keys missing", "keys", QJsonValue()},
        {"agree key of 31 bytes", "publicKeys",
            QJsonObject {{"agree", QString::fromLatin1(QByteArray(31, 'k').toBase64())},
                {"sign", QString::fromLatin1(QByteArray(32, 'k').toBase64())}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject body = calls.registerBody(QStringLiteral("ada@example.org"));
        if (c.value.isNull())
            body.remove(c.key);
        else
            body[c.key] = c.value;
        EXPECT_FALSE(error(calls.call("register", body, {}, 400)).isEmpty());
    }
    EXPECT_TRUE(calls.mailedCode(QStringLiteral("ada@example.org")).isEmpty());
}

TEST(TestStoreAccount, TravelModeHidesWhatIsNotSafeAndNeedsTheProofToEnd)
{
    TestStore store;
    StoreCalls calls(store);
    const Account ada = calls.signUp(QStringLiteral("ada@example.org"));
    const QString safe = newItemId(), unsafe = newItemId();
    calls.put(ada, unsafe, 0, false);
    calls.put(ada, safe, 0, true);
    const QString cursor = calls.call("items", {}, ada.token)["now"].toString();

    calls.call("travel", {{"on", true}}, ada.token);
    EXPECT_TRUE(calls.call("me", {}, ada.token)["account"].toObject()["travel"].toBool());
    EXPECT_EQ(calls.ids(ada), QStringList {safe});
    // The change check sees the hidden item as gone.
    const QJsonArray changes = calls.call("items", {{"since", cursor}}, ada.token)["items"].toArray();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].toObject(), (QJsonObject {{"id", unsafe}, {"gone", true}}));

    calls.call("travel", {{"on", false}, {"proof", proofOf('x')}}, ada.token, 403);
    calls.call("travel", {{"on", false}}, ada.token, 400);
    EXPECT_EQ(calls.ids(ada), QStringList {safe});
    calls.call("travel", {{"on", false}, {"proof", ada.proof}}, ada.token);
    EXPECT_EQ(calls.ids(ada).size(), 2);
}
