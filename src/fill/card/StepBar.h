#pragma once
// Two marks and a "Step 1 of 2" label inside the fill card while a sign-in runs over two screens.
// There are always two marks: step 1 colours the first, step 2 both, step 0 none.
#include "design/surfaces/QNKitView.h"

#include <QWidget>

class WrapLabel;

class StepBar : public QNKitView<QWidget> {
    Q_OBJECT
public:
    static constexpr int marks = 2;

    explicit StepBar(QWidget* parent = nullptr);

    void show(int step, int of);
    int step() const { return m_step; }
    QString text() const;
    // Whether mark `index` (from 0) is coloured.
    bool isLit(int index) const { return index < m_step; }

protected:
    void paintStep() override;

private:
    WrapLabel* m_label;
    QList<QWidget*> m_marks;
    int m_step = 0;
};
