/*
 * Keeps drive sign-ins in memory and mirrors them to the secret store through a single queue. The
 * first read, saves and removals all become ops in that queue, and drain runs them one after
 * another, each reporting through its own future. A save changes memory only after its write went
 * through, while a removal changes memory first and writes later. The removal counts and the
 * touched keys settle what happens when these overlap.
 */
#include "core/drives/SecretDriveStore.h"

#include "platform/secrets/SecretStore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <deque>
#include <functional>

namespace {

using Op = std::function<QCoro::Task<void>()>;

bool isBareProvider(const QString& account)
{
    return fromRaw<DriveProvider>(account).has_value();
}

} // namespace

// Held by shared pointer and captured by the queued ops, so changes still under way can finish
// after the store itself is gone.
struct SecretDriveStore::State {
    std::shared_ptr<SecretStore> secrets;
    QList<DriveSignIn> kept;
    bool loaded = false;
    std::optional<QFuture<void>> loading;
    // Keys removed since start: a read that ends later must not bring them back, and a save queued
    // before the removal must not either.
    QHash<QString, quint64> removals;
    // Keys saved or removed since start; ready skips them, as memory already knows better than the
    // items it lists.
    QSet<QString> touched;
    std::deque<std::pair<Op, std::shared_ptr<QPromise<void>>>> queue;
    bool draining = false;

    // Replaces in place, so a sign-in saved again keeps its position in loadAll.
    void keep(const DriveSignIn& signIn)
    {
        const QString key = signIn.key();
        for (DriveSignIn& held : kept) {
            if (held.key() == key) {
                held = signIn;
                return;
            }
        }
        kept.append(signIn);
    }

    // Deletes every other item that holds a sign-in with this key: the bare provider item of an
    // earlier layout. A listing that fails leaves them; the next save or removal tries again.
    static QCoro::Task<void> dropOthers(std::shared_ptr<SecretStore> secrets, QString key)
    {
        SecretStore::Items items;
        try {
            items = co_await secrets->findAll(service);
        } catch (const SecretStoreError&) {
            co_return;
        }
        for (const auto& [account, bytes] : items) {
            // The item under the key itself is skipped, or a save would delete what it has just
            // written.
            if (account == key || !isBareProvider(account))
                continue;
            const std::optional<DriveSignIn> held = DriveSignIn::read(bytes);
            if (!held || held->key() != key)
                continue;
            try {
                co_await secrets->remove(service, account);
            } catch (const SecretStoreError&) {
            }
        }
    }

    // One change at a time, in the order they were made.
    static QFuture<void> enqueue(const std::shared_ptr<State>& m, Op op)
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> done = promise->future();
        m->queue.emplace_back(std::move(op), promise);
        // One drain at a time: while one runs, it picks up the new op in its loop. Otherwise drain
        // starts here at once, as a QCoro task runs eagerly and goes on after its Task object is
        // dropped.
        if (!m->draining) {
            auto task = drain(m);
            Q_UNUSED(task);
        }
        return done;
    }

    static QCoro::Task<void> drain(std::shared_ptr<State> m)
    {
        m->draining = true;
        while (!m->queue.empty()) {
            // The captures of an op live in op, not in the coroutine it starts, so op must stay
            // alive here until the await ends. Popping before the await leaves the queue free for
            // ops added meanwhile.
            auto [op, promise] = std::move(m->queue.front());
            m->queue.pop_front();
            try {
                QCoro::Task<void> running = op();
                co_await running;
            } catch (...) {
                // The error goes to the future of this op alone; the loop carries on with the next
                // one.
                promise->setException(std::current_exception());
            }
            promise->finish();
        }
        m->draining = false;
    }
};

SecretDriveStore::SecretDriveStore(std::shared_ptr<SecretStore> secrets)
    : m(std::make_shared<State>())
{
    m->secrets = std::move(secrets);
}

SecretDriveStore::~SecretDriveStore() = default;

QCoro::Task<void> SecretDriveStore::ready()
{
    if (m->loaded)
        co_return;
    if (!m->loading) {
        std::shared_ptr<State> state = m;
        // The read waits its turn behind earlier changes, so a save made before ready is written
        // before the items are listed. Calls that come while it runs find loading set and share
        // its future.
        m->loading = State::enqueue(m, [state]() -> QCoro::Task<void> {
            SecretStore::Items items;
            try {
                items = co_await state->secrets->findAll(service);
            } catch (const SecretStoreError&) {
                state->loading.reset();
                co_return;
            }
            QList<DriveSignIn> read;
            QSet<QString> keyed;
            for (const auto& [account, bytes] : items) {
                const std::optional<DriveSignIn> signIn = DriveSignIn::read(bytes);
                if (!signIn || state->touched.contains(signIn->key()))
                    continue;
                // The item stored under the key wins over a bare provider item with the same sign-in.
                const QString key = signIn->key();
                // Say the items "google" and "google.42" both hold the sign-in with key google.42.
                // If "google" is listed first, the second item replaces it; if it is listed last,
                // it is seen already and not under its key, so it is passed over.
                const bool underKey = account == key;
                bool seen = false;
                for (DriveSignIn& held : read) {
                    if (held.key() == key) {
                        seen = true;
                        if (underKey && !keyed.contains(key))
                            held = *signIn;
                    }
                }
                if (!seen)
                    read.append(*signIn);
                if (underKey)
                    keyed.insert(key);
            }
            // What was saved meanwhile is newer than what was read.
            for (const DriveSignIn& signIn : read) {
                bool held = false;
                for (const DriveSignIn& k : state->kept)
                    held = held || k.key() == signIn.key();
                if (!held)
                    state->kept.append(signIn);
            }
            state->loaded = true;
            state->loading.reset();
        });
    }
    // A copy, because the op resets m->loading while this call is still waiting.
    QFuture<void> loading = *m->loading;
    co_await loading;
}

QList<DriveSignIn> SecretDriveStore::loadAll() const
{
    return m->kept;
}

QCoro::Task<void> SecretDriveStore::save(DriveSignIn signIn)
{
    std::shared_ptr<State> state = m;
    const QString key = signIn.key();
    // The count at the time of the call. If it is 0 here and remove runs before the write ends, it
    // is 1 by then and the sign-in stays out of memory; a save made after that removal starts from
    // 1 and is kept.
    const quint64 removal = m->removals.value(key);
    QFuture<void> written = State::enqueue(m, [state, signIn, key, removal]() -> QCoro::Task<void> {
        const QString label = QStringLiteral("Quenor Rariv: ") + DriveProviders::name(signIn.provider)
            + QStringLiteral(" (") + signIn.label + QLatin1Char(')');
        // In place: a failed write keeps the sign-in that was stored before.
        QCoro::Task<void> writing = state->secrets->store(service, key, signIn.json(), label);
        // When the write throws, the rest of the op is skipped: memory and touched stay as they
        // were, and the error reaches the caller through written.
        co_await writing;
        QCoro::Task<void> dropping = State::dropOthers(state->secrets, key);
        co_await dropping;
        state->touched.insert(key);
        if (state->removals.value(key) == removal)
            state->keep(signIn);
    });
    co_await written;
}

void SecretDriveStore::remove(const QString& key)
{
    // Memory, touched and the count change before the op is queued, so loadAll lacks the sign-in
    // at once and a save still in the queue sees the higher count.
    m->kept.removeIf([&](const DriveSignIn& held) { return held.key() == key; });
    m->touched.insert(key);
    ++m->removals[key];
    std::shared_ptr<State> state = m;
    QFuture<void> removed = State::enqueue(m, [state, key]() -> QCoro::Task<void> {
        // Nothing waits for a removal: a failure leaves the item, which reads back at the next start.
        try {
            QCoro::Task<void> deleting = state->secrets->remove(service, key);
            co_await deleting;
        } catch (const SecretStoreError&) {
        }
        // Runs even when the removal above failed, as a bare provider item with the same sign-in
        // would otherwise be read back too.
        QCoro::Task<void> dropping = State::dropOthers(state->secrets, key);
        co_await dropping;
    });
    Q_UNUSED(removed);
}

QCoro::Task<void> SecretDriveStore::settled()
{
    // An op that does nothing, put at the end of the queue: it can only finish after the ops
    // queued before it.
    QFuture<void> last = State::enqueue(m, []() -> QCoro::Task<void> { co_return; });
    co_await last;
}
