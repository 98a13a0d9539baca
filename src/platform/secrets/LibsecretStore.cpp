#include "platform/BlockingPool.h"
#include "platform/secrets/SecretStore.h"

#include <QCoroFuture>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>

// libsecret's headers use `signals` as a member name, which Qt's keyword macro would break.
#undef signals
#include <libsecret/secret.h>

namespace {

// Our items carry two attributes, matched exactly; the schema name keeps them apart from other
// programs' items that happen to use the same attribute names.
const SecretSchema* schema()
{
    static const SecretSchema made = [] {
        SecretSchema s;
        std::memset(&s, 0, sizeof s);
        s.name = "com.quenor.rariv.Item";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &made;
}

// What a call on the pool for waiting work hands back: exceptions do not cross QtConcurrent, so the failure
// travels as text and is thrown again on the awaiting side.
struct Outcome {
    std::optional<QByteArray> data;
    QString failure;
};

QString takeFailure(GError* error)
{
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    return text;
}

Outcome lookupItem(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.constData(), "account", account.constData(), nullptr);
    Outcome outcome;
    if (error) {
        outcome.failure = takeFailure(error);
    } else if (value) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        outcome.data = QByteArray(bytes, qsizetype(length));
        secret_value_unref(value);
    }
    return outcome;
}

Outcome writeItem(const QByteArray& service, const QByteArray& account, const QByteArray& data, const QByteArray& label)
{
    // The value copies the bytes into libsecret's own non-swappable memory.
    SecretValue* value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
    GError* error = nullptr;
    // Storing under attributes that an item already has updates that item instead of adding a
    // second one, so there is no moment without the old secret.
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &error,
        "service", service.constData(), "account", account.constData(), nullptr);
    secret_value_unref(value);
    Outcome outcome;
    if (error)
        outcome.failure = takeFailure(error);
    return outcome;
}

Outcome clearItem(const QByteArray& service, const QByteArray& account)
{
    GError* error = nullptr;
    secret_password_clear_sync(
        schema(), nullptr, &error, "service", service.constData(), "account", account.constData(), nullptr);
    Outcome outcome;
    if (error)
        outcome.failure = takeFailure(error);
    return outcome;
}

struct Listing {
    SecretStore::Items items;
    QString failure;
};

// Every item of our schema under the service, unlocking the collection if it must (the person may
// be asked), with the secrets loaded in the same search.
Listing listItems(const QByteArray& service)
{
    GError* error = nullptr;
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* found = secret_password_search_sync(schema(), flags, nullptr, &error, "service", service.constData(), nullptr);
    Listing listing;
    if (error) {
        listing.failure = takeFailure(error);
        return listing;
    }
    for (GList* at = found; at; at = at->next) {
        auto* item = static_cast<SecretRetrievable*>(at->data);
        GHashTable* attributes = secret_retrievable_get_attributes(item);
        const auto* account = static_cast<const gchar*>(g_hash_table_lookup(attributes, "account"));
        GError* readError = nullptr;
        SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &readError);
        if (readError)
            g_error_free(readError);
        if (account && value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            listing.items.append({QString::fromUtf8(account), QByteArray(bytes, qsizetype(length))});
        }
        if (value)
            secret_value_unref(value);
        g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return listing;
}

void throwIfFailed(const Outcome& outcome, const char* what)
{
    if (!outcome.failure.isEmpty())
        throw SecretStoreError(std::string(what) + ": " + outcome.failure.toStdString());
}

} // namespace

QCoro::Task<std::optional<QByteArray>> LibsecretStore::find(QString service, QString account)
{
    // The future is a named local: g++ 12 destroys a lambda temporary inside a co_await twice.
    QFuture<Outcome> running
        = QtConcurrent::run(&BlockingPool::shared(), lookupItem, service.toUtf8(), account.toUtf8());
    const Outcome outcome = co_await running;
    throwIfFailed(outcome, "reading from the secret store failed");
    co_return outcome.data;
}

QCoro::Task<void> LibsecretStore::store(QString service, QString account, QByteArray data, QString label)
{
    QFuture<Outcome> running = QtConcurrent::run(
        &BlockingPool::shared(), writeItem, service.toUtf8(), account.toUtf8(), data, label.toUtf8());
    const Outcome outcome = co_await running;
    throwIfFailed(outcome, "writing to the secret store failed");
}

QCoro::Task<void> LibsecretStore::remove(QString service, QString account)
{
    QFuture<Outcome> running
        = QtConcurrent::run(&BlockingPool::shared(), clearItem, service.toUtf8(), account.toUtf8());
    const Outcome outcome = co_await running;
    throwIfFailed(outcome, "deleting from the secret store failed");
}

QCoro::Task<SecretStore::Items> LibsecretStore::findAll(QString service)
{
    QFuture<Listing> running = QtConcurrent::run(&BlockingPool::shared(), listItems, service.toUtf8());
    const Listing listing = co_await running;
    if (!listing.failure.isEmpty())
        throw SecretStoreError("reading from the secret store failed: " + listing.failure.toStdString());
    co_return listing.items;
}

bool LibsecretStore::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.secrets");
    if (bus.interface()->isServiceRegistered(name))
        return true;
    return bus.interface()->activatableServiceNames().value().contains(name);
}
