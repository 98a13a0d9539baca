/*
 * Checks the JSON form of a vault record in both directions: text is built or hand-written, read
 * with VaultRecord::fromJson, written with toJson, and compared with expected records, key lists
 * or error paths. Two helpers supply the input, one a minimal note that takes extra keys, the
 * other a record with its optional parts filled in. Bad input must throw VaultJsonError naming the
 * place of the fault. The later tests hold the quick reader and VaultJson::parse to the results of
 * the full decoder and of the JSON library, so a change to either route shows up as a difference.
 */
#include "core/records/VaultJson.h"
#include "core/records/VaultRecord.h"

#include <gtest/gtest.h>

namespace {

using Kind = VaultRecord::Kind;

// The text goes in just before the closing brace, so it must be empty or start with a comma.
// Naming one of the four basic keys again, such as a second "title", makes a repeated key, which
// some cases below do on purpose.
QByteArray withMinimal(const char* extra)
{
    return QByteArray(R"({"kind":"note","title":"T","fields":[],"notes":"")") + extra + "}";
}

// Keys come back in the order the parsed tree holds them, so comparing with a QStringList checks
// the order of writing as well as the set of keys. Only the top level is listed.
QStringList jsonKeys(const QByteArray& json)
{
    QStringList out;
    const VaultJson::Json parsed = VaultJson::Json::parse(json.toStdString());
    for (const auto& [key, value] : parsed.items())
        out << QString::fromStdString(key);
    return out;
}

// A record with each optional top-level part set, so that a codec that drops one fails the round
// trip. The title and notes hold non-ASCII text and a line break, which the writer has to carry
// through intact.
VaultRecord full()
{
    VaultRecord r(
        Kind::login, QStringLiteral("Bänk ✓"), std::nullopt, "multi\nline", VaultRecord::FileInfo {"a.pdf", 1234});
    // No field list was passed above, so a login gets its three starter fields, and index 2 is
    // Password. The value holds a quote and a backslash, both of which JSON must escape.
    r.fields[2].value = QStringLiteral("p\"ss\\w0rd");
    // One time has a fraction that a double holds exactly, the other is negative, that is, before
    // the 2001 epoch.
    r.history = QList<VaultRecord::Past> {{"old", 725760000.25}, {"older", -5}};
    r.place = VaultRecord::Place::office;
    r.templateId = "office.alarm";
    // An empty string and, below, a false flag are values, not absences: their keys must still be
    // written.
    r.project = "";
    r.favourite = true;
    r.family = false;
    r.travelSafe = true;
    r.trash = VaultRecord::TrashInfo {"x.txt", std::nullopt, 1.5, true, "ab12"};
    r.savedFrom = VaultSavedFrom("Google Chrome", "example.com", 725760000.125);
    r.statements = VaultRecord::StatementUse {"Barclays"};
    // The length 3 is given because the first byte is zero, and a constructor that measured the
    // literal would stop there. The bytes 00 FF 10 become "AP8Q" in base64, which the round-trip
    // test looks for.
    r.sync = VaultRecord::SyncPayload {"doc", "dev", 3, false, QByteArray("\x00\xff\x10", 3)};
    // The colour is the largest 32-bit value. One more, 4294967296, is among the refused cases
    // below.
    r.look = VaultCardLook(VaultCardKind::loyalty, true, 0xFFFFFFFFu);
    VaultCardUse use("shop", QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")), 9.75);
    use.amount = "12.50";
    use.byHand = false;
    r.uses = QList<VaultCardUse> {use};
    return r;
}

TEST(RecordJson, FullRecordRoundTrips)
{
    const VaultRecord r = full();
    const QByteArray json = r.toJson();
    EXPECT_EQ(VaultRecord::fromJson(json), r);
    // Writing the record just read must give the same bytes, so reading and saving a record again
    // doesn't alter its text.
    EXPECT_EQ(VaultRecord::fromJson(json).toJson(), json);
    EXPECT_EQ(jsonKeys(json),
        QStringList({"kind", "title", "fields", "notes", "file", "history", "place", "template", "project", "favourite",
            "family", "travelSafe", "trash", "savedFrom", "statements", "sync", "look", "uses"}));
    EXPECT_FALSE(json.contains('\n')); // compact
    // The id was made from lower-case text but is written in upper case and without braces.
    EXPECT_TRUE(json.contains(R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF")"));
    EXPECT_TRUE(json.contains(R"("body":"AP8Q")"));
    // The trash part has no original folder, and an absent value leaves its key out instead of
    // writing null.
    EXPECT_FALSE(json.contains("originalFolder"));
}

TEST(RecordJson, NewRecordWritesOnlyItsRequiredKeys)
{
    // Starter fields sit inside "fields", so a new login still has only the four basic keys. A
    // file record adds "file", even for a size of 0.
    EXPECT_EQ(jsonKeys(VaultRecord(Kind::login, "x").toJson()), QStringList({"kind", "title", "fields", "notes"}));
    EXPECT_EQ(jsonKeys(VaultRecord(Kind::file, "x", std::nullopt, "", VaultRecord::FileInfo {"f", 0}).toJson()),
        QStringList({"kind", "title", "fields", "notes", "file"}));
}

TEST(RecordJson, SmallestRecordAndPresentOptionals)
{
    const VaultRecord minimal = VaultRecord::fromJson(withMinimal(""));
    EXPECT_EQ(minimal, VaultRecord(Kind::note, "T", QList<VaultRecord::Field> {}));
    EXPECT_FALSE(minimal.history.has_value());
    EXPECT_FALSE(minimal.favourite.has_value());

    // Four cases that are easy to mix up: false and an empty list are present values, null counts
    // as absent, and an unknown key is ignored without an error.
    const VaultRecord r
        = VaultRecord::fromJson(withMinimal(R"(,"favourite":false,"history":[],"place":null,"colour":"red")"));
    EXPECT_EQ(r.favourite, false);
    EXPECT_EQ(r.history, QList<VaultRecord::Past> {});
    EXPECT_EQ(r.place, std::nullopt);
    // Writing again keeps the difference: false and [] come back out, while the null place leaves
    // no key.
    const QByteArray again = r.toJson();
    EXPECT_TRUE(again.contains(R"("favourite":false)"));
    EXPECT_TRUE(again.contains(R"("history":[])"));
    EXPECT_FALSE(again.contains("place"));
    EXPECT_FALSE(again.contains("colour")); // unknown keys are not kept

    // Keys in any order; a trash object without its folder; a lower-case use id; whole floats.
    const VaultRecord other = VaultRecord::fromJson(
        R"({"notes":"","fields":[{"secret":false,"value":"v","label":"L"}],"title":"T","kind":"file",
            "file":{"name":"f","size":2.0},
            "trash":{"originalName":"a","trashedAt":1,"isFolder":false,"sha256":"s"},
            "uses":[{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","at":1,"site":"s"}]})");
    // The size was written as 2.0. A float with no fraction is accepted as a whole number, while
    // 1.5 is refused in the cases further down.
    EXPECT_EQ(other.file->size, 2);
    EXPECT_EQ(other.trash->originalFolder, std::nullopt);
    EXPECT_TRUE(other.toJson().contains("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
}

TEST(RecordJson, TimesAreSecondsSince2001)
{
    const VaultRecord r = VaultRecord::fromJson(withMinimal(R"(,"history":[{"value":"a","changed":725760000},
                                                                             {"value":"b","changed":725760000.25}])"));
    // 2001 to 2024 is 23 years with 5 leap days, so 23 * 365 + 5 = 8400 days, and 8400 * 86400 =
    // 725760000 seconds.
    EXPECT_EQ(VaultTime::toDateTime(r.history->at(0).changed), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(r.history->at(1).changed, 725760000.25);
    const QByteArray json = r.toJson();
    // The closing brace in the pattern matters: it fails if a whole time is written as
    // 725760000.0.
    EXPECT_TRUE(json.contains(R"("changed":725760000})"));
    EXPECT_TRUE(json.contains(R"("changed":725760000.25})"));
    EXPECT_EQ(VaultRecord::fromJson(json).history->at(1).changed, 725760000.25);

    // JSON has no number for infinity, so writing must throw instead of producing text that can't
    // be read back as the same record.
    VaultRecord bad(Kind::note, "x");
    bad.addPast("a", std::numeric_limits<double>::infinity());
    EXPECT_THROW(bad.toJson(), VaultJsonError);
}

// One bad value anywhere refuses the entire record, optional parts included; nothing is skipped or
// replaced by a default. The error path must lead to the exact value, with dots for members and
// brackets for list positions, as in "history[0].changed".
TEST(RecordJson, RefusesWholeRecords)
{
    struct Case {
        QByteArray json;
        QString path;
    };
    // An empty path means the text as a whole is at fault: not an object, not JSON, or followed by
    // more text. A missing key is reported under its own name. Limits are tried just past the
    // edge: 9223372036854775808 is 2^63, one over the largest signed 64-bit size, and 4294967296
    // is 2^32. Numbers don't pass as booleans, names of kinds are case-sensitive, base64 must be
    // padded and free of spaces, and an id may not have braces.
    const Case cases[] = {
        {"[]", ""},
        {"not json", ""},
        {R"({"kind":"note","title":"T","fields":[]} trailing)", ""},
        {R"({"kind":"note","title":"T","fields":[]})", "notes"},
        {R"({"kind":"note","title":null,"fields":[],"notes":""})", "title"},
        {R"({"kind":"Note","title":"T","fields":[],"notes":""})", "kind"},
        {R"({"kind":"passkey","title":"T","fields":[],"notes":""})", "kind"},
        {R"({"kind":"note","title":5,"fields":[],"notes":""})", "title"},
        {R"({"kind":"note","title":"T","fields":{},"notes":""})", "fields"},
        {R"({"kind":"note","title":"T","fields":[{"label":"a","value":"b","secret":false},5],"notes":""})",
            "fields[1]"},
        {withMinimal(R"(,"place":"garden")"), "place"},
        {withMinimal(R"(,"favourite":"yes")"), "favourite"},
        {withMinimal(R"(,"favourite":1)"), "favourite"},
        {withMinimal(R"(,"file":{"name":"f","size":1.5})"), "file.size"},
        {withMinimal(R"(,"file":{"name":"f","size":9223372036854775808})"), "file.size"},
        {withMinimal(R"(,"file":{"name":"f"})"), "file.size"},
        {withMinimal(R"(,"file":"f")"), "file"},
        {withMinimal(R"(,"history":[{"value":"a","changed":"2024-01-01"}])"), "history[0].changed"},
        {R"({"kind":"note","title":"T","fields":[{"label":"a","value":"b"}],"notes":""})", "fields[0].secret"},
        {R"({"kind":"note","title":"T","fields":[{"label":"a","value":"b","secret":0}],"notes":""})",
            "fields[0].secret"},
        {withMinimal(R"(,"sync":{"doc":"d","device":"e","stamp":1,"deleted":false,"body":"AP8"})"), "sync.body"},
        {withMinimal(R"(,"sync":{"doc":"d","device":"e","stamp":1,"deleted":false,"body":"A P8Q"})"), "sync.body"},
        {withMinimal(R"(,"savedFrom":{"app":"a","site":"s"})"), "savedFrom.at"},
        {withMinimal(R"(,"look":{"kind":"Bank"})"), "look.kind"},
        {withMinimal(R"(,"look":{"kind":"bank","colour":4294967296})"), "look.colour"},
        {withMinimal(R"(,"look":{"kind":"bank","colour":-1})"), "look.colour"},
        {withMinimal(R"(,"uses":[{"id":"{6f9619ff-8b86-d011-b42d-00c04fc964ff}","at":1,"site":"s"}])"), "uses[0].id"},
        {withMinimal(R"(,"trash":{"originalName":"a","trashedAt":1,"isFolder":false})"), "trash.sha256"},
        {withMinimal(R"(,"statements":{})"), "statements.bank"},
    };
    for (const Case& c : cases) {
        try {
            VaultRecord::fromJson(c.json);
            // Reached only when nothing was thrown. It records the failure without stopping, so
            // the remaining cases still run.
            ADD_FAILURE() << "read: " << c.json.constData();
        } catch (const VaultJsonError& e) {
            EXPECT_EQ(e.path(), c.path) << c.json.constData() << " -> " << e.what();
            EXPECT_FALSE(e.reason().isEmpty());
        }
    }
}

// Records of the everyday shape are read without a JSON tree; whatever the text, the record (or
// the refusal) must be the one the full reading gives.
TEST(RecordJson, EveryShapeReadsAsTheFullReadingReadsIt)
{
    // Plain shapes come first, then ones that might need the full reading: unknown or repeated
    // keys, nulls, extra members, wrong types, cut-off and empty text. The time
    // 18446744073709551615 is 2^64 - 1, too big for a signed 64-bit integer, so both routes must
    // turn it into the same double.
    const QByteArray texts[] = {
        withMinimal(""),
        R"({"notes":"n","fields":[],"title":"T","kind":"login"})", // given fields, however few, are kept
        R"({"kind":"login","title":"\u0645\u0635\ud83d\ude00 \"q\"","notes":"a\nb","fields":[
            {"label":"Password","value":"p","secret":true},{"secret":false,"value":"","label":"Website"}]})",
        withMinimal(R"(,"history":[{"value":"a","changed":725760000},{"value":"b","changed":-5.5},
                                   {"changed":18446744073709551615,"value":"c"}],"place":"home","template":"t",
                                   "project":"","favourite":true,"family":false,"travelSafe":true)"),
        withMinimal(R"(,"history":[])"),
        withMinimal(R"(,"title":"again")"), // a repeated key: the last value
        withMinimal(R"(,"project":null,"favourite":null)"), // null is no value
        withMinimal(R"(,"unknown":{"deep":[1,2]})"),
        withMinimal(R"(,"file":{"name":"f.txt","size":3})"),
        R"({"kind":"note","title":"T","notes":"","fields":[{"label":"a","value":"b","secret":false,"x":1}]})",
        R"({"kind":"note","title":"T","notes":"","fields":[{"label":"a","value":"b","secret":false,"value":"c"}]})",
        withMinimal(R"(,"history":[{"value":"a","changed":1,"extra":null}])"),
        withMinimal(R"(,"history":[{"value":"a"}])"),
        withMinimal(R"(,"place":"garden")"),
        withMinimal(R"(,"favourite":1)"),
        withMinimal(R"(,"fields":[[]])"),
        R"({"kind":"note","title":"T","notes":"","fields":[{"label":5,"value":"b","secret":false}]})",
        R"({"kind":"note","title":"T","fields":[]})",
        R"({"kind":"note","title":"T","fields":[],"notes":""} [])",
        R"({"kind":"note","title":"T","fields":[],"notes":"")",
        "",
    };
    for (const QByteArray& text : texts) {
        std::optional<VaultRecord> quick, full;
        // Both start as "none", so if only one reading throws, the two strings differ and the
        // comparison below shows the reason.
        QString quickError = QStringLiteral("none"), fullError = QStringLiteral("none");
        try {
            quick = VaultRecord::fromJson(text);
        } catch (const VaultJsonError& e) {
            quickError = e.path() + QLatin1Char('|') + e.reason();
        }
        try {
            // Decoding directly gives the reference result that fromJson is held to.
            full = VaultJson::decode<VaultRecord>(text);
        } catch (const VaultJsonError& e) {
            fullError = e.path() + QLatin1Char('|') + e.reason();
        }
        EXPECT_EQ(quickError, fullError) << text.constData();
        // This one has to stop the test, because the lines below read both optionals.
        ASSERT_EQ(quick.has_value(), full.has_value()) << text.constData();
        if (quick) {
            EXPECT_EQ(*quick, *full) << text.constData();
            // Record equality treats canonically equivalent text as equal, so the written bytes
            // are compared too: they would show a composed and a decomposed accent as different.
            EXPECT_EQ(quick->toJson(), full->toJson()) << text.constData();
        }
    }
}

// The tree VaultJson::parse makes is the library's own, repeated keys and all.
TEST(RecordJson, ParsingMakesTheLibrarysTree)
{
    // Includes nested containers, keys repeated side by side and apart, the largest unsigned
    // 64-bit number, 1e400, which is beyond a double, and several malformed texts.
    const char* texts[] = {
        R"({"b":1,"a":[1,-2,3.5,18446744073709551615,true,null,"x",{"c":{}}],"b":2,"d":[[],[{}]]})",
        R"([{"k":"v","k":"w","j":1,"k":"z"},"\u00e9",1e400])",
        R"("text")",
        "  17 ",
        R"({"a":1,})",
        R"({"a":1} {})",
        "[1,2",
        "",
    };
    for (const char* text : texts) {
        const std::string_view t(text);
        const VaultJson::Json mine = VaultJson::parse(t.data(), t.data() + t.size());
        // With exceptions turned off, the library marks bad text as a discarded value instead of
        // throwing, so failures can be compared like results.
        const VaultJson::Json theirs = VaultJson::Json::parse(t.begin(), t.end(), nullptr, false);
        EXPECT_EQ(mine.is_discarded(), theirs.is_discarded()) << text;
        if (!theirs.is_discarded()) {
            EXPECT_EQ(mine.dump(), theirs.dump()) << text;
        }
    }
}

// Parts of a record can be encoded and decoded by themselves with the same templates. A look with
// only a kind writes only that key; its unset flag and colour leave no trace.
TEST(RecordJson, NestedCodecsStandAlone)
{
    const VaultRecord::Field field("Password", "x", true);
    EXPECT_EQ(VaultJson::encode(field), R"({"label":"Password","value":"x","secret":true})");
    EXPECT_EQ(VaultJson::decode<VaultRecord::Field>(VaultJson::encode(field)), field);
    const VaultCardLook look(VaultCardKind::passport);
    EXPECT_EQ(VaultJson::encode(look), R"({"kind":"passport"})");
}

} // namespace
