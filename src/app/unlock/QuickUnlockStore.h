#pragma once
// Where a quick unlock (PIN or fingerprint) keeps its sealed record: the desktop's secret store,
// one JSON item per lower-cased account e-mail under the method's own service. Under --demo
// nothing is read or written, and only removing still reaches the store.
//
// A record type gives `passwordAt` (when the password was last typed), `toJson()` and
// `static std::optional<Record> fromJson(const QByteArray&)`.
#include "core/VaultError.h"
#include "platform/secrets/SecretStore.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QuickUnlockStore {
public:
    // Once more than this has passed since the password was last typed (seconds, 14 days), the
    // door asks for the password instead of a fingerprint or the PIN.
    static constexpr double passwordEvery = 1'209'600;
    // Seconds from `passwordAt` to `now` greater than passwordEvery; a time in the future is not due.
    static bool passwordDue(double passwordAt, double now) { return now - passwordAt > passwordEvery; }

    // `notSaved` gives the text for the person when the store refuses a record.
    QuickUnlockStore(
        QString service, QString label, std::shared_ptr<SecretStore> store, bool demo, std::function<QString()> notSaved);

    const QString& service() const { return m_service; }

    // The stored record; nullopt when there is none, it does not read back, or the store cannot be
    // read.
    template <class Record> QCoro::Task<std::optional<Record>> read(QString email)
    {
        const std::optional<QByteArray> json = co_await find(email);
        if (!json)
            co_return std::nullopt;
        co_return Record::fromJson(*json);
    }
    // Replaces the record. A refusing store is logged and thrown as VaultError with the
    // `notSaved` text, so that nobody believes the quick unlock is on when it is not.
    template <class Record> QCoro::Task<void> write(Record record, QString email)
    {
        QByteArray json = record.toJson();
        co_await writeJson(std::move(email), std::move(json));
    }
    // Deletes the record; failures are only logged.
    QCoro::Task<void> remove(QString email);

    template <class Record> QCoro::Task<bool> has(QString email)
    {
        const std::optional<Record> record = co_await read<Record>(std::move(email));
        co_return record.has_value();
    }
    // Whether the password must be typed instead: no record, or the password is due.
    template <class Record> QCoro::Task<bool> needsPassword(QString email, double now)
    {
        const std::optional<Record> record = co_await read<Record>(std::move(email));
        co_return !record || passwordDue(record->passwordAt, now);
    }
    // Notes that the password was typed at `now`. A record that cannot be written back only means
    // the password is asked for again sooner.
    template <class Record> QCoro::Task<void> passwordTyped(QString email, double now)
    {
        std::optional<Record> record = co_await read<Record>(email);
        if (!record)
            co_return;
        record->passwordAt = now;
        try {
            co_await write(*record, std::move(email));
        } catch (const VaultError&) {
            // Already logged.
        }
    }

private:
    QCoro::Task<std::optional<QByteArray>> find(QString email);
    QCoro::Task<void> writeJson(QString email, QByteArray json);

    QString m_service;
    QString m_label;
    std::shared_ptr<SecretStore> m_store;
    bool m_demo;
    std::function<QString()> m_notSaved;
};
