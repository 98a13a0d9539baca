#pragma once
// Other programs' elements over the desktop's accessibility bus (libatspi). libatspi blocks on
// D-Bus and is not thread-safe, so every call runs on one worker thread of this object's own, with
// short call time-outs; the caller's thread only awaits. A program that hangs gives nothing back
// instead of freezing Rariv.
//
// The bus has no "focused element of the desktop": the worker follows the focus events and the
// focused element is the latest of them that still says it is focused.
#include "platform_gui/fill/Accessibility.h"

#include <memory>

class AtspiAccessibility : public Accessibility {
public:
    // Starts the worker and joins the accessibility bus. `callTimeoutMs` bounds each call to
    // another program.
    explicit AtspiAccessibility(int callTimeoutMs = 250);
    ~AtspiAccessibility() override;

    QCoro::Task<bool> trusted() override;
    QCoro::Task<std::optional<AxElement>> focused() override;
    QCoro::Task<std::optional<AxElement>> elementAt(QPoint point) override;
    QCoro::Task<std::optional<AxElement>> application(qint64 pid) override;
    QCoro::Task<AxInfo> info(AxElement element) override;
    // A password box's text is never read: it gives an empty string.
    QCoro::Task<QString> text(AxElement element) override;
    QCoro::Task<std::optional<int>> caretOffset(AxElement element) override;
    QCoro::Task<bool> selectText(AxElement element, int start, int end) override;
    QCoro::Task<std::optional<QRect>> extents(AxElement element) override;
    QCoro::Task<QList<AxElement>> children(AxElement element) override;
    QCoro::Task<std::optional<AxElement>> parent(AxElement element) override;
    QCoro::Task<std::optional<QString>> documentAttribute(AxElement element, QString name) override;
    QCoro::Task<std::optional<AxElement>> windowOf(AxElement element) override;
    QCoro::Task<bool> grabFocus(AxElement element) override;
    quint64 focusMoves() const override;
    bool watchFocus(std::function<void()> moved) override;

    // The bare round trip for the benchmark: the role of the element, read past the cache.
    QCoro::Task<int> rawRole(AxElement element);

    class Worker;

private:
    std::shared_ptr<Worker> m_worker;
};
