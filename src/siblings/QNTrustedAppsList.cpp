/*
 * Builds a row with an icon and a check box for each app in QNTrust::appIDs() except its own, and
 * writes each change of a box to the trust kit. The "tag" property of a box is its index in m_ids,
 * which toggled uses to find the app.
 */
#include "siblings/QNTrustedAppsList.h"

#include "siblings/QNConnect.h"
#include "siblings/QNTrust.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QNTrustedAppsList::QNTrustedAppsList(const std::optional<QString>& own, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trustedApps"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    for (const QString& id : QNTrust::appIDs()) {
        if (own && id == *own)
            continue;
        // Counted after leaving out the own app, so there are no holes: without com.quenor.vault,
        // com.quenor.drisk has index 3.
        const int index = int(m_ids.size());
        m_ids.append(id);
        const QString name = QNTrust::name(id).value_or(id);
        auto* box = new QCheckBox(name);
        box->setProperty("tag", index);
        // Set before the signal is connected, so building the list writes nothing to the settings.
        box->setChecked(!QNTrust::isTurnedOff(id));
        const QString tip = QNKitWords::fill(
            QNKitWords::lookup(QStringLiteral("Let %@ in without asking, once this computer confirms it's installed by the system")),
            name);
        box->setToolTip(tip);
        box->setAccessibleName(tip);
        connect(box, &QCheckBox::toggled, this, [this, box] { toggled(box); });

        auto* icon = new QLabel;
        icon->setFixedSize(20, 20);
        icon->setAccessibleName(QString());
        icon->setFocusPolicy(Qt::NoFocus);
        if (const std::optional<QIcon> found = QNConnectApp::iconOf(id))
            icon->setPixmap(found->pixmap(20, 20));
        else
            icon->hide();

        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(icon);
        row->addWidget(box);
        row->addStretch(1);
        column->addLayout(row);
        m_boxes.append(box);
        m_icons.append(icon);
    }
}

void QNTrustedAppsList::toggled(QCheckBox* box)
{
    // A null box becomes -1 and is ignored.
    const int index = box ? box->property("tag").toInt() : -1;
    if (index < 0 || index >= m_ids.size())
        return;
    // The box says "let in" while the list holds what is turned off, hence the negation.
    QNTrust::setTurnedOff(m_ids.at(index), !box->isChecked());
}
