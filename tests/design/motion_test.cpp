/*
 * Exercises the motion helpers, the layers they animate and the effect that draws those layers, on
 * real widgets. The usual path is to build a small widget tree, call a helper, fetch the view's
 * layer with QNLayer::of, and look up the animation by its key. Checks tell apart the model value,
 * which takes its end state at once, from the presentation value, which is what shows at that
 * moment. Where time matters, kittest::waitFor polls a condition up to a limit in milliseconds.
 * The later tests judge by pixels and by paint counts instead. The reduced motion switch and Qt's
 * message handler are shared by the process, so whoever changes them has to put them back.
 */
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/tokens/QNBlend.h"
#include "platform/Appearance.h"

#include "KitTest.h"
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The switch belongs to a shared object that outlives a test. It is reset before and after, so a
// test that turns it on and then stops at a failed ASSERT can't leave the next one running without
// motion.
struct Motion : ::testing::Test {
    void SetUp() override { Appearance::shared().setReduceMotion(false); }
    void TearDown() override { Appearance::shared().setReduceMotion(false); }
    void still() { Appearance::shared().setReduceMotion(true); }
};

// The parent owns the view, so tests never delete it. The default width of 300 also matters as a
// figure: the slide test expects its start offset to equal it.
QWidget* box(QWidget* parent, int w = 300, int h = 100)
{
    auto* v = new QWidget(parent);
    v->setGeometry(0, 0, w, h);
    return v;
}

} // namespace

// One view and one layer go through all the helpers in turn, so later checks see what earlier
// calls left behind. Adding a call in the middle can change what the ones after it start from.
TEST_F(Motion, ReduceMotionSetsEndStatesAtOnce)
{
    still();
    QWidget root;
    QWidget* v = box(&root);
    QNMotion::scale(v, 0.97);
    QNLayer* layer = QNLayer::of(v);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    // The exact figure, read straight after the call with no event loop run in between, shows that
    // the value was set and not approached.
    EXPECT_EQ(layer->transform().m11(), 0.97);
    QNMotion::lift(v, true);
    EXPECT_EQ(layer->transform(), QNMotion::liftTransform(QRectF(v->rect()), true, true));
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    QNMotion::popIn(v);
    EXPECT_EQ(layer->opacity(), 1);
    QNMotion::enter(v);
    QNMotion::stagger({v});
    QNMotion::shake(v);
    QNMotion::slideIn(v, QNMotion::Edge::left);
    QNMotion::pulse(layer, true);
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    bool done = false;
    // The flag is read on the next line without events being processed, so the callback has to run
    // inside the call itself. Under reduced motion a caller can't count on it arriving later.
    QNMotion::slideOut(v, QNMotion::Edge::right, [&] { done = true; });
    EXPECT_TRUE(done);
    done = false;
    QNMotion::fade(v, 0.3, 0.18, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(layer->presentationOpacity(), 0.3);
    QNMotion::working(v);
    const auto working = layer->sublayersNamed(QStringLiteral("qn.working"));
    // Both sublayers carry the same name and are told apart by order alone. The second is the one
    // with the stroke, and a strokeEnd of 1 means it is drawn whole instead of being traced.
    ASSERT_EQ(working.size(), 2);
    EXPECT_EQ(working[1]->value(QStringLiteral("strokeEnd")).toReal(), 1);
    EXPECT_TRUE(working[1]->animationKeys().isEmpty());
    QNMotion::stopWorking(v);
    EXPECT_TRUE(layer->sublayersNamed(QStringLiteral("qn.working")).isEmpty());
    QNMotion::shimmer(v, true);
    EXPECT_TRUE(layer->sublayersNamed(QStringLiteral("qn.shimmer")).isEmpty());
    QLabel label(QStringLiteral("1,240 items"));
    // The label starts at 1,240 and has to read 99 as soon as the call returns, with no figure in
    // between.
    QNMotion::countUp(&label, 99, [](double v) { return QString::number(v); });
    EXPECT_EQ(label.text(), QStringLiteral("99"));
    QNMotion::success(v);
    // The success mark is shown even under reduced motion, since it carries a meaning. It then has
    // to take itself away, here within three seconds and with no call to remove it.
    EXPECT_EQ(layer->sublayersNamed(QStringLiteral("qn.success")).size(), 1);
    EXPECT_TRUE(kittest::waitFor([&] { return layer->sublayersNamed(QStringLiteral("qn.success")).isEmpty(); }, 3000));
}

TEST_F(Motion, SpringsRunFromWhereTheViewIsToTheModel)
{
    QWidget root;
    QWidget* v = box(&root);
    QNMotion::scale(v, 0.97);
    QNLayer* layer = QNLayer::of(v);
    QNAnimation* a = layer->animation(QStringLiteral("qn.scale"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->timing(), QNAnimation::Timing::spring);
    // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // commas inside them would split this into more macro arguments.
    EXPECT_EQ(a->springParameters(), (QNSpring {16, 340, 1}));
    // The length isn't chosen separately but follows from the spring, so changing the spring's
    // parameters changes how long the animation runs.
    EXPECT_EQ(a->seconds(), QNSpring({16, 340, 1}).settlingDuration());
    // The layer's transform already holds the target while the animation is still on its way
    // there.
    EXPECT_EQ(a->to().value<QTransform>(), layer->transform());
    // This second call comes while the first spring is still running. Both use the key qn.scale,
    // so the layer must end up with one animation and not two pulling in different directions.
    QNMotion::scale(v, 1);
    EXPECT_EQ(layer->transform(), QTransform());
    EXPECT_EQ(layer->animationKeys(), QStringList {QStringLiteral("qn.scale")});
    EXPECT_TRUE(kittest::waitFor([&] { return layer->animationKeys().isEmpty(); }, 3000));
    EXPECT_EQ(layer->presentationTransform(), QTransform());
}

TEST_F(Motion, LiftMovesUpOnScreenAndLowersBack)
{
    // The centre is (50, 20). With the last flag true it maps to (50, 18), with false to (50, 22):
    // the flag says which way y grows, so that a lift is upwards on screen in either case.
    const QRectF bounds(0, 0, 100, 40);
    EXPECT_EQ(QNMotion::liftTransform(bounds, true, true).map(bounds.center()), bounds.center() + QPointF(0, -2));
    EXPECT_EQ(QNMotion::liftTransform(bounds, true, false).map(bounds.center()), bounds.center() + QPointF(0, 2));
    EXPECT_EQ(QNMotion::liftTransform(bounds, false, true), QTransform());
}

TEST_F(Motion, SlideInStartsOffByTheWidthAfterItsDelay)
{
    QWidget root;
    QWidget* v = box(&root);
    // No distance is given, so the view's own width is used: 300, negative for the left edge. The
    // last argument is the delay, long enough that the checks below still find the animation
    // waiting.
    QNMotion::slideIn(v, QNMotion::Edge::left, std::nullopt, 0.5);
    QNLayer* layer = QNLayer::of(v);
    QNAnimation* a = layer->animation(QStringLiteral("qn.slideIn"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->from().value<QTransform>().dx(), -300);
    EXPECT_EQ(a->seconds(), 0.32);
    EXPECT_TRUE(a->isWaiting());
    EXPECT_EQ(layer->presentationTransform().dx(), -300); // waits at the start offset
    EXPECT_EQ(layer->transform(), QTransform()); // the model never moves
    // The last flag turns the vertical sign. Top with true and bottom with false both give (0,
    // -50), since "down" is positive in one system and negative in the other.
    EXPECT_EQ(QNMotion::slideOffset(QNMotion::Edge::top, 50, true), QPointF(0, -50));
    EXPECT_EQ(QNMotion::slideOffset(QNMotion::Edge::bottom, 50, false), QPointF(0, -50));
}

TEST_F(Motion, SlideOutStaysOffAfterwards)
{
    QWidget root;
    QWidget* v = box(&root, 200, 50);
    v->setProperty("qnLayerBacked", true);
    bool done = false;
    QNMotion::slideOut(v, QNMotion::Edge::right, [&] { done = true; });
    EXPECT_TRUE(kittest::waitFor([&] { return done; }, 2000));
    QNLayer* layer = QNLayer::of(v);
    // The view is held 200 to the right, its full width, by the presentation alone. The model
    // stays at identity, so code that reads the layer's transform won't learn from it that the
    // view has gone.
    EXPECT_EQ(layer->presentationTransform().dx(), 200);
    EXPECT_EQ(layer->transform(), QTransform());
}

TEST_F(Motion, StaggerBeginsOneStepApartAndRisesFromBelow)
{
    QWidget root;
    QList<QWidget*> views;
    for (int i = 0; i < 5; ++i)
        views << box(&root);
    QNMotion::stagger(views, 8, 0.1);
    for (int i = 0; i < 5; ++i) {
        QNAnimation* a = QNLayer::of(views[i])->animation(QStringLiteral("qn.stagger"));
        ASSERT_TRUE(a);
        // The base delay is 0.1 and each view adds 0.035, so the five begin at 0.1, 0.135, 0.17,
        // 0.205 and 0.24.
        EXPECT_NEAR(a->beginDelay, 0.1 + 0.035 * i, 1e-9);
        EXPECT_EQ(a->from().value<QTransform>().dy(), 8); // lower on screen
        // Filling backwards applies the start value during the delay as well. Without it a waiting
        // view would show at full opacity and then vanish when its turn came.
        EXPECT_TRUE(a->fillBackwards);
        EXPECT_NEAR(QNLayer::of(views[i])->presentationOpacity(), 0, 1e-9);
    }
}

// A stagger over views still rising from the last (a list's tiles at each key of a search) starts
// the same animations again from the start, and they end once, at rest.
TEST_F(Motion, AStaggerAgainRestartsTheRiseItHas)
{
    QWidget root;
    root.resize(300, 300);
    QList<QWidget*> views {box(&root), box(&root)};
    root.show();
    QNMotion::stagger(views, 8, 0);
    QNAnimation* rise = QNLayer::of(views[1])->animation(QStringLiteral("qn.stagger"));
    ASSERT_TRUE(rise);
    int ended = 0;
    // The counter is tied to this one animation object, so the check below that the second stagger
    // keeps the same pointer is also what gives the count its meaning.
    QObject::connect(rise, &QNAnimation::completed, [&ended] { ++ended; });
    QNMotion::stagger(views, 8, 0.2);
    EXPECT_EQ(QNLayer::of(views[1])->animation(QStringLiteral("qn.stagger")), rise);
    // This is the view at index 1, so its delay is the new base of 0.2 plus one step of 0.035.
    EXPECT_NEAR(rise->beginDelay, 0.2 + 0.035, 1e-9);
    EXPECT_TRUE(rise->isWaiting());
    EXPECT_NEAR(QNLayer::of(views[1])->presentationOpacity(), 0, 1e-9);
    EXPECT_EQ(QNLayer::of(views[1])->presentationTransform().dy(), 8);
    ASSERT_TRUE(kittest::waitFor([&] { return QNLayer::of(views[1])->animationKeys().isEmpty(); }, 5000));
    // Restarting must not report completion for the run it cut short. A listener hears of the end
    // once, after the second run.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(QNLayer::of(views[1])->presentationTransform(), QTransform());
    EXPECT_NEAR(QNLayer::of(views[1])->presentationOpacity(), 1, 1e-9);
}

// A view paints through its layer's effect only while the layer has something of its own to show:
// an effect left on at rest costs a picture of the view on every repaint behind it.
TEST_F(Motion, TheEffectIsOnOnlyWhileTheLayerShowsSomething)
{
    QWidget root;
    root.resize(300, 300);
    QWidget* v = box(&root);
    root.show();
    // A view may have no effect object at all, or have one that is switched off. Both count as off
    // here.
    const auto effectOn = [v] { return v->graphicsEffect() && v->graphicsEffect()->isEnabled(); };
    QNMotion::stagger({v}, 8, 0);
    EXPECT_TRUE(effectOn());
    ASSERT_TRUE(kittest::waitFor([v] { return QNLayer::of(v)->animationKeys().isEmpty(); }, 5000));
    EXPECT_FALSE(effectOn()); // risen and faded in: nothing left to draw through the effect
    QNMotion::float_(v, 2); // a shadow is drawn by the effect
    EXPECT_TRUE(effectOn());
    QNMotion::glow(v, Qt::red, 1, 10); // the shadow goes
    EXPECT_FALSE(effectOn());
    // No animation is involved here: a model opacity below 1 is enough to need the effect, and
    // going back to 1 has to release it at once.
    QNLayer::of(v)->setOpacity(0.5);
    EXPECT_TRUE(effectOn());
    QNLayer::of(v)->setOpacity(1);
    EXPECT_FALSE(effectOn());
}

// A view whose layer rests but still draws (a mark above it, as a card shows a tick) holds views
// drawn through effects of their own: faded, with a shadow, or inside another with a shadow. Each
// is drawn, in its place and with no painter warning, on the window and in a grab: the frame is
// the one drawn without the mark, but for the mark itself.
TEST_F(Motion, ViewsThroughTheirOwnEffectsInsideARestingLayerAreDrawnInPlace)
{
    // Each case puts effects on the two nested views. The outer view never gets one from here, as
    // its part is to carry the mark.
    struct Case {
        const char* name;
        std::function<void(QWidget* middle, QWidget* inner)> effects;
    };
    const Case cases[] = {
        {"faded", [](QWidget*, QWidget* inner) { QNLayer::ensure(inner)->setOpacity(0.5); }},
        {"with a shadow", [](QWidget*, QWidget* inner) { QNMotion::float_(inner, 2); }},
        {"faded in a view with a shadow",
            [](QWidget* middle, QWidget* inner) {
                QNMotion::float_(middle, 2);
                QNLayer::ensure(inner)->setOpacity(0.5);
            }},
        {"with a shadow in a view with a shadow",
            [](QWidget* middle, QWidget* inner) {
                QNMotion::float_(middle, 2);
                QNMotion::float_(inner, 2);
            }},
    };
    // Child widgets don't paint their palette's background unless autofill is on, so without it
    // the views would leave no colour to compare.
    const auto filled = [](QWidget* v, QColor colour) {
        QPalette palette = v->palette();
        palette.setColor(QPalette::Window, colour);
        v->setPalette(palette);
        v->setAutoFillBackground(true);
    };
    const QRect mark(0, 0, 16, 16);
    for (const Case& c : cases) {
        for (const bool onWindow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onWindow ? " on the window" : " in a grab"));
            // Builds the whole tree afresh for each shot, so that the plain and the marked frame
            // differ in the mark and in nothing carried over from an earlier paint.
            const auto frame = [&](bool marked, QStringList* warnings) {
                QWidget root;
                root.resize(300, 200);
                filled(&root, Qt::white);
                QWidget* outer = box(&root, 260, 180);
                outer->move(20, 10);
                filled(outer, Qt::red);
                QWidget* middle = box(outer, 200, 140);
                middle->move(40, 30);
                filled(middle, Qt::yellow);
                QWidget* inner = box(middle, 60, 40);
                inner->move(60, 40);
                filled(inner, Qt::blue);
                c.effects(middle, inner);
                if (marked) {
                    auto* sub = new QNLayer(QStringLiteral("mark"));
                    sub->frame = mark;
                    sub->draw = [mark](QPainter& p, const QNLayer&) { p.fillRect(mark, Qt::green); };
                    QNLayer::ensure(outer)->addSublayer(sub);
                }
                // A Qt message handler is a plain function pointer, so the lambda can't capture
                // anything. The static pointer is how it reaches the list, and it has to be set
                // anew on each call before the handler goes in.
                static QStringList* seen = nullptr;
                seen = warnings;
                const QtMessageHandler before = qInstallMessageHandler(
                    [](QtMsgType, const QMessageLogContext&, const QString& text) { seen->append(text); });
                root.show();
                QCoreApplication::processEvents();
                QImage shot;
                if (onWindow) {
                    // The window is painted now because the next line copies what is on the
                    // screen, whereas grab() in the other branch renders the widgets itself.
                    root.repaint();
                    shot = root.screen()->grabWindow(root.winId()).toImage();
                } else {
                    shot = root.grab().toImage();
                }
                // Put back before returning: the static pointer refers to a list that ends with
                // the caller's loop pass, and a later message would be appended to a list that no
                // longer exists.
                qInstallMessageHandler(before);
                // Both shots get the same pixel format, so the raw values can be compared whatever
                // format the platform delivered.
                return shot.convertToFormat(QImage::Format_RGB32);
            };
            QStringList warnings;
            const QImage plain = frame(false, &warnings);
            const QImage marked = frame(true, &warnings);
            // The handler collects messages of all kinds, but the test fails only on those that
            // mention QPainter. The full list is printed with the failure.
            EXPECT_TRUE(warnings.filter(QStringLiteral("QPainter")).isEmpty())
                << warnings.join(QLatin1Char('\n')).toStdString();
            // The loops below index both images by the size of the plain one, so a mismatch has to
            // end the test here.
            ASSERT_EQ(plain.size(), marked.size());
            // The outer view sits at (20, 10), so the mark covers 16 by 16 pixels from there in
            // the root's coordinates.
            const QRect markOnRoot = mark.translated(20, 10);
            EXPECT_EQ(marked.pixelColor(markOnRoot.center()), QColor(Qt::green));
            int differ = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    if (!markOnRoot.contains(x, y) && plain.pixel(x, y) != marked.pixel(x, y))
                        ++differ;
            EXPECT_EQ(differ, 0) << "pixels that differ from the frame drawn without the mark";
            // The inner view is there at all: blue, full or half seen, at its place.
            EXPECT_GT(marked.pixelColor(20 + 40 + 60 + 30, 10 + 30 + 40 + 20).blue(), 100);
        }
    }
}

TEST_F(Motion, WorkingTwiceLeavesOnePairWithItsRadius)
{
    QWidget root;
    QWidget* v = box(&root);
    QNLayer* layer = QNLayer::ensure(v);
    QNMotion::working(v);
    QNMotion::working(v);
    const auto pair = layer->sublayersNamed(QStringLiteral("qn.working"));
    ASSERT_EQ(pair.size(), 2);
    EXPECT_TRUE(pair[1]->animation(QStringLiteral("trace")));
    EXPECT_TRUE(pair[0]->animation(QStringLiteral("breathe")));
    // With no radius given, a corner of 20 is kept and one of 8 becomes 14. A radius that is given
    // wins as it stands, even a 4.
    EXPECT_EQ(QNMotion::workingRadius(std::nullopt, 20), 20);
    EXPECT_EQ(QNMotion::workingRadius(std::nullopt, 8), 14);
    EXPECT_EQ(QNMotion::workingRadius(4, 20), 4);
    QNMotion::stopWorking(v);
    // The name is gone as soon as stopWorking returns, while the sublayers themselves may take a
    // moment longer to leave. Look for the name to learn whether work is shown, not for an empty
    // layer.
    EXPECT_TRUE(layer->sublayersNamed(QStringLiteral("qn.working")).isEmpty());
    EXPECT_TRUE(kittest::waitFor([&] { return layer->sublayers().isEmpty(); }, 2000));
}

TEST_F(Motion, CountUpReadsItsStartAndEndsOnTheTarget)
{
    // The start is read from the label's own text: the grouping comma and the words are skipped, a
    // decimal point counts, text with no digits gives 0, and digits of other scripts are read too,
    // here Arabic-Indic one and two as 12.
    const std::pair<QString, double> starts[] = {{QStringLiteral("1,240 items"), 1240}, {QStringLiteral("12.5%"), 12.5},
        {QStringLiteral("-"), 0}, {QStringLiteral("\u0661\u0662"), 12}};
    for (const auto& [text, value] : starts)
        EXPECT_EQ(QNMotion::countStart(text), value) << text.toStdString();
    QLabel label(QStringLiteral("10"));
    QNMotion::countUp(
        &label, 50, [](double v) { return QString::number(v); }, 0);
    EXPECT_TRUE(kittest::waitFor([&] { return label.text() == QLatin1String("50"); }, 1000));
    // The timer that drives a count is a child of the label and must not stay behind. It may go
    // slightly after the last text is set, hence the second chance.
    EXPECT_TRUE(label.findChildren<QTimer*>().isEmpty()
        || kittest::waitFor([&] { return label.findChildren<QTimer*>().isEmpty(); }, 500));

    // A new count over one still running ends on the new figure, not the old one; so does a jump
    // under reduced motion.
    QNMotion::countUp(&label, 100, [](double v) { return QString::number(std::lround(v)); }, 0.4);
    // The older count would run for 0.4 seconds and this one for 0.1, so if the older were left
    // alive it would write 100 over the 71.
    QNMotion::countUp(&label, 71, [](double v) { return QString::number(std::lround(v)); }, 0.1);
    // A condition that is never true makes this a plain wait, with events still handled. It has to
    // outlast the older count's 400 milliseconds, or a late overwrite would go unseen.
    kittest::waitFor([] { return false; }, 700);
    EXPECT_EQ(label.text(), QStringLiteral("71"));
    QNMotion::countUp(&label, 100, [](double v) { return QString::number(std::lround(v)); }, 0.4);
    Appearance::shared().setReduceMotion(true);
    // The jump sets the text at once, but it also has to stop the count started above, which would
    // otherwise go on writing its own figures over the 5.
    QNMotion::countUp(&label, 5, [](double v) { return QString::number(std::lround(v)); });
    Appearance::shared().setReduceMotion(false);
    kittest::waitFor([] { return false; }, 600);
    EXPECT_EQ(label.text(), QStringLiteral("5"));
}

TEST_F(Motion, FloatPulseGlowAndShake)
{
    QWidget root;
    QWidget* v = box(&root);
    QNMotion::float_(v, 2);
    QNLayer* layer = QNLayer::of(v);
    EXPECT_EQ(layer->shadowOffset, QPointF(0, -6));
    EXPECT_EQ(layer->shadowRadius, 14);
    QNMotion::float_(v, 3);
    EXPECT_EQ(layer->shadowOffset, QPointF(0, -18));
    EXPECT_EQ(layer->shadowRadius, 32);
    QNMotion::glow(v, Qt::red, 1, 10);
    // Glow and float share the layer's shadow, so turning on a glow takes away the shadow that
    // float_ gave.
    EXPECT_EQ(layer->shadowOpacity, 0);
    // Stopping a pulse that was never started has to leave the view fully opaque.
    QNMotion::pulse(layer, false);
    EXPECT_EQ(layer->presentationOpacity(), 1);
    QNMotion::pulse(layer, true);
    QNAnimation* pulse = layer->animation(QStringLiteral("qn.pulse"));
    ASSERT_TRUE(pulse);
    EXPECT_TRUE(pulse->autoreverses);
    EXPECT_TRUE(std::isinf(pulse->repeatCount));
    QNMotion::pulse(layer, false);
    EXPECT_FALSE(layer->animation(QStringLiteral("qn.pulse")));
    QNMotion::shake(v);
    QNAnimation* shake = layer->animation(QStringLiteral("qn.shake"));
    ASSERT_TRUE(shake);
    // The values begin and end at 0, so the view comes to rest where it stood, and the swings grow
    // smaller on the way. The parentheses keep the commas together for the macro.
    EXPECT_EQ(shake->values(), (QVariantList {0.0, -7.0, 6.0, -4.0, 3.0, 0.0}));
    QWidget plain;
    QNMotion::shake(&plain); // a view without a layer is left alone
    EXPECT_FALSE(QNLayer::of(&plain));
}

TEST_F(Motion, FlyShrinksToTheTargetAndLeavesNoGhost)
{
    QWidget window;
    window.resize(400, 300);
    QWidget* v = box(&window, 100, 40);
    // The centres are (5, 5) and (105, 55). The x of 55 lies halfway between them, while the y of
    // 120 lies beyond both, which bends the path away from a straight line.
    EXPECT_EQ(QNMotion::flyControl(QRectF(0, 0, 10, 10), QRectF(100, 50, 10, 10)), QPointF(55, 120));
    QNMotion::fly(v, QRectF(300, 10, 0.5, 0.5), &window);
    // The flying picture is a layer somewhere below the window in the object tree. Searching the
    // window's children finds it without knowing its name, and finding none later proves that it
    // was removed.
    EXPECT_FALSE(window.findChildren<QNLayer*>().isEmpty());
    EXPECT_TRUE(kittest::waitFor([&] { return window.findChildren<QNLayer*>().isEmpty(); }, 2000));
    EXPECT_FALSE(QNLayer::of(v)); // the view itself is not changed
}

// Motion without end stands still while its window is hidden and goes on where it was once the
// window shows again, whether the display's frames drive it or a slow pace steps it.
TEST_F(Motion, EndlessMotionWaitsWhileItsWindowIsHidden)
{
    QWidget window;
    window.resize(400, 300);
    QWidget* v = box(&window);
    QNBlendBackdrop* backdrop = QNBlendBackdrop::fill(&window);
    window.show();
    // Lays the pools out directly, so that the one read below is there with its drift running and
    // the test needn't wait for a layout to come about.
    backdrop->layoutPools();
    QNLayer* layer = QNLayer::ensure(v);
    QNMotion::pulse(layer, true);
    QNAnimation* pulse = layer->animation(QStringLiteral("qn.pulse"));
    QNLayer* pool = backdrop->pools()[0];
    QNAnimation* drift = pool->animation(QStringLiteral("drift"));
    ASSERT_TRUE(pulse && drift);
    // A pace above zero marks the drift as stepped by its own clock, so the test covers both ways
    // of driving motion, together with the pulse.
    EXPECT_GT(drift->frameMs, 0);
    EXPECT_FALSE(pulse->isPausedUnseen());
    EXPECT_FALSE(drift->isPausedUnseen());
    const auto offset = [pool] { return pool->presentation(QStringLiteral("drift.offset")).toPointF(); };
    // The drift must have left its origin first. Otherwise an offset that never moved at all would
    // also pass the check that it stands still while hidden.
    EXPECT_TRUE(kittest::waitFor([&] { return offset() != QPointF(0, 0); }, 5000));

    window.hide();
    EXPECT_TRUE(pulse->isPausedUnseen());
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Paused);
    EXPECT_TRUE(drift->isPausedUnseen());
    // Both values are read after hiding, so a last step taken before the pause doesn't count as
    // movement.
    const QPointF resting = offset();
    const double fading = layer->presentationOpacity();
    kittest::waitFor([] { return false; }, 600); // several steps of either clock
    EXPECT_EQ(offset(), resting);
    EXPECT_EQ(layer->presentationOpacity(), fading);

    window.show();
    EXPECT_FALSE(pulse->isPausedUnseen());
    EXPECT_EQ(pulse->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(drift->isPausedUnseen());
    EXPECT_TRUE(kittest::waitFor([&] { return offset() != resting; }, 5000));
}

// A stepped animation that ends still ends: it reaches its last value and reports completion.
TEST_F(Motion, SteppedMotionEndsAndReportsIt)
{
    QWidget window;
    QWidget* v = box(&window);
    window.show();
    QNLayer* layer = QNLayer::ensure(v);
    auto* a = QNAnimation::basic(QStringLiteral("opacity"), 0.0, 1.0, 0.2);
    // A step of 40 milliseconds over 0.2 seconds makes about five steps. The last one still has to
    // land on 1 exactly, not on whatever value the clock happened to reach.
    a->frameMs = 40;
    bool completed = false;
    // Connected before the animation is handed to the layer, so its completion can't come too
    // early to be heard.
    QObject::connect(a, &QNAnimation::completed, [&] { completed = true; });
    layer->add(a, QStringLiteral("fade"));
    EXPECT_TRUE(kittest::waitFor([&] { return completed; }, 5000));
    EXPECT_TRUE(layer->animationKeys().isEmpty());
    EXPECT_EQ(layer->presentationOpacity(), 1);
}

namespace {

// A view that counts its paints and fills itself with a colour of its own.
struct Counted : QWidget {
    using QWidget::QWidget;
    // Tells a redrawn view from a reused picture: when the picture is kept, paintEvent isn't
    // called and the count stands still.
    int paints = 0;
    QColor colour = Qt::blue;
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

} // namespace

// A faded view is drawn from a picture of itself; while nothing in it changes the picture is kept
// from frame to frame, and anything that changes it (an event, a repaint it asks for, a layer
// moving inside it, a quarter of a second gone by) is drawn at the next frame. The view moving as
// a whole shows the same picture elsewhere, and a view that tells of its every change keeps its
// picture until it does.
TEST_F(Motion, AFadedViewIsRedrawnOnlyWhenSomethingInItChanged)
{
    struct Case {
        const char* name;
        bool redrawn;
        QColor seen; // the inner view's colour on screen afterwards, at (15, 15) of the faded view
        std::function<void(QWidget* outer, Counted* inner)> change;
    };
    const Case cases[] = {
        {"its palette", true, Qt::blue,
            [](QWidget*, Counted* inner) {
                // The screen stays blue although the palette turns green, because Counted fills
                // itself from its own colour. What matters is that the change makes it paint
                // again.
                QPalette palette = inner->palette();
                palette.setColor(QPalette::Window, Qt::green);
                inner->setPalette(palette);
            }},
        {"its own repaint", true, Qt::green,
            [](QWidget*, Counted* inner) {
                inner->colour = Qt::green;
                // Tells the effect that the kept picture is out of date, while update() asks Qt
                // for the repaint. The last case pairs the two calls in the same way.
                QNLayerEffect::contentChanged(inner);
                inner->update();
            }},
        {"its size", true, Qt::blue, [](QWidget*, Counted* inner) { inner->resize(50, 30); }},
        {"a layer inside it", true, Qt::blue, [](QWidget*, Counted* inner) { QNLayer::of(inner)->setOpacity(0.99); }},
        {"a view inside it moved", true, Qt::blue, [](QWidget*, Counted* inner) { inner->move(8, 8); }},
        {"a quarter of a second", true, Qt::blue, [](QWidget*, Counted*) { kittest::waitFor([] { return false; }, 300); }},
        {"the faded view moved", false, Qt::blue, [](QWidget* outer, Counted*) { outer->move(40, 30); }},
        {"a quarter of a second, told of every change", false, Qt::blue,
            [](QWidget* outer, Counted*) {
                // The same wait as in the case above without this flag, but with the opposite
                // result: a view that reports its changes isn't redrawn merely because time has
                // passed.
                QNLayer::of(outer)->reportsChanges = true;
                kittest::waitFor([] { return false; }, 300);
            }},
        {"told of every change, then told", true, Qt::green,
            [](QWidget* outer, Counted* inner) {
                QNLayer::of(outer)->reportsChanges = true;
                inner->colour = Qt::green;
                QNLayerEffect::contentChanged(inner);
                inner->update();
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget root;
        root.resize(300, 200);
        QWidget* outer = box(&root, 200, 150);
        auto* inner = new Counted(outer);
        // Covers (15, 15), the point sampled at the end, and still does after the cases that
        // shrink it to 50 by 30 or move it to (8, 8).
        inner->setGeometry(10, 10, 60, 40);
        QNLayer::ensure(inner); // plain until a case moves it
        QNLayer::ensure(outer)->setOpacity(0.5);
        root.show();
        QCoreApplication::processEvents();
        root.repaint();
        // How often the first showing paints isn't fixed, so later counts are compared with this
        // one and not with a set number.
        const int first = inner->paints;
        ASSERT_GE(first, 1);
        root.repaint();
        root.repaint();
        EXPECT_EQ(inner->paints, first) << "drawn again with nothing changed";
        c.change(outer, inner);
        // Delivers what the change has posted, such as a requested update, before the forced
        // repaint, so that the count covers all of it.
        QCoreApplication::processEvents();
        root.repaint();
        if (c.redrawn)
            EXPECT_GT(inner->paints, first);
        else
            EXPECT_EQ(inner->paints, first);
        // Taken after the counts are compared, since a grab renders the widgets again and could
        // raise the number.
        const QImage shot = root.grab().toImage();
        // Measured from the outer view's present position, because one case moves it to (40, 30)
        // and the sample then lies at (55, 45).
        const QColor half = shot.pixelColor(outer->pos() + QPoint(15, 15));
        EXPECT_GT(c.seen == Qt::green ? half.green() : half.blue(), 100) << qPrintable(half.name());
    }
}

// Endless motion runs over a view that may go on changing beneath it: drawn afresh each frame.
TEST_F(Motion, AViewUnderEndlessMotionIsDrawnEveryFrame)
{
    QWidget root;
    root.resize(300, 200);
    auto* inner = new Counted(&root);
    inner->setGeometry(10, 10, 60, 40);
    // The opacity swings between 0.4 and 0.6 and so never reaches 1, which keeps the view drawn
    // through its effect throughout.
    auto* breathing = QNAnimation::basic(QStringLiteral("opacity"), 0.4, 0.6, 1.0);
    breathing->repeatCount = qnForever;
    breathing->autoreverses = true;
    QNLayer::ensure(inner)->add(breathing, QStringLiteral("breathing"));
    root.show();
    QCoreApplication::processEvents();
    root.repaint();
    const int first = inner->paints;
    // Nothing in the view has changed since the last repaint. For a view merely faded this would
    // reuse the picture, but under endless motion it must paint again.
    root.repaint();
    EXPECT_GT(inner->paints, first);
}
