#pragma once
// "Connect all my apps": several of the maker's apps asked at once. One row per app in display-name
// order, each with its logo and check; the main button allows only those whose check passed
// ("Allow All" when every one did, else "Allow" and their number).
#include "app/launch/AppSigner.h"
#include "app/views/Sheet.h"
#include "core/account/VaultConnectRequest.h"

#include <utility>

class QNButton;

class ConnectAllSheet : public Sheet {
    Q_OBJECT
public:
    using Asking = QList<std::pair<VaultConnectRequest, AppSigner::Check>>;

    explicit ConnectAllSheet(Asking asking);

    static ConnectAllSheet* present(const Asking& asking, QWidget* over);

    // By display name (plain text order; equal names keep their order).
    static Asking sorted(Asking asking);
    const Asking& asking() const { return m_asking; }
    // The requests whose check passed, in the order of asking().
    QList<VaultConnectRequest> allowed() const;
    // None when no check passed.
    QNButton* allowButton() const { return m_allow; }
    // The name of an app's logo: a known caller's, else the app id itself.
    static QString logoName(const QString& app);

public Q_SLOTS:
    void allowAll();

private:
    QWidget* row(const VaultConnectRequest& request, const AppSigner::Check& signer);

    Asking m_asking;
    QNButton* m_allow = nullptr;
};
