#pragma once
// Asks the person before one of the maker's apps gets a space of its own: "Let <app> save here?",
// with the check of the app that would receive the answer. Only a passed check offers "Allow".
#include "app/launch/AppSigner.h"
#include "app/views/Sheet.h"
#include "core/account/VaultConnectRequest.h"

class QNButton;

class ConnectSheet : public Sheet {
    Q_OBJECT
public:
    ConnectSheet(VaultConnectRequest request, const AppSigner::Check& signer);

    static ConnectSheet* present(const VaultConnectRequest& request, const AppSigner::Check& signer, QWidget* over);

    const VaultConnectRequest& request() const { return m_request; }
    // None when the check failed.
    QNButton* allowButton() const { return m_allow; }

public Q_SLOTS:
    void allow();

private:
    VaultConnectRequest m_request;
    QNButton* m_allow = nullptr;
};
