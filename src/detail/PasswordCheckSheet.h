#pragma once
// The one sheet that rates a password: how strong it is, whether another login of the vault uses
// it, and whether it is in a known leak. The first two come from the open vault at once (the reuse
// comparison on the thread pool, over a copy of the entries); the leak answer takes one range
// look-up, in which only the first 5 hex digits of the password's SHA-1 leave this computer.
#include "app/views/Sheet.h"
#include "health/VaultLeaks.h"

#include <QCoroTask>
#include <QUuid>
#include <optional>

class SymbolView;
class WrapLabel;
class VaultSession;

class PasswordCheckSheet : public Sheet {
    Q_OBJECT
public:
    // One answer: a symbol tinted by the verdict, and the caption over the answer's text.
    struct Row {
        QWidget* view = nullptr;
        SymbolView* icon = nullptr;
        WrapLabel* answer = nullptr;
    };

    // Opens the sheet over `over`'s window and starts the check. `excluding` is the item the
    // password belongs to; `site` the website it is for (logins of that site are not reuse).
    static PasswordCheckSheet* present(const QString& password, std::optional<QUuid> excluding,
        std::optional<QString> site, QWidget* over);
    // The same over the entries of a given session (the sheets that open it pass their own).
    static PasswordCheckSheet* present(const QString& password, std::optional<QUuid> excluding,
        std::optional<QString> site, QWidget* over, VaultSession& session);

    explicit PasswordCheckSheet(VaultSession& session);

    // Runs the three answers; the task ends when the leak row has its answer.
    QCoro::Task<void> run(QString password, std::optional<QUuid> excluding, std::optional<QString> site);

    // The leak look-up the sheet makes, process-wide; main thread only. By default the range
    // service, which stays off the network while OffScreen is on (answering "not found").
    static VaultHealth::RangeFetch& fetch();

    const Row& strengthRow() const { return m_strength; }
    const Row& reuseRow() const { return m_reuse; }
    const Row& leakRow() const { return m_leak; }

    // The answers' texts, worded as the rows show them.
    static QString strengthText(int strength, bool weak);
    static QString reuseText(const QStringList& titles);
    static QString leakText(std::optional<bool> leaked);

private:
    Row row(const QString& title, const QString& symbol);

    VaultSession& m_session;
    Row m_strength;
    Row m_reuse;
    Row m_leak;
};
