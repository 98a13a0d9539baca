/*
 * Lays out a row of small marks followed by a caption naming the current sign-in step. The
 * constructor builds the row once, show() records a step and writes its words, and paintStep()
 * colours the marks from the recorded step.
 */
#include "fill/card/StepBar.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"

#include <QHBoxLayout>

StepBar::StepBar(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < marks; ++i) {
        auto* mark = new QWidget(this);
        mark->setFixedSize(20, 4);
        mark->setAttribute(Qt::WA_StyledBackground);
        m_marks.append(mark);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    row->addSpacing(4);
    m_label = UI::label({}, QNType::Role::caption, QFont::Normal, QN::text2());
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    ready();
}

QString StepBar::text() const
{
    return m_label->text();
}

void StepBar::show(int step, int of)
{
    // Stored before repaintLook(), because paintStep() picks colours through isLit(), which reads
    // this value. With step 1, mark 0 passes 0 < 1 and is lit while mark 1 is not.
    m_step = step;
    const QString n = QString::number(step), total = QString::number(of);
    const QString words = VaultL::t(QStringLiteral("Step ") + n + QStringLiteral(" of ") + total,
        QStringLiteral("الخطوة ") + n + QStringLiteral(" من ") + total);
    m_label->setText(words);
    setAccessibleName(words);
    repaintLook();
}

void StepBar::paintStep()
{
    for (int i = 0; i < m_marks.size(); ++i) {
        const QColor colour = (isLit(i) ? QN::accent() : QN::line()).resolved();
        m_marks[i]->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 2px;").arg(colour.name(QColor::HexArgb)));
    }
}
