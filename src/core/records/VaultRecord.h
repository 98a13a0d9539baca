#pragma once
// One item a person keeps in the vault: a login, a card, an API key, a note, a file… A plain
// value with no identity, dates or key of its own; those belong to the entry that wraps it once
// stored. Its JSON form is what gets sealed and kept on the server, and the maker's other apps
// read and write the same form.
#include "text/RawEnum.h"
#include "core/cards/VaultCardLook.h"
#include "core/records/VaultJsonFwd.h"
#include "core/records/VaultSavedFrom.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

struct VaultRecord {
    enum class Kind {
        login,
        card,
        bank,
        code,
        secret,
        identity,
        wifi,
        ssh,
        crypto,
        licence,
        recovery,
        note,
        file,
        membership,
        appData,
    };

    enum class Place { home, office };

    struct Field {
        QString label; // English; how code finds a field ("Website", "Password")
        QString value;
        bool secret = false;

        Field() = default;
        Field(QString label, QString value, bool secret = false);
        bool operator==(const Field& other) const;

        VaultJson::Json json() const;
        static Field read(const VaultJson::Object& object);
    };

    struct FileInfo {
        QString name;
        qint64 size = 0;

        bool operator==(const FileInfo& other) const;
        VaultJson::Json json() const;
        static FileInfo read(const VaultJson::Object& object);
    };

    // An earlier value of the main secret and when it was replaced.
    struct Past {
        QString value;
        double changed = 0;

        bool operator==(const Past& other) const;
        VaultJson::Json json() const;
        static Past read(const VaultJson::Object& object);
    };

    // The bank or site whose locked statements this record's password opens.
    struct StatementUse {
        QString bank;

        bool operator==(const StatementUse& other) const;
        VaultJson::Json json() const;
        static StatementUse read(const VaultJson::Object& object);
    };

    // Where an item backed up from the desktop's Trash came from.
    struct TrashInfo {
        QString originalName;
        std::optional<QString> originalFolder;
        double trashedAt = 0;
        bool isFolder = false;
        QString sha256;

        bool operator==(const TrashInfo& other) const;
        VaultJson::Json json() const;
        static TrashInfo read(const VaultJson::Object& object);
    };

    // The payload one of the maker's apps keeps in an appData record. Kept and written back as
    // it came; this program gives it no meaning.
    struct SyncPayload {
        QString doc;
        QString device;
        double stamp = 0;
        bool deleted = false;
        QByteArray body;

        bool operator==(const SyncPayload& other) const;
        VaultJson::Json json() const;
        static SyncPayload read(const VaultJson::Object& object);
    };

    static constexpr int maxHistory = 10;

    Kind kind = Kind::note;
    QString title;
    QList<Field> fields;
    QString notes;
    std::optional<FileInfo> file;
    std::optional<QList<Past>> history; // newest first, at most maxHistory
    std::optional<Place> place;
    std::optional<QString> templateId; // "template" in JSON: the VaultTemplate it was made from
    std::optional<QString> project;
    std::optional<bool> favourite;
    std::optional<bool> family;
    std::optional<bool> travelSafe;
    std::optional<TrashInfo> trash;
    std::optional<VaultSavedFrom> savedFrom;
    std::optional<StatementUse> statements;
    std::optional<SyncPayload> sync;
    std::optional<VaultCardLook> look;
    std::optional<QList<VaultCardUse>> uses;

    VaultRecord() = default;
    // Without a field list the record gets the kind's starter fields; a given empty list stays empty.
    VaultRecord(Kind kind, QString title, std::optional<QList<Field>> fields = std::nullopt, QString notes = {},
        std::optional<FileInfo> file = std::nullopt);

    // The value of the first field with exactly this label (canonical equivalence; case counts).
    std::optional<QString> value(const QString& label) const;

    // The provider of an API key (kind secret): its "Service" field when not empty, else the
    // provider its value's form gives away, else the one its "Name" field (its title without one)
    // mentions. None for other kinds. The names are those the live key check and the logos know.
    std::optional<QString> provider() const;

    // Records an earlier value of the main secret: it goes first, and the oldest beyond
    // maxHistory fall off. Callers decide whether a change is worth recording.
    void addPast(const QString& earlier, double changed);

    // All eighteen fields; texts by canonical equivalence, times and bytes exactly, none only
    // equal to none.
    bool operator==(const VaultRecord& other) const;

    VaultJson::Json json() const;
    static VaultRecord read(const VaultJson::Object& object);
    // The record's JSON text, and reading it back (throws VaultJsonError).
    QByteArray toJson() const;
    static VaultRecord fromJson(const QByteArray& utf8);

    // Kinds offered to people: every kind but appData, which belongs to the maker's other apps.
    static QList<Kind> visibleKinds();

    // English name and plural ("Password", "Passwords"), the name in the interface language,
    // the symbol's name, and the fields a new record of the kind gets:
    // VaultRecord::shown(record.kind).
    static QString name(Kind kind);
    static QString plural(Kind kind);
    static QString shown(Kind kind);
    static QString shownPlural(Kind kind);
    static QString symbol(Kind kind);
    static QList<Field> starterFields(Kind kind);

    static QString name(Place place);
    static QString symbol(Place place);
};

inline size_t qHash(VaultRecord::Kind kind, size_t seed = 0)
{
    return qHash(int(kind), seed);
}

template <> struct RawCases<VaultRecord::Kind> {
    using K = VaultRecord::Kind;
    static constexpr std::array cases {
        RawCase<K> {K::login, u"login"},
        RawCase<K> {K::card, u"card"},
        RawCase<K> {K::bank, u"bank"},
        RawCase<K> {K::code, u"code"},
        RawCase<K> {K::secret, u"secret"},
        RawCase<K> {K::identity, u"identity"},
        RawCase<K> {K::wifi, u"wifi"},
        RawCase<K> {K::ssh, u"ssh"},
        RawCase<K> {K::crypto, u"crypto"},
        RawCase<K> {K::licence, u"licence"},
        RawCase<K> {K::recovery, u"recovery"},
        RawCase<K> {K::note, u"note"},
        RawCase<K> {K::file, u"file"},
        RawCase<K> {K::membership, u"membership"},
        RawCase<K> {K::appData, u"appData"},
    };
};

template <> struct RawCases<VaultRecord::Place> {
    using P = VaultRecord::Place;
    static constexpr std::array cases {RawCase<P> {P::home, u"home"}, RawCase<P> {P::office, u"office"}};
};
