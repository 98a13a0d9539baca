// Every bridge test starts from a clean gate. An answered panel goes away only when the event loop
// next deletes it, so until then it stayed the newest sheet, and the next test that waits for its
// own panel found the earlier test's at once and pressed its buttons instead. Before each test the
// panels left for deletion go, nothing is the newest sheet, and panels are off screen only where
// the test turns that on.
#include "design/windows/OffScreen.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace {

class CleanGate : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        OffScreen::setLastSheet(nullptr);
        OffScreen::setOn(false);
    }
};

const bool cleanGateListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CleanGate);
    return true;
}();

} // namespace
