// Passkeys: the WebAuthn bytes of a made credential checked byte by byte and every signature
// verified by OpenSSL against the SPKI key the site would keep; then the passkey commands through
// the real bridge from qv as a browser's host, with a scripted alert and presence check, and the
// saves on the real test store.
#include "BridgeFixture.h"
#include "StoreSession.h"

#include "app/unlock/PresenceCheck.h"
#include "bridge/commands/PasskeyBridge.h"
#include "bridge/commands/VaultPasskey.h"
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "core/sites/VaultDomains.h"
#include "design/messages/QNAlert.h"
#include "design/tokens/QNColor.h"
#include "platform/Codec.h"
#include "platform/crypto/Hash.h"
#include "support/Pictures.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace bridgetest;

namespace {

// OpenSSL's own reading of the key and the DER signature, as a relying party would do it.
bool verifies(const QByteArray& spki, const QByteArray& message, const QByteArray& signature)
{
    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets this local one
    // and the array's own pointer is left alone.
    const auto* p = reinterpret_cast<const unsigned char*>(spki.constData());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(spki.size()));
    if (!key)
        return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Both calls return 1 only on success, 0 or a negative number otherwise, so each is compared
    // with 1 rather than read as a truth value. The message goes in unhashed, because EVP_sha256
    // is applied to it inside the verification.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
            == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// A SHA-256 digest, so 32 bytes long. Signatures cover the authenticator data followed by these
// bytes, and the malformed-request test sends 31 and 33 bytes to check that length.
const QByteArray clientHash = Crypto::sha256("client data");

QString url(const QByteArray& bytes)
{
    return Codec::base64url(bytes);
}

// The record starts with a single Website field at index 0. Tests that append fields and then
// address them by index count from there.
VaultEntry item(const QString& title, const QString& space = QStringLiteral("vault"))
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = space;
    e.record = VaultRecord(VaultRecord::Kind::login, title,
        QList<VaultRecord::Field> {{QStringLiteral("Website"), QStringLiteral("https://example.com")}});
    return e;
}

// The user handle is "handle-" plus the user name, so "ana" gives "handle-ana", which the sign-in
// test expects back. Pass `made` to keep a copy of the passkey for comparing its identifier or key
// once the entry is in a list.
VaultEntry withPasskey(const QString& title, const QString& rp, const QString& user, VaultPasskey* made = nullptr)
{
    VaultEntry e = item(title);
    const VaultPasskey passkey = VaultPasskey::make(rp, user, "handle-" + user.toUtf8(), clientHash, 10).passkey;
    e.record.fields.append({VaultPasskey::label, passkey.stored(), true});
    if (made)
        *made = passkey;
    return e;
}

// A passkey command answers with JSON text inside the reply's "out" member, so it is parsed a
// second time. Exceptions are off: text that isn't JSON, such as "fallback", gives a discarded
// value, which is_object() tells apart.
Json inner(const Json& reply)
{
    return Json::parse(text(reply, "out"), nullptr, false);
}

// A missing member or one that doesn't decode gives an empty array, so the comparison in the test
// fails instead of the helper throwing. The object itself must be a JSON object, since value()
// throws on other kinds.
QByteArray field(const Json& object, const char* key)
{
    return Codec::fromBase64url(QString::fromStdString(object.value(key, std::string()))).value_or(QByteArray());
}

} // namespace

TEST(Passkey, MadeCredentialHasTheWebAuthnBytesAndSignsForOpenSsl)
{
    // The identifier is given in mixed case on purpose. It must be lowered before it is stored and
    // hashed, as the hash checked below is that of the lower-case form.
    const auto [passkey, attestation] = VaultPasskey::make(
        QStringLiteral("Login.Example.COM"), QStringLiteral("ana"), QByteArray("user-1"), clientHash, 42);
    EXPECT_EQ(passkey.relyingParty, QStringLiteral("login.example.com"));
    EXPECT_EQ(passkey.privateKey.size(), 32);
    EXPECT_EQ(passkey.credentialID.size(), 16);
    EXPECT_EQ(passkey.created, 42);

    const QByteArray data = passkey.authenticatorData(true);
    // 32 bytes of identifier hash, 1 of flags, 4 of counter, 16 of authenticator identifier, 2 of
    // length, 16 of credential identifier and 77 of public key make 148. The offsets below follow
    // from these sizes, so a change to one part moves all that come after it.
    ASSERT_EQ(data.size(), 148);
    EXPECT_EQ(data.left(32), Crypto::sha256("login.example.com"));
    // The WebAuthn flags for user present (01), user verified (04), backup eligible (08), backed
    // up (10) and attested credential data included (40) add up to 5D.
    EXPECT_EQ(quint8(data.at(32)), 0x5D);
    EXPECT_EQ(data.mid(33, 4), QByteArray(4, 0));
    EXPECT_EQ(data.mid(37, 16), QByteArray("quenor-vault-pk1"));
    // The length of the credential identifier, high byte first: 0x0010 is 16. The identifier
    // therefore runs from 55 to 70 and the public key starts at 71.
    EXPECT_EQ(data.mid(53, 2).toHex(), "0010");
    EXPECT_EQ(data.mid(55, 16), passkey.credentialID);
    const QByteArray cose = data.mid(71);
    EXPECT_EQ(cose, passkey.publicKeyCOSE());
    // 10 bytes lead up to x, x takes 32, 3 more lead up to y and y takes 32, which makes 77. So x
    // starts at 10 and y at 45, the offsets used for the comparison with the SPKI key.
    ASSERT_EQ(cose.size(), 77);
    // Pairs 1, 3, -1, -2, -3 in that order.
    EXPECT_EQ(cose.left(10).toHex(), "a5010203262001215820");
    EXPECT_EQ(cose.mid(42, 3).toHex(), "225820");

    // The SPKI key OpenSSL reads holds the same point; y is the smaller root.
    const QByteArray spki = passkey.publicKeySPKI();
    ASSERT_EQ(spki.size(), 91);
    // An uncompressed point is the byte 04, then x, then y: 1 + 32 + 32 = 65 bytes, at the very
    // end of the SPKI form.
    EXPECT_EQ(spki.right(65), QByteArray(1, 4) + cose.mid(10, 32) + cose.mid(45, 32));
    // Both sides below are lower-case hex of 32 bytes, high byte first. At equal length such text
    // sorts in the same order as the numbers, so a plain comparison of the strings is enough.
    const QByteArray y = cose.mid(45, 32);
    // p - y ≥ y ⇔ y ≤ (p - 1) / 2, and (p - 1) / 2 starts 7fffffff8.
    EXPECT_LE(y.toHex(), QByteArray("7fffffff800000008000000000000000000000007fffffffffffffffffffffff"));

    // The last byte before the data is 94, which is 148 in hex, the length checked above. If the
    // authenticator data changes size, this prefix has to change with it.
    const QByteArray expected = QByteArray::fromHex("a3" "63666d74" "646e6f6e65" "6761747453746d74" "a0"
                                                    "6861757468446174615894")
        + data;
    EXPECT_EQ(attestation.toHex(), expected.toHex());

    const std::optional<VaultPasskey::Assertion> signed_ = passkey.assertion(clientHash);
    ASSERT_TRUE(signed_);
    // A sign-in carries only the 32-byte hash, the flags and the 4-byte counter, 37 bytes in all.
    // The credential identifier and public key are sent at creation alone.
    ASSERT_EQ(signed_->authenticatorData.size(), 37);
    EXPECT_EQ(signed_->authenticatorData.left(32), Crypto::sha256("login.example.com"));
    // The flags from creation less the attested data bit: 5D - 40 = 1D.
    EXPECT_EQ(quint8(signed_->authenticatorData.at(32)), 0x1D);
    EXPECT_EQ(signed_->authenticatorData.right(4), QByteArray(4, 0));
    EXPECT_TRUE(verifies(spki, signed_->authenticatorData + clientHash, signed_->signature));
    // The same signature over another client hash has to fail, which also shows that the helper
    // doesn't accept whatever it is given.
    EXPECT_FALSE(verifies(spki, signed_->authenticatorData + Crypto::sha256("other"), signed_->signature));
}

TEST(Passkey, StoredFormRoundTripsAndRefusesWhatIsNotOne)
{
    const VaultPasskey passkey
        = VaultPasskey::make(QStringLiteral("example.com"), QStringLiteral("ana"), "h", clientHash, 7.25).passkey;
    const Json stored = Json::parse(passkey.stored().toStdString());
    EXPECT_EQ(stored.size(), 6u);
    // 7.25 has an exact binary form, so equality holds after the trip through text without a
    // tolerance.
    EXPECT_EQ(stored["created"], 7.25);
    // The stored form uses standard Base64 with padding, not the URL alphabet of the bridge's
    // arguments: the single byte "h" becomes "aA==".
    EXPECT_EQ(stored["userHandle"], "aA==");
    EXPECT_EQ(VaultPasskey::fromStored(passkey.stored()), passkey);

    // Reads the stored form back with one member altered. A null value removes the member instead
    // of storing null, so passing nullptr tests a missing member.
    auto changed = [&](const char* key, const Json& value) {
        Json copy = stored;
        if (value.is_null())
            copy.erase(key);
        else
            copy[key] = value;
        return VaultPasskey::fromStored(QString::fromStdString(copy.dump()));
    };
    // Unknown members are ignored when reading, while a known one that is missing, of the wrong
    // type or badly encoded makes the whole passkey unreadable.
    EXPECT_TRUE(changed("extra", "kept out"));
    EXPECT_FALSE(changed("created", nullptr));
    EXPECT_FALSE(changed("created", "7"));
    EXPECT_FALSE(changed("userName", 5));
    EXPECT_FALSE(changed("credentialID", "not base64!"));
    EXPECT_FALSE(changed("userHandle", "aA")); // unpadded: not standard Base64
    // Valid JSON that isn't an object is refused in the same way as text that isn't JSON at all,
    // the next case.
    EXPECT_FALSE(VaultPasskey::fromStored(QStringLiteral("[]")));
    EXPECT_FALSE(VaultPasskey::fromStored(QStringLiteral("{")));

    // A scalar that makes no key: nothing to show or sign with.
    VaultPasskey broken = passkey;
    broken.privateKey = Crypto::SecretBytes(QByteArray(32, 0));
    EXPECT_TRUE(broken.publicKeySPKI().isEmpty());
    EXPECT_FALSE(broken.assertion(clientHash));
    // The COSE form is still a map here, with two zero-length coordinates in place of the 32-byte
    // ones. An unusable key therefore shows as an empty SPKI form or a missing assertion, not as
    // an empty COSE key.
    EXPECT_EQ(broken.publicKeyCOSE().toHex(), "a5010203262001214022" "40");
}

TEST(Passkey, AllowedRelyingParties)
{
    // The rows for co.uk and github.io can only be judged with the suffix list in memory, so the
    // test stops here if it didn't load.
    VaultDomains::load(QStringLiteral(":/PublicSuffix.dat"));
    ASSERT_TRUE(VaultDomains::isLoaded());
    struct Case {
        const char* rp;
        const char* host;
        bool allowed;
    };
    // The identifier must equal the host or be a parent of it at a dot, letter case aside, and
    // must not itself be a public suffix. Being equal isn't enough: "intranet" on "intranet" is
    // refused.
    for (const Case& c : {
             Case {"example.com", "example.com", true},
             Case {"example.com", "login.example.com", true},
             Case {"Example.COM", "LOGIN.example.com", true},
             Case {"login.example.com", "login.example.com", true},
             Case {"login.example.com", "example.com", false}, // the host is a parent of the identifier
             Case {"other.com", "example.com", false}, // a sibling
             Case {"mple.com", "example.com", false}, // ends alike, not below
             Case {"com", "example.com", false},
             Case {"co.uk", "shop.co.uk", false}, // a public suffix
             Case {"github.io", "ana.github.io", false}, // a suffix of the list's private section
             Case {"ana.github.io", "ana.github.io", true},
             Case {"", "example.com", false},
             Case {"intranet", "intranet", false},
         })
        EXPECT_EQ(VaultPasskey::allowed(QString::fromLatin1(c.rp), QString::fromLatin1(c.host)), c.allowed)
            << c.rp << " on " << c.host;
}

TEST(Passkey, FindersSkipTheTrashAndUnreadableFieldsInEntryOrder)
{
    VaultPasskey first;
    VaultPasskey second;
    VaultEntry a = withPasskey(QStringLiteral("A"), QStringLiteral("example.com"), QStringLiteral("ana"), &first);
    VaultEntry b = withPasskey(QStringLiteral("B"), QStringLiteral("example.com"), QStringLiteral("bo"), &second);
    VaultPasskey binned;
    VaultEntry trashed = withPasskey(QStringLiteral("T"), QStringLiteral("example.com"), QStringLiteral("cy"), &binned);
    trashed.trashed = 3;
    VaultEntry unreadable = item(QStringLiteral("U"));
    // An empty object lacks the stored members, so the field can't be read as a passkey. Its entry
    // comes first in the list below, to show that the search goes on past it.
    unreadable.record.fields.append({VaultPasskey::label, QStringLiteral("{}"), true});
    VaultEntry other = withPasskey(QStringLiteral("O"), QStringLiteral("other.com"), QStringLiteral("ana"));
    // The trashed entry and the one for another site stand between A and B. The result must be A
    // then B, so the finders have to skip entries without losing the order.
    const QList<VaultEntry> entries {unreadable, a, trashed, other, b};

    const QList<VaultPasskey::Found> found = VaultPasskey::find(entries, QStringLiteral("EXAMPLE.com"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].first.record.title, QStringLiteral("A"));
    EXPECT_EQ(found[1].second, second);
    // Given a credential identifier instead of a site, find() returns at most one match. It spares
    // the caller a search by site but skips trashed entries just the same.
    EXPECT_EQ(VaultPasskey::find(entries, second.credentialID)->first.record.title, QStringLiteral("B"));
    EXPECT_FALSE(VaultPasskey::find(entries, binned.credentialID));
}

TEST(Passkey, NewPasskeysGoIntoTheOwnLoginOfThatUserOrANewOne)
{
    const VaultPasskey passkey
        = VaultPasskey::make(QStringLiteral("example.com"), QStringLiteral("Ana"), "h", clientHash, 1).passkey;
    // The fields end up as Website, Username, Password, passkey "old", Notes line and passkey
    // "second", at indexes 0 to 5. The user name is "ana" while the passkey says "Ana", so a match
    // must ignore case.
    VaultEntry own = item(QStringLiteral("Example"));
    own.record.fields << VaultRecord::Field(QStringLiteral("Username"), QStringLiteral("ana"))
                      << VaultRecord::Field(QStringLiteral("Password"), QStringLiteral("pw"), true)
                      << VaultRecord::Field(VaultPasskey::label, QStringLiteral("old"), true)
                      << VaultRecord::Field(QStringLiteral("Notes line"), QStringLiteral("kept"))
                      << VaultRecord::Field(VaultPasskey::label, QStringLiteral("second"), true);
    VaultEntry shared = own;
    shared.id = QUuid::createUuid();
    shared.sharedBy = VaultPerson();
    // Copied from the own login and not from the shared one, so that its space is the only reason
    // to pass it over.
    VaultEntry sibling = own;
    sibling.id = QUuid::createUuid();
    sibling.space = QStringLiteral("app:tavio");

    // Shared and sibling-app logins of the same user are never chosen.
    const VaultPasskey::Save fresh = VaultPasskey::record(passkey, {shared, sibling}, QStringLiteral("Chromium"), 5);
    EXPECT_FALSE(fresh.replacing);
    EXPECT_EQ(fresh.record.kind, VaultRecord::Kind::login);
    // A new login made for a passkey has no password field at all, not an empty one.
    EXPECT_FALSE(fresh.record.value(QStringLiteral("Password")));
    EXPECT_EQ(fresh.record.value(QStringLiteral("Username")), QStringLiteral("Ana"));
    EXPECT_TRUE(fresh.record.value(QStringLiteral("Website")));
    ASSERT_TRUE(fresh.record.savedFrom);
    EXPECT_EQ(fresh.record.fields.last(), VaultRecord::Field(VaultPasskey::label, passkey.stored(), true));

    const VaultPasskey::Save update
        = VaultPasskey::record(passkey, {shared, sibling, own}, QStringLiteral("Chromium"), 5);
    ASSERT_TRUE(update.replacing);
    EXPECT_EQ(update.replacing->id, own.id);
    QList<VaultRecord::Field> fields = own.record.fields;
    // Only the first passkey field, at index 3, takes the new value, and it keeps its place. The
    // second one at index 5 and the other fields must come through unchanged.
    fields[3] = VaultRecord::Field(VaultPasskey::label, passkey.stored(), true);
    EXPECT_EQ(update.record.fields, fields);
}

namespace {

// qv as Chromium's host: the passkey family with a scripted alert, presence check and unlock.
class Passkeys : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        caller.ownHelper = true;
        VaultDomains::load(QStringLiteral(":/PublicSuffix.dat"));
        // These hooks read the fixture's members at the moment they are called, so a test may
        // change `open`, `entries` or `incoming` between requests without installing the hooks
        // again.
        hooks.browser.unlocked = [this] { return open; };
        hooks.browser.entries = [this] { return entries; };
        hooks.browser.clock = clock;
        // Stands in for the person at the unlock window. With personUnlocks false the vault stays
        // locked, and the request has to run out its waiting time.
        hooks.browser.unlockHere = [this] {
            ++unlocksStarted;
            open = personUnlocks;
        };
        hooks.incoming = [this] { return incoming; };
        // Each alert is recorded before its answer is taken, then the next scripted button index
        // is used up. With no answers left it returns -1000, which the commands treat as a cancel.
        // The strings are taken by value because a coroutine may outlive its caller's arguments.
        hooks.ask = [this](QString title, QString detail, QStringList buttons) -> QCoro::Task<int> {
            alerts.push_back({title, detail, buttons});
            const int answer = alertAnswers.empty() ? -1000 : alertAnswers.front();
            if (!alertAnswers.empty())
                alertAnswers.pop_front();
            co_return answer;
        };
        hooks.confirm = [this](QString reason) { return presence->confirm(std::move(reason)); };
        hooks.noteUsed = [this](const VaultEntry& e) { used.append(e.id); };
        hooks.notice = [this](QString text) { notices.append(text); };
        // Runs after the default hooks are set and before they are installed, so a derived fixture
        // can replace some of them. A test that swaps a hook later calls install again.
        extend();
        PasskeyBridge::install(hooks);
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are removed before the base class takes its own
        // parts down.
        PasskeyBridge::remove();
        BridgeTest::TearDown();
    }
    virtual void extend() { }

    Json ask(const QString& command, const QStringList& args)
    {
        return send(command, args, QStringLiteral("Chromium"));
    }

    struct Alert {
        QString title;
        QString detail;
        QStringList buttons;
    };
    PasskeyHooks hooks;
    QList<VaultEntry> incoming;
    std::vector<Alert> alerts;
    // Button indexes, one used for each alert shown. A request that ends before its alert uses
    // none, so the answers after it still line up.
    std::deque<int> alertAnswers;
    std::shared_ptr<ScriptedPresenceCheck> presence = std::make_shared<ScriptedPresenceCheck>(std::deque<bool> {true});
    QList<QUuid> used;
    QStringList notices;
    int unlocksStarted = 0;
    bool personUnlocks = true;
};

} // namespace

TEST_F(Passkeys, IdentifiersAreCheckedBeforeAnyUnlock)
{
    open = false;
    // passkeyCreate needs four arguments and gets two here. That it still answers with the site
    // message shows the identifier is checked before the arguments are counted.
    for (const char* rp : {"", "example", "com", "co.uk", "github.io"}) {
        for (const char* command : {"passkeyGet", "passkeyCreate"})
            EXPECT_EQ(text(ask(QString::fromLatin1(command), {QString::fromLatin1(rp), url(clientHash)}), "error"),
                "That site can't use passkeys.")
                << rp;
    }
    EXPECT_EQ(unlocksStarted, 0);

    // localhost is let through; here the person does not unlock.
    personUnlocks = false;
    // Sent through a client of its own, so the test can go on and move the clock while the request
    // is still waiting.
    Client waiting(socket, {request(QStringLiteral("passkeyGet"), {"localhost", url(clientHash)}, "Chromium")});
    // The clock may move only once the unlock has started, so that the jump falls within the
    // request's waiting time.
    ASSERT_TRUE(waitFor([&] { return unlocksStarted == 1; }));
    clock.advance(BrowserUnlock::waitSeconds);
    ASSERT_TRUE(waitFor([&] { return waiting.done(); }));
    EXPECT_EQ(text(waiting.json(), "error"), "Your Rariv stayed locked.");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Passkeys, MalformedRequestsNeverReachTheAlert)
{
    const QString handle = url("user");
    // In order: no client hash, one a byte short, one a byte long, one with a stray character, and
    // a user handle that isn't base64url.
    for (const QStringList& args : {QStringList {"example.com", "ana", handle},
             QStringList {"example.com", "ana", handle, url(QByteArray(31, 'x'))},
             QStringList {"example.com", "ana", handle, url(QByteArray(33, 'x'))},
             QStringList {"example.com", "ana", handle, url(clientHash) + "*"},
             QStringList {"example.com", "ana", "ab$c", url(clientHash)}})
        EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), args), "error"), "That passkey request wasn't understood.")
            << args.join(' ').toStdString();
    for (const QStringList& args : {QStringList {"example.com"}, QStringList {"example.com", url(QByteArray(31, 'x'))},
             QStringList {"example.com", "%%%"}})
        EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), args), "error"), "That passkey request wasn't understood.");
    EXPECT_TRUE(alerts.empty());
    // Padding is optional when reading.
    entries = {};
    // Swapping the two characters by hand gives the URL alphabet but keeps the padding, one "="
    // for 32 bytes. With no entries, "fallback" proves the hash was accepted.
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", Codec::base64(clientHash).replace('+', '-').replace('/', '_')}),
                  "out"),
        "fallback");
}

TEST_F(Passkeys, GetOffersTheFirstThreeAndFallsBackWhenNothingIsLeft)
{
    VaultEntry binned = withPasskey(QStringLiteral("Binned"), QStringLiteral("example.com"), QStringLiteral("zed"));
    binned.trashed = 1;
    VaultPasskey third;
    entries = {binned, withPasskey(QStringLiteral("A"), QStringLiteral("example.com"), QStringLiteral("ana")),
        withPasskey(QStringLiteral("Bo's"), QStringLiteral("example.com"), QString()),
        withPasskey(QStringLiteral("C"), QStringLiteral("example.com"), QStringLiteral("cy"), &third),
        withPasskey(QStringLiteral("D"), QStringLiteral("example.com"), QStringLiteral("di"))};
    // Three accounts take the indexes 0 to 2, so 3 is "Use Chromium's own". With a single account
    // that button is index 1. The trashed entry takes no button, and D, the fourth that fits, is
    // left out.
    alertAnswers = {3};
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"Example.com", url(clientHash)}), "out"), "fallback");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Sign in to example.com with your passkey?"));
    EXPECT_EQ(alerts[0].detail, QStringLiteral("Choose the account."));
    EXPECT_EQ(alerts[0].buttons,
        (QStringList {"ana", "Bo's", "cy", "Use Chromium's own", "Cancel"})); // an empty user name shows the title

    // An allow list picks among them; one that matches nothing falls back without asking.
    alertAnswers = {0};
    // The allow list is separated by commas, and "zz" matches no passkey here. One account
    // remains, so the alert names it in the detail and index 0 signs in.
    const Json chosen = inner(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash), "zz," + url(third.credentialID)}));
    EXPECT_EQ(field(chosen, "id"), third.credentialID);
    EXPECT_EQ(alerts.back().detail, QStringLiteral("As cy, with the passkey in your Rariv."));
    const size_t shown = alerts.size();
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash), url("nobody")}), "out"), "fallback");
    EXPECT_EQ(alerts.size(), shown);
}

TEST_F(Passkeys, GetSignsAfterTheAlertAndPresence)
{
    VaultPasskey passkey;
    entries = {withPasskey(QStringLiteral("Example"), QStringLiteral("example.com"), QStringLiteral("ana"), &passkey)};
    // One answer for each of the five requests below: sign in, use the browser's own, Cancel,
    // dismissed, and sign in again. Only the first and last reach the presence check, so it needs
    // just two answers: yes, then no.
    alertAnswers = {0, 1, 2, -1000, 0};
    presence->answers = {true, false};

    const Json signed_ = inner(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}));
    EXPECT_EQ(alerts.back().buttons, (QStringList {"Sign in", "Use Chromium's own", "Cancel"}));
    EXPECT_EQ(field(signed_, "userHandle"), QByteArray("handle-ana"));
    EXPECT_EQ(field(signed_, "id"), passkey.credentialID);
    EXPECT_TRUE(verifies(passkey.publicKeySPKI(), field(signed_, "authenticatorData") + clientHash,
        field(signed_, "signature")));
    EXPECT_EQ(presence->reasons, QStringList {"Quenor Rariv is trying to sign in to example.com with your passkey."});
    EXPECT_EQ(used, QList<QUuid> {entries.first().id});

    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "out"), "fallback");
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "error"), "Cancelled.");
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "error"), "Cancelled.");
    // The password check refused.
    EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "error"), "Cancelled.");
    // The presence check was asked only in the two requests where sign-in was chosen, and the
    // passkey was noted as used only where a signature was given out.
    EXPECT_EQ(presence->reasons.size(), 2);
    EXPECT_EQ(used.size(), 1);
}

TEST_F(Passkeys, AnUnlockForTheRequestIsTheOnlyCheckAndSharedPasskeysSign)
{
    VaultPasskey passkey;
    // The passkey sits only among the shared entries that come in from others, while `entries`
    // stays empty, so sign-in has to search both.
    incoming = {withPasskey(QStringLiteral("Family"), QStringLiteral("example.com"), QStringLiteral("ana"), &passkey)};
    incoming.first().sharedBy = VaultPerson();
    open = false;
    alertAnswers = {0};
    const Json signed_ = inner(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}));
    EXPECT_EQ(unlocksStarted, 1);
    EXPECT_EQ(alerts.size(), 1u);
    // The person unlocked the vault for this very request, and that counts as the presence check.
    // With the vault already open, the same request would ask for it.
    EXPECT_TRUE(presence->reasons.isEmpty());
    EXPECT_TRUE(verifies(passkey.publicKeySPKI(), field(signed_, "authenticatorData") + clientHash,
        field(signed_, "signature")));
}

TEST_F(Passkeys, CreateRefusesAnExcludedPasskeyWithoutAsking)
{
    VaultPasskey kept;
    VaultPasskey binned;
    entries = {withPasskey(QStringLiteral("Example"), QStringLiteral("example.com"), QStringLiteral("ana"), &kept)};
    VaultEntry trashed = withPasskey(QStringLiteral("Old"), QStringLiteral("example.com"), QStringLiteral("ana"), &binned);
    trashed.trashed = 2;
    entries.append(trashed);
    const QStringList base {"example.com", "ana", url("user"), url(clientHash)};
    // The first identifier in the list is unknown and the second is held here. A single match
    // anywhere in the exclude list is enough to refuse.
    EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), base + QStringList {url("x") + "," + url(kept.credentialID)}), "error"),
        "exists");
    EXPECT_TRUE(alerts.empty());

    // A binned passkey is not counted; a list of nothing readable means no list.
    alertAnswers = {1, 2};
    EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), base + QStringList {url(binned.credentialID)}), "out"), "fallback");
    EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), base + QStringList {"!!,,%%"}), "error"), "Cancelled.");
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("Save a passkey for example.com in Quenor Rariv?"));
    EXPECT_EQ(alerts[0].detail,
        QStringLiteral("Chromium asks for a new passkey for ana. It's kept locked in your Rariv, on this computer and "
                       "in the phone app; the site keeps only its public half."));
    EXPECT_EQ(alerts[0].buttons, (QStringList {"Save in Quenor Rariv", "Use Chromium's own", "Cancel"}));
}

TEST_F(Passkeys, ACreateWhoseSaveFailsHandsOutNothing)
{
    // The body has no co_await or co_return, so this is an ordinary function, not a coroutine. It
    // throws when called and never returns a task to wait on.
    hooks.browser.vaultSpace = []() -> QCoro::Task<VaultSpace> { throw VaultError::locked(); };
    PasskeyBridge::install(hooks);
    alertAnswers = {0};
    // The empty user name also shapes the alert: its detail leaves out the "for ana" part instead
    // of showing a gap.
    EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), {"example.com", "", url("u"), url(clientHash)}), "error"),
        VaultError::locked().description().toStdString());
    EXPECT_TRUE(alerts.back().detail.startsWith(QStringLiteral("Chromium asks for a new passkey. It's kept ")));
    // The notice and the mark as used belong to a finished save, so neither may appear when saving
    // fails.
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(used.isEmpty());
}

namespace {

// The saves on the real test store.
class PasskeysStore : public Passkeys {
protected:
    void extend() override
    {
        // Built here, before the hooks are installed, so that fill() can set the browser hooks to
        // the store's own.
        store = std::make_unique<StoreSession>(QStringLiteral("keys@example.org"));
        session = store->session.get();
        store->fill(hooks.browser, open);
    }
    void TearDown() override
    {
        // The hooks were filled from the store, so they are removed first and the store is
        // destroyed after them.
        Passkeys::TearDown();
        store.reset();
    }
    std::unique_ptr<StoreSession> store;
    // Owned by `store`, and valid only until that is reset.
    VaultSession* session = nullptr;
};

} // namespace

TEST_F(PasskeysStore, CreateSavesInTheOwnLoginAndTheSiteCanVerifyItsSignIns)
{
    // Bo already has a login with a password here.
    const VaultSpace space = test::runTask(session->space(QStringLiteral("vault")));
    VaultRecord bo = VaultSaveLogin::record(QStringLiteral("example.com"), QStringLiteral("bo"), QStringLiteral("pw-bo"),
        QStringLiteral("Chromium"), 1);
    test::runTask(space.save(bo, std::nullopt));
    // Brings the login just saved into the snapshot, where the passkey command looks for an
    // existing login of the same user.
    test::runTask(session->refresh());

    alertAnswers = {0, 0};
    const Json made = inner(ask(QStringLiteral("passkeyCreate"), {"Example.COM", "ana", url("user-ana"), url(clientHash)}));
    ASSERT_TRUE(made.is_object()) << made.dump();
    EXPECT_EQ(presence->reasons, QStringList {"Quenor Rariv is trying to save a passkey for example.com."});
    EXPECT_EQ(notices, QStringList {"Passkey for example.com saved in your Rariv."});
    const QByteArray authData = field(made, "authenticatorData");
    EXPECT_EQ(authData.size(), 148);
    EXPECT_EQ(field(made, "attestationObject").right(148), authData);
    EXPECT_EQ(authData.left(32), Crypto::sha256("example.com"));
    // Kept from the reply, as the site would keep it, and not read from the store. The sign-in
    // further down is checked against this copy.
    const QByteArray publicKey = field(made, "publicKey");

    // Bo's login and the new one for ana. The test doesn't refresh after the command, so the
    // command itself must leave the snapshot up to date.
    ASSERT_EQ(session->snapshot().entries.size(), 2);
    const auto found = VaultPasskey::find(session->snapshot().entries, field(made, "id"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->second.relyingParty, QStringLiteral("example.com"));
    EXPECT_EQ(found->second.userHandle, QByteArray("user-ana"));
    EXPECT_FALSE(found->first.record.value(QStringLiteral("Password")));
    EXPECT_EQ(used, QList<QUuid> {found->first.id});

    const Json forBo = inner(ask(QStringLiteral("passkeyCreate"), {"example.com", "bo", url("user-bo"), url(clientHash)}));
    ASSERT_TRUE(forBo.is_object());
    // Still two: bo's passkey went into the login that was already there, and its password is
    // unchanged.
    ASSERT_EQ(session->snapshot().entries.size(), 2);
    const auto boLogin = VaultPasskey::find(session->snapshot().entries, field(forBo, "id"));
    ASSERT_TRUE(boLogin);
    EXPECT_EQ(boLogin->first.record.value(QStringLiteral("Password")), QStringLiteral("pw-bo"));

    // Sign in as ana with what was saved: the site's copy of the public key verifies it.
    alertAnswers = {0};
    // The list holds only the identifier made for ana, so bo's passkey for the same site isn't
    // offered and index 0 signs in as ana.
    const Json signed_ = inner(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash), url(field(made, "id"))}));
    EXPECT_EQ(field(signed_, "userHandle"), QByteArray("user-ana"));
    EXPECT_TRUE(verifies(publicKey, field(signed_, "authenticatorData") + clientHash, field(signed_, "signature")));
    std::cout << "registration: " << made.dump() << "\nassertion: " << signed_.dump()
              << "\nverified by OpenSSL: " << verifies(publicKey, field(signed_, "authenticatorData") + clientHash,
                     field(signed_, "signature"))
              << std::endl;
}

TEST_F(Passkeys, AlertsAnswerReturnAndEscapeAndArePictured)
{
    entries = {withPasskey(QStringLiteral("Example"), QStringLiteral("example.com"), QStringLiteral("ana"))};
    const QList<VaultEntry> one = entries;
    const QList<VaultEntry> three {one.first(), withPasskey(QStringLiteral("B"), QStringLiteral("example.com"), "bo"),
        withPasskey(QStringLiteral("C"), QStringLiteral("example.com"), QStringLiteral("cy.sharif@example.com"))};
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        QString name;
        // Captures the locals of this round by reference, `name` included. The name is read when
        // the alert is shown, so it has to be set before each request.
        hooks.ask = [&](QString title, QString detail, QStringList buttons) -> QCoro::Task<int> {
            std::unique_ptr<QNAlertDialog> alert(PasskeyBridge::alert(title, detail, buttons));
            // Return presses the first button and Escape the last, so the order of the button list
            // carries meaning: the main action comes first and Cancel last.
            EXPECT_EQ(alert->buttonForKey(QKeySequence(Qt::Key_Return)), alert->buttons().first());
            EXPECT_EQ(alert->buttonForKey(QKeySequence(Qt::Key_Escape)), alert->buttons().last());
            alert->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            QN::setLook(alert.get(), look);
            alert->show();
            test::ViewCheck check;
            check.latin << QStringLiteral("ana"); // the test's user name
            test::checkedPicture(alert.get(), QStringLiteral("passkey-") + name + suffix, check);
            co_return -1000;
        };
        // The hook was replaced after SetUp had installed the set, so the set is installed again
        // in each round.
        PasskeyBridge::install(hooks);
        name = QStringLiteral("create");
        EXPECT_EQ(text(ask(QStringLiteral("passkeyCreate"), {"example.com", "ana", url("u"), url(clientHash)}), "error"),
            "Cancelled.");
        name = QStringLiteral("sign-in");
        entries = one;
        EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "error"), "Cancelled.");
        name = QStringLiteral("choose");
        entries = three;
        EXPECT_EQ(text(ask(QStringLiteral("passkeyGet"), {"example.com", url(clientHash)}), "error"), "Cancelled.");
        entries = one;
    });
}
