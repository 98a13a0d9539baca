#pragma once
// Counts the person's input in our own windows as use of the vault: a left-button press, a key
// press or a scroll anywhere in the application calls `touched`. Other buttons do not count, and
// input to other applications never reaches us.
#include <QObject>
#include <functional>

class UseTracker : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application object for as long as it lives.
    explicit UseTracker(std::function<void()> touched, QObject* parent = nullptr);
    ~UseTracker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_touched;
};
