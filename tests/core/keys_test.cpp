// The API-key finder: provider forms, the line rules, reading text, rows and files, planning
// against the vault, records, .env text and the provider of a record. Every key here is made up
// from a provider's leading part and filler of the right alphabet and length.
#include "Files.h"
#include "Interface.h"
#include "core/VaultError.h"
#include "core/apikeys/VaultKeys.h"
#include "platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VaultKeys;

namespace {

QString fake(const char* lead, int count, char filler = 'a')
{
    return QString::fromLatin1(lead) + QString(count, QLatin1Char(filler));
}

std::string opt(const std::optional<QString>& text)
{
    return text ? text->toStdString() : "<none>";
}

// A find as one readable line: project|name|value|service|environment|secret.
std::string shownFound(const Found& f)
{
    return (f.project + u'|' + f.name + u'|' + f.value + u'|' + f.service.value_or(QStringLiteral("-")) + u'|'
        + f.environment.value_or(QStringLiteral("-")) + QLatin1String(f.secret ? "|secret" : "|plain"))
        .toStdString();
}

std::vector<std::string> shownFound(const QList<Found>& found)
{
    std::vector<std::string> out;
    for (const Found& f : found)
        out.push_back(shownFound(f));
    return out;
}

VaultEntry keyEntry(const QString& project, const QString& name, const QString& value, const QString& environment = {},
    std::optional<double> trashed = std::nullopt)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.record = record({project, name, value, std::nullopt,
        environment.isEmpty() ? std::nullopt : std::optional<QString>(environment), true});
    e.trashed = trashed;
    return e;
}

} // namespace

TEST(KeysServices, EachFormAndItsEdges)
{
    ASSERT_EQ(services().size(), 25);
    const struct {
        QString value;
        const char* provider;
    } cases[] = {
        {fake("sk-ant-api03-", 30, 'x'), "Anthropic"},
        {fake("sk-or-v1-", 64, 'f'), "OpenRouter"},
        {fake("sk-or-v1-", 64, 'F'), "OpenAI"}, // upper-case hex is not OpenRouter's, but fits OpenAI's
        {fake("sk-proj-", 40), "OpenAI"},
        {fake("sk-", 20), "OpenAI"},
        {fake("sk-", 19), nullptr},
        {fake("xai-", 40), "xAI"},
        {fake("gsk_", 40), "Groq"},
        {fake("pplx-", 40), "Perplexity"},
        {fake("r8_", 30), "Replicate"},
        {fake("ntn_", 40), "Notion"},
        {fake("secret_", 40), "Notion"},
        {fake("lin_oauth_", 30), "Linear"},
        {fake("figd_", 30, '-'), "Figma"},
        {fake("sbp_", 40, '0'), "Supabase"},
        {fake("sbp_", 41, '0'), nullptr},
        {fake("vcp_", 40), "Vercel"},
        {fake("pk_test_", 16), "Stripe"},
        {fake("rk_live_", 24), "Stripe"},
        {fake("AKIA", 16, 'Z'), "AWS"},
        {fake("AKIA", 17, 'Z'), nullptr},
        {fake("ASIA", 16, 'z'), nullptr}, // lower case after the prefix
        {fake("github_pat_", 30, '_'), "GitHub"},
        {fake("ghp_", 36), "GitHub"},
        {fake("glpat-", 20), "GitLab"},
        {fake("xoxb-", 10, '1'), "Slack"},
        {fake("xoxz-", 10, '1'), nullptr},
        {fake("AIza", 35), "Google"},
        {fake("AIza", 34), nullptr},
        {fake("SG.", 16) + QStringLiteral(".") + QString(20, u'b'), "SendGrid"},
        {fake("re_", 16), "Resend"},
        {fake("hf_", 30), "Hugging Face"},
        {fake("npm_", 30), "npm"},
        {fake("shpat_", 32, 'e'), "Shopify"},
        {fake("dop_v1_", 64, '9'), "DigitalOcean"},
        {fake("SK", 32, '1'), "Twilio"},
        {fake("Sk-", 30), nullptr}, // case counts
        {QStringLiteral(" ") + fake("sk-", 30), nullptr}, // the whole value, not a part
        {fake("sk-", 30) + QStringLiteral("\n"), nullptr},
        {QStringLiteral("db.example.org"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(opt(service(c.value)), c.provider ? c.provider : "<none>");
    }
}

TEST(KeysServices, NamesSecretsAndEnvironments)
{
    EXPECT_EQ(opt(serviceFromName(QStringLiteral("my_openai_token"))), "OpenAI");
    EXPECT_EQ(opt(serviceFromName(QStringLiteral("HF_TOKEN"))), "Hugging Face");
    EXPECT_EQ(opt(serviceFromName(QStringLiteral("HFTOKEN"))), "<none>");
    EXPECT_EQ(opt(serviceFromName(QStringLiteral("GOOGLE_GEMINI_KEY"))), "Gemini");
    EXPECT_EQ(opt(serviceFromName(QStringLiteral("POSTGRES_DATABASE_URL"))), "Postgres");

    const struct {
        const char* name;
        QString value;
        bool secret;
    } cases[] = {
        {"HOST", QStringLiteral("db.example.org"), false},
        {"MONKEY_BUSINESS", QStringLiteral("x"), true}, // KEY inside a longer word counts
        {"db_password", QStringLiteral("x"), true},
        {"HOST", fake("ghp_", 30), true},
        {"URL", QStringLiteral("postgres://ana:hunter2@db.example.org/app"), true},
        {"URL", QStringLiteral("postgres://ana@db.example.org/app"), false},
        {"URL", QStringLiteral("Postgres://ana:pw@db"), false}, // the scheme's pattern is case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksSecret(QString::fromLatin1(c.name), c.value), c.secret);
    }
    EXPECT_EQ(opt(environmentName(QStringLiteral("Production"))), "Production");
    EXPECT_EQ(opt(environmentName(QStringLiteral("Billing"))), "<none>");
}

TEST(KeysLines, Headings)
{
    const struct {
        const char* line;
        const char* heading;
    } cases[] = {
        {"# Production", "Production"},
        {"## Billing ##", "Billing"},
        {"#OPENAI_API_KEY=sk-x", nullptr}, // a commented-out setting
        {"# this comment is a sentence that goes on for more than forty characters", nullptr},
        {"[billing]", "billing"},
        {"[]", nullptr},
        {"Project: Web shop", "Web shop"},
        {"APP = mobile", "mobile"},
        {"Stripe keys:", "Stripe keys"},
        {"1password:", nullptr},
        {"KEY=value", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(opt(heading(QString::fromUtf8(c.line))), c.heading ? c.heading : "<none>");
    }
}

TEST(KeysLines, UnquoteAndPairs)
{
    const struct {
        const char* raw;
        const char* value;
    } unquoted[] = {
        {R"( "a \"b\" c" )", R"(a "b" c)"},
        {R"("keeps # and  spaces")", "keeps # and  spaces"},
        {"'single' trailing", "single"},
        {"`tick`", "tick"},
        {"\"open", "\"open"},
        {"value # comment", "value"},
        {"value#nospace", "value#nospace"},
        {"value,,", "value"},
        {"\"\"", ""},
    };
    for (const auto& c : unquoted) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(unquote(QString::fromUtf8(c.raw)).toStdString(), c.value);
    }

    const struct {
        QString line;
        const char* pair; // "name=raw", or none
    } pairs[] = {
        {QStringLiteral("OPENAI_API_KEY = \"x y\""), "OPENAI_API_KEY=\"x y\""},
        {QStringLiteral("\"token\": \"abc\""), "token=\"abc\""},
        {QStringLiteral("https://example.org: 1"), nullptr}, // an address is no name
        {QStringLiteral("Meeting at: three o'clock"), nullptr}, // a sentence, not a setting
        {QStringLiteral("Api key: ") + fake("sk-", 30), "Api key=sk-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {QStringLiteral("Note: call back"), nullptr},
        {QStringLiteral("Password: two words"), "Password=two words"}, // a secret name keeps a spaced value
        {QStringLiteral("just words"), nullptr},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.line.toStdString());
        const auto got = pair(c.line);
        EXPECT_EQ(got ? (got->first + u'=' + got->second).toStdString() : "<none>", c.pair ? c.pair : "<none>");
    }
}

TEST(KeysRead, TextWithHeadingsEnvironmentsAndLoneKeys)
{
    const QString anthropic = fake("sk-ant-", 24);
    const QString github = fake("ghp_", 36);
    const QString hugging = fake("hf_", 34);
    const QString text = QStringLiteral("# Production\r\n"
                                        "export OPENAI_API_KEY=\"%1\" # live\n"
                                        "DB_HOST=db.example.org\n"
                                        "## Billing\n"
                                        "  \"STRIPE_SECRET\": \"sk_live_%2\",\n"
                                        "// SKIPPED=1\n"
                                        "; SKIPPED=2\n"
                                        "EMPTY=\n"
                                        "QUOTES=''\n"
                                        "my github token is %3\n"
                                        "%4\n"
                                        "[mobile]\n"
                                        "set URL=postgres://ana:pw@db/app\n"
                                        "# TWILIO_KEY = %5\n"
                                        "a lone word\n")
                             .arg(anthropic, QString(20, u'Z'), github, hugging, fake("SK", 32, '2'));
    const std::vector<std::string> expected {
        "Web|OPENAI_API_KEY|" + anthropic.toStdString() + "|Anthropic|Production|secret",
        "Web|DB_HOST|db.example.org|-|Production|plain",
        "Billing|STRIPE_SECRET|sk_live_ZZZZZZZZZZZZZZZZZZZZ|Stripe|-|secret",
        "Billing|GITHUB_KEY|" + github.toStdString() + "|GitHub|-|secret",
        "Billing|HUGGING_FACE_KEY|" + hugging.toStdString() + "|Hugging Face|-|secret",
        "mobile|URL|postgres://ana:pw@db/app|-|-|secret",
        "mobile|TWILIO_KEY|SK22222222222222222222222222222222|Twilio|-|secret",
    };
    EXPECT_EQ(shownFound(read(text, QStringLiteral("Web"))), expected);
    EXPECT_TRUE(read(QString()).isEmpty());
    EXPECT_TRUE(read(QStringLiteral("# Heading\n// comment\n\n[section]")).isEmpty());
    EXPECT_TRUE(read(QStringLiteral("A=") + QString(QLatin1Char('v'))).first().project == defaultProject);
    EXPECT_TRUE(read(QString(81, u'N') + QStringLiteral("=value")).isEmpty());
}

TEST(KeysRead, RowsWithAndWithoutAHeader)
{
    const struct {
        const char* name;
        QList<QStringList> rows;
        std::vector<std::string> found;
    } cases[] = {
        {"header in another order",
            {{QStringLiteral("Provider"), QStringLiteral(" Value "), QStringLiteral("key"), QStringLiteral("App"),
                 QStringLiteral("Stage")},
                {QStringLiteral("Acme"), QStringLiteral(" v1 "), QStringLiteral(" K1 "), QString(), QStringLiteral("dev")},
                {QString(), QStringLiteral("\"q\""), QStringLiteral("OPENAI_KEY"), QStringLiteral("site")},
                {QStringLiteral("x"), QString(), QStringLiteral("NO_VALUE")}},
            {"Sheet|K1|v1|Acme|dev|plain", "site|OPENAI_KEY|\"q\"|OpenAI|-|secret"}},
        {"name column but no value column: data from the first row",
            {{QStringLiteral("name"), QStringLiteral("other")}, {QStringLiteral("HOST"), QStringLiteral("h")}},
            {"Sheet|name|other|-|-|plain", "Sheet|HOST|h|-|-|plain"}},
        {"only a header", {{QStringLiteral("name"), QStringLiteral("value")}}, {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownFound(read(c.rows, QStringLiteral("Sheet"))), c.found);
    }
}

TEST(KeysRead, Files)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shop_app");
    QDir().mkpath(folder);
    test::writeFile(folder + QStringLiteral("/.env.local"), "API_TOKEN=abc\n");
    test::writeFile(folder + QStringLiteral("/billing_keys.env"), "API_TOKEN=abc\n");
    test::writeFile(folder + QStringLiteral("/team_keys.csv"), "name,value\nTOKEN,\"a,b\"\n");
    test::writeFile(folder + QStringLiteral("/team.tsv"), "name\tvalue\tproject\nTOKEN\ta,b\t\n");

    EXPECT_EQ(shownFound(readFile(folder + QStringLiteral("/.env.local"))),
        std::vector<std::string> {"shop_app|API_TOKEN|abc|-|-|secret"});
    EXPECT_EQ(shownFound(readFile(folder + QStringLiteral("/billing_keys.env"))),
        std::vector<std::string> {"billing keys|API_TOKEN|abc|-|-|secret"});
    EXPECT_EQ(shownFound(readFile(folder + QStringLiteral("/team_keys.csv"))),
        std::vector<std::string> {"team keys|TOKEN|a,b|-|-|secret"});
    // Tabs become commas, so a cell holding a comma splits there too.
    EXPECT_EQ(shownFound(readFile(folder + QStringLiteral("/team.tsv"))),
        std::vector<std::string> {"b|TOKEN|a|-|-|secret"});

    test::writeFile(folder + QStringLiteral("/latin1.txt"), "PASSWORD=caf\xe9\n");
    EXPECT_THROW(readFile(folder + QStringLiteral("/latin1.txt")), FileError);
    EXPECT_THROW(readFile(folder), FileError);
    EXPECT_THROW(readFile(folder + QStringLiteral("/missing.env")), FileError);
    {
        QFile big(folder + QStringLiteral("/big.txt"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(maxFileBytes + 1));
    }
    EXPECT_THROW(readFile(folder + QStringLiteral("/big.txt")), FileError);
    test::writeFile(folder + QStringLiteral("/broken.xlsx"), "not a zip");
    try {
        readFile(folder + QStringLiteral("/broken.xlsx"));
        ADD_FAILURE() << "a broken workbook read";
    } catch (const VaultError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("That spreadsheet couldn't be read."));
    }
}

TEST(KeysPlan, NewSameAndChanged)
{
    const QList<VaultEntry> vault {
        keyEntry(QStringLiteral("Web"), QStringLiteral("TOKEN"), QStringLiteral("same")),
        keyEntry(QStringLiteral("Web"), QStringLiteral("OLD"), QStringLiteral("before")),
        keyEntry(QStringLiteral("Web"), QStringLiteral("OLD"), QStringLiteral("second copy")),
        keyEntry(QStringLiteral("Web"), QStringLiteral("GONE"), QStringLiteral("x"), {}, 100.0),
        keyEntry(QStringLiteral("Web"), QStringLiteral("PROD"), QStringLiteral("p"), QStringLiteral("Production")),
    };
    VaultEntry noValue = keyEntry(QStringLiteral("Web"), QStringLiteral("BARE"), QStringLiteral("x"));
    noValue.record.fields.removeAt(2);
    VaultEntry login;
    login.record = VaultRecord(VaultRecord::Kind::login, QStringLiteral("TOKEN2"));
    login.record.project = QStringLiteral("Web");
    login.record.fields.append({QStringLiteral("Name"), QStringLiteral("TOKEN2")});

    const auto found = [](const char* name, const char* value, std::optional<QString> env = std::nullopt) {
        return Found {QStringLiteral("web"), QString::fromLatin1(name), QString::fromLatin1(value), std::nullopt, env,
            true};
    };
    const QList<Found> incoming {found("token", "same"), found("OLD", "after"), found("old", "again"),
        found("GONE", "x"), found("PROD", "p", QStringLiteral("production")), found("PROD", "p"),
        found("BARE", "y"), found("TOKEN2", "z")};
    const Plan plan = VaultKeys::plan(incoming, vault + QList<VaultEntry> {noValue, login});
    EXPECT_EQ(plan.same, 2);
    EXPECT_EQ(shownFound(plan.fresh), (std::vector<std::string> {"web|GONE|x|-|-|secret", "web|PROD|p|-|-|secret",
                                     "web|TOKEN2|z|-|-|secret"}));
    ASSERT_EQ(plan.changed.size(), 2);
    EXPECT_EQ(plan.changed[0].first.id, vault[1].id); // the first stored copy wins
    EXPECT_EQ(plan.changed[0].second, QStringLiteral("after"));
    EXPECT_EQ(plan.changed[1].first.id, noValue.id);
    EXPECT_EQ(key(std::nullopt, QStringLiteral("A"), std::nullopt), QStringLiteral("|a|"));
}

TEST(KeysRecords, FieldsProviderAndDotenv)
{
    const VaultRecord r = record({QStringLiteral("Web"), QStringLiteral("HOST"), QStringLiteral("h"), std::nullopt,
        QStringLiteral("dev"), false});
    EXPECT_EQ(r.kind, VaultRecord::Kind::secret);
    EXPECT_EQ(r.title, QStringLiteral("HOST"));
    EXPECT_EQ(r.project, QStringLiteral("Web"));
    ASSERT_EQ(r.fields.size(), 4);
    EXPECT_EQ(r.fields[0], VaultRecord::Field(QStringLiteral("Service"), QString()));
    EXPECT_EQ(r.fields[2], VaultRecord::Field(QStringLiteral("Value"), QStringLiteral("h"), false));
    EXPECT_EQ(r.fields[3], VaultRecord::Field(QStringLiteral("Environment"), QStringLiteral("dev")));
    EXPECT_FALSE(r.notes.size());

    const auto secret = [](QList<VaultRecord::Field> fields, const QString& title = QStringLiteral("T")) {
        return VaultRecord(VaultRecord::Kind::secret, title, fields);
    };
    const struct {
        const char* name;
        VaultRecord record;
        const char* provider;
    } providers[] = {
        {"login", VaultRecord(VaultRecord::Kind::login, QStringLiteral("OpenAI")), nullptr},
        {"service field", secret({{QStringLiteral("Service"), QStringLiteral("Acme")}}), "Acme"},
        {"empty service, value's form",
            secret({{QStringLiteral("Service"), {}}, {QStringLiteral("Value"), fake("glpat-", 20)}}), "GitLab"},
        {"then the name",
            secret({{QStringLiteral("Value"), QStringLiteral("x")}, {QStringLiteral("Name"), QStringLiteral("SLACK_T")}}),
            "Slack"},
        {"title without a name field", secret({}, QStringLiteral("stripe key")), "Stripe"},
        {"an empty name field hides the title", secret({{QStringLiteral("Name"), {}}}, QStringLiteral("stripe")),
            nullptr},
    };
    for (const auto& c : providers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opt(c.record.provider()), c.provider ? c.provider : "<none>");
    }

    const auto entry = [](const QString& title, const QString& name, const QString& value) {
        VaultEntry e = keyEntry(QStringLiteral("P"), name, value);
        e.record.title = title;
        return e;
    };
    EXPECT_EQ(dotenv({}), QStringLiteral("\n"));
    EXPECT_TRUE(plainBefore(QStringLiteral("B"), QStringLiteral("a")));
    EXPECT_TRUE(plainBefore(QStringLiteral("a"), QStringLiteral("ab")));
    EXPECT_TRUE(plainBefore(QString(QChar(0xFFFD)), QStringLiteral("\U0001F511"))); // past U+FFFF comes last
    EXPECT_FALSE(plainBefore(QStringLiteral("\U0001F511"), QString(QChar(0xFFFD))));
    const QList<VaultEntry> keys {
        entry(QStringLiteral("b"), QStringLiteral("PLAIN"), QStringLiteral("abc-123_/.:@+,%")),
        entry(QStringLiteral("B"), QStringLiteral("SPACE"), QStringLiteral("two words")),
        entry(QStringLiteral("C"), QStringLiteral("DOLLAR"), QStringLiteral("$HOME`id`")),
        entry(QStringLiteral("D"), QStringLiteral("QUOTE"), QStringLiteral("it's \"$x\" \\ `y`\nz")),
        entry(QStringLiteral("E"), QStringLiteral("SLASH"), QStringLiteral("\\")),
        entry(QStringLiteral("F"), QStringLiteral("bad name;rm -rf\nX"), QStringLiteral("v")),
        entry(QStringLiteral("G"), QStringLiteral("9LIVES"), QStringLiteral("line\nbreak")),
        entry(QStringLiteral("A"), QStringLiteral("GONE"), QStringLiteral("x")),
    };
    QList<VaultEntry> withTrash = keys;
    withTrash.last().trashed = 1.0;
    EXPECT_EQ(dotenv(withTrash), QStringLiteral("SPACE='two words'\n"
                                                "DOLLAR='$HOME`id`'\n"
                                                "QUOTE=\"it's \\\"\\$x\\\" \\\\ \\`y\\`\\nz\"\n"
                                                "SLASH='\\'\n"
                                                "bad_name_rm__rf_X=v\n"
                                                "_9LIVES=\"line\\nbreak\"\n"
                                                "PLAIN=abc-123_/.:@+,%\n"));
}
