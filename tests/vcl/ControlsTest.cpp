// The window controls over Qt: what they keep, what they refuse, and what reaches
// the widgets (and through them assistive technology).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/QtConvert.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/support/DispatchUntil.h"

using namespace vcl;
using namespace std::chrono_literals;

TEST(TGauge, KeepsProgressWithinItsRange) {
    TForm form(nullptr);
    auto* gauge = new TGauge(&form);
    gauge->SetMinValue(0);
    gauge->SetMaxValue(1000);

    const struct {
        std::int64_t max;
        std::int64_t progress;
        std::int64_t expectedProgress;
    } cases[] = {
        {2048, 512, 512},
        {2000, 3000, 2000},  // above the maximum: stored as the maximum
        {2000, -5, 0},       // below the minimum: stored as the minimum
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        gauge->SetMaxValue(c.max);
        gauge->SetProgress(c.progress);
        EXPECT_EQ(gauge->MaxValue(), c.max);
        EXPECT_EQ(gauge->Progress(), c.expectedProgress) << c.progress << " of " << c.max;
    }

    gauge->SetMaxValue(2048);
    gauge->SetProgress(1500);
    gauge->SetMaxValue(1000);  // a maximum that drops takes the progress along
    EXPECT_EQ(gauge->Progress(), 1000);
    EXPECT_EQ(gauge->PercentDone(), 100);
}

TEST(TGauge, RefusesARangeThatEndsBeforeItStarts) {
    TGauge gauge(nullptr);
    gauge.SetMaxValue(2048);
    gauge.SetProgress(512);

    EXPECT_THROW(gauge.SetMaxValue(-1), EInvalidOperation);
    EXPECT_EQ(gauge.MaxValue(), 2048);  // nothing changed
    EXPECT_EQ(gauge.Progress(), 512);
    EXPECT_THROW(gauge.SetMinValue(4096), EInvalidOperation);
    EXPECT_EQ(gauge.MinValue(), 0);
}

TEST(TGauge, ShowsItsValuesAsAProgressBarOncePerFrame) {
    TGauge gauge(nullptr);
    gauge.SetMaxValue(2048);
    for (std::int64_t progress = 1; progress <= 512; ++progress) {
        gauge.SetProgress(progress);
    }
    auto* bar = WidgetOf<QProgressBar>(gauge);
    UpdateDisplaysNow();
    EXPECT_EQ(bar->maximum(), 2048);
    EXPECT_EQ(bar->value(), 512);
}

TEST(TGauge, ScalesARangePastWhatTheBarCountsToTheSameShare) {
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    constexpr int IntMax = std::numeric_limits<int>::max();
    const struct {
        std::int64_t max;
        std::int64_t progress;
        int barMax;
        int barValue;
    } cases[] = {
        {IntMax, IntMax / 2, IntMax, IntMax / 2},  // fits: shown as it is
        {2 * GiB, GiB, IntMax, IntMax / 2},
        {10 * GiB, 10 * GiB, IntMax, IntMax},
        {10 * GiB, 0, IntMax, 0},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 4,
         IntMax, IntMax / 4},
    };
    for (const auto& c : cases) {
        TGauge gauge(nullptr);
        gauge.SetMaxValue(c.max);
        gauge.SetProgress(c.progress);
        UpdateDisplaysNow();
        const auto* bar = WidgetOf<QProgressBar>(gauge);
        EXPECT_EQ(bar->minimum(), 0) << c.max;
        EXPECT_EQ(bar->maximum(), c.barMax) << c.max;
        EXPECT_EQ(bar->value(), c.barValue) << c.progress << " of " << c.max;
        EXPECT_EQ(gauge.Progress(), c.progress);
    }
}

namespace {

// A gauge as the window has it, on a window that shows.
class ShownGauge : public testing::Test {
protected:
    ShownGauge() {
        gauge->SetParent(&form);
        gauge->SetBounds(8, 40, 441, 9);
        gauge->SetBackColor(clBlack);
        gauge->SetForeColor(clMaroon);
        gauge->SetShowText(false);
        form.SetBounds(0, 0, 460, 92);
        form.Show();
        UpdateDisplaysNow();
        QApplication::processEvents();
        Bar()->installEventFilter(&screenPaints);
    }
    ~ShownGauge() override { Bar()->removeEventFilter(&screenPaints); }

    QProgressBar* Bar() const { return WidgetOf<QProgressBar>(*gauge); }
    int InnerWidth() const { return gauge->Width() - 2; }  // within the border

    // The columns of the bar colour along the middle of the gauge's picture.
    struct Run {
        int first = -1;
        int last = -1;
        int count = 0;
        int Width() const { return count ? last - first + 1 : 0; }
    };
    Run BarRun() {
        screenPaints.grabbing = true;
        const QImage image = Bar()->grab().toImage();
        screenPaints.grabbing = false;
        const QColor maroon = ToQColor(clMaroon, Bar()->palette());
        Run run;
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, image.height() / 2)) == maroon) {
                run.first = run.count++ ? run.first : x;
                run.last = x;
            }
        }
        return run;
    }

    // Runs Qt's event loop alone, as the program does, with no forced display, until
    // `done` holds or `limit` has passed.
    template <typename Condition>
    void RunLoop(std::chrono::milliseconds limit, Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(2ms);
        }
    }

    // How often the gauge paints while `change` is made again and again for `span`.
    template <typename Change>
    int PaintsOver(std::chrono::milliseconds span, Change change) {
        const int before = screenPaints.paints;
        RunLoop(span, [&] {
            change();
            return false;
        });
        return screenPaints.paints - before;
    }

    TForm form{nullptr};
    TGauge* gauge = new TGauge(&form);
    // The paints the screen asks for; a grab paints too, but is none of them.
    struct PaintCounter : QObject {
        int paints = 0;
        bool grabbing = false;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint && !grabbing;
            return false;
        }
    } screenPaints;
};

}  // namespace

TEST_F(ShownGauge, BusySweepsABlockAcrossTheBarAndBackAStepAFrame) {
    gauge->SetMaxValue(1000);
    gauge->SetProgress(500);
    gauge->SetBusy(true);
    UpdateDisplaysNow();     // the first frame comes before the first step
    std::vector<int> lefts;  // where each frame showed the block
    int paints = screenPaints.paints;
    bool cameBack = false;
    RunLoop(5s, [&] {
        if (screenPaints.paints == paints) {
            return false;
        }
        paints = screenPaints.paints;
        const Run run = BarRun();
        EXPECT_EQ(run.count, run.Width()) << "one block";
        EXPECT_NEAR(run.Width(), InnerWidth() / 5.0, InnerWidth() / 20.0);
        EXPECT_GE(run.first, 1);
        EXPECT_LE(run.last, InnerWidth());
        lefts.push_back(run.first);
        const auto farthest = std::max_element(lefts.begin(), lefts.end());
        cameBack = *farthest + run.Width() - 1 == InnerWidth() && lefts.back() < *farthest;
        return cameBack;
    });
    ASSERT_TRUE(cameBack) << "after " << lefts.size() << " frames";
    EXPECT_EQ(lefts.front(), 1);  // from the left end
    EXPECT_EQ(std::adjacent_find(lefts.begin(), lefts.end()), lefts.end()) << "moved each frame";
    const auto farthest = std::max_element(lefts.begin(), lefts.end());
    EXPECT_TRUE(std::is_sorted(lefts.begin(), farthest + 1));
    EXPECT_GE(farthest - lefts.begin(), 4) << "steps across, not a jump";
}

// Qt's own busy bar would repaint at the screen's rate; the gauge's sweep keeps to the
// display frame even while the transfer's figures stream in.
TEST_F(ShownGauge, RepaintsOnlyToStepTheSweepAndAtMostOncePerFrame) {
    gauge->SetMaxValue(1'000'000);
    PaintsOver(2 * DisplayFrame, [] {});  // shows the new range
    EXPECT_EQ(PaintsOver(600ms, [] {}), 0) << "a gauge at rest";

    gauge->SetBusy(true);
    std::int64_t received = 0;
    constexpr auto Span = 1500ms;
    const int busyPaints = PaintsOver(Span, [&] { gauge->SetProgress(received += 100); });
    EXPECT_GE(busyPaints, 5);
    EXPECT_LE(busyPaints, Span / DisplayFrame + 2);

    gauge->SetBusy(false);
    PaintsOver(2 * DisplayFrame, [] {});  // shows the bar again
    EXPECT_EQ(PaintsOver(600ms, [] {}), 0) << "the sweep stopped";
}

TEST_F(ShownGauge, KeepsItsValuesWhileBusyAndShowsThemOnceNoLonger) {
    gauge->SetMaxValue(1000);
    gauge->SetProgress(250);
    gauge->SetBusy(true);
    // The window still counts the bytes into the gauge.
    gauge->SetMaxValue(4000);
    gauge->SetProgress(3000);
    EXPECT_EQ(gauge->MaxValue(), 4000);
    EXPECT_EQ(gauge->Progress(), 3000);
    EXPECT_EQ(gauge->PercentDone(), 75);

    const struct {
        bool busy;
        int barMax;
        int barValue;
        int runWidth;  // within a pixel, from the left end
    } cases[] = {
        // A range of 0..0 reads as a busy indicator to assistive technology.
        {true, 0, 0, InnerWidth() / 5},
        {false, 4000, 3000, InnerWidth() * 3 / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy ? "busy" : "no longer busy");
        gauge->SetBusy(c.busy);
        UpdateDisplaysNow();
        EXPECT_EQ(gauge->Busy(), c.busy);
        EXPECT_EQ(Bar()->minimum(), 0);
        EXPECT_EQ(Bar()->maximum(), c.barMax);
        EXPECT_EQ(Bar()->value(), c.barValue);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Bar());
        ASSERT_TRUE(accessible && accessible->valueInterface());
        EXPECT_EQ(accessible->valueInterface()->maximumValue().toInt(), c.barMax);
        const Run run = BarRun();
        EXPECT_EQ(run.first, 1);
        EXPECT_NEAR(run.Width(), c.runWidth, 1);
        EXPECT_EQ(gauge->Progress(), 3000);
    }
}

TEST_F(ShownGauge, TheSweepRunsOnlyWhileBusyAndShown) {
    // The sweep is the one animation on the frame clock here.
    const auto sweeping = [] { return FrameClock::Current()->Animations() > 0; };
    const struct {
        bool busy;
        bool shown;
    } cases[] = {{false, true}, {true, true}, {true, false}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        gauge->SetBusy(c.busy);
        form.SetVisible(c.shown);
        EXPECT_EQ(sweeping(), c.busy && c.shown) << "busy " << c.busy << ", shown " << c.shown;
    }
}

TEST(TLabel, SizesItselfToItsTextAndShowsItAsPlainText) {
    TForm form(nullptr);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(8, 2, 0, 0);
    label->SetCaption("<b>URL:</b>");
    Application->ProcessMessages();

    auto* widget = WidgetOf<QLabel>(*label);
    EXPECT_EQ(widget->text(), "<b>URL:</b>");
    EXPECT_EQ(widget->textFormat(), Qt::PlainText);
    EXPECT_GT(label->Width(), 0);
    const int shortWidth = label->Width();
    label->SetCaption("<b>a much longer text than before</b>");
    Application->ProcessMessages();
    EXPECT_GT(label->Width(), shortWidth);
    EXPECT_EQ(label->Left(), 8);
    EXPECT_EQ(label->Top(), 2);
}

TEST(TLabel, KeepsTheEdgeItsAlignmentNamesAsItsTextChanges) {
    const struct {
        TAlignment alignment;
        Qt::Alignment widgetAlignment;
        // The kept edge in half pixels, from the place of the first text.
        int (*keptEdge2)(int left, int width);
    } cases[] = {
        {taLeftJustify, Qt::AlignLeft, [](int left, int) { return 2 * left; }},
        {taRightJustify, Qt::AlignRight, [](int left, int width) { return 2 * (left + width); }},
        {taCenter, Qt::AlignHCenter, [](int left, int width) { return 2 * left + width; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        TForm form(nullptr);
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        label->SetBounds(200, 80, 0, 0);
        label->SetCaption("0 Kb");
        // Set before any display frame, as a window's constructor does: the edge kept
        // is the one of the text as it will first show.
        label->SetAlignment(c.alignment);
        EXPECT_EQ(label->Left(), 200);
        ASSERT_GT(label->Width(), 0);
        int kept = c.keptEdge2(200, label->Width());
        const auto keeps = [&] {
            SCOPED_TRACE(label->Caption());
            EXPECT_EQ(label->Width(), WidgetOf<QLabel>(*label)->sizeHint().width());
            const int edge = c.keptEdge2(label->Left(), label->Width());
            // A middle between two pixels shows half a pixel to the left.
            EXPECT_TRUE(edge == kept || (c.alignment == taCenter && edge == kept - 1))
                << "edge at " << edge / 2.0 << ", not " << kept / 2.0;
        };

        // Widths of both parities, up and down, many times: rounding builds up no drift.
        for (int i = 0; i < 200; ++i) {
            label->SetCaption(std::to_string(i * 7919 % 100000) + (i % 3 ? " bytes" : "Kb"));
            UpdateDisplaysNow();
            keeps();
        }
        label->SetCaption("0 Kb");
        UpdateDisplaysNow();
        EXPECT_EQ(label->Left(), 200);
        EXPECT_EQ(label->Top(), 80);
        EXPECT_EQ(WidgetOf(*label)->geometry().left(), 200);
        EXPECT_EQ(WidgetOf<QLabel>(*label)->alignment(), c.widgetAlignment | Qt::AlignVCenter);

        // Placed anew, it keeps the new place's edge.
        label->SetLeft(100);
        kept -= 2 * 100;
        label->SetCaption("125829120 bytes");
        UpdateDisplaysNow();
        keeps();
    }
}

TEST(TLabel, ManyChangesWithinAFrameReachTheWidgetAsTheLastOne) {
    TLabel label(nullptr);
    label.SetCaption("first");
    UpdateDisplaysNow();
    for (int i = 0; i < 1000; ++i) {
        label.SetCaption(std::to_string(i) + "Kb");
    }
    EXPECT_EQ(label.Caption(), "999Kb");
    EXPECT_TRUE(DispatchUntil([&] { return WidgetOf<QLabel>(label)->text() == "999Kb"; }, 5s));
}

// A screen reader reads a label's caption as its name and its hint as its
// description: both show at the same frame, never one without the other.
TEST(TLabel, ItsCaptionAndHintShowTogether) {
    TLabel label(nullptr);
    label.SetCaption("Copying...");
    UpdateDisplaysNow();
    label.SetCaption("Reconnecting...");
    label.SetHint("Try 2 of 6 in 1 s: the connection closed");
    QLabel* widget = WidgetOf<QLabel>(label);
    EXPECT_EQ(widget->text(), "Copying...");
    EXPECT_EQ(widget->accessibleDescription(), "");
    UpdateDisplaysNow();
    EXPECT_EQ(widget->text(), "Reconnecting...");
    EXPECT_EQ(widget->accessibleDescription(), "Try 2 of 6 in 1 s: the connection closed");
    EXPECT_EQ(widget->toolTip(), "Try 2 of 6 in 1 s: the connection closed");
    label.SetHint("");
    label.SetCaption("Copying...");
    EXPECT_EQ(widget->accessibleDescription(), "Try 2 of 6 in 1 s: the connection closed");
    UpdateDisplaysNow();
    EXPECT_EQ(widget->text(), "Copying...");
    EXPECT_EQ(widget->accessibleDescription(), "");
}

// The figures of a transfer change with every report; the screen shows them often
// enough to look alive, but not each time.
TEST(TLabel, AStreamOfChangesShowsSeveralTimesASecondNotEachTime) {
    TLabel label(nullptr);
    label.SetCaption("0");
    UpdateDisplaysNow();
    auto* widget = WidgetOf<QLabel>(label);
    QString shown = widget->text();
    int changes = 0;
    int shownChanges = 0;
    constexpr auto Span = 1500ms;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < Span) {
        label.SetCaption(std::to_string(++changes));
        // Only the event loop, as the program runs it: no forced update.
        QApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(2ms);
        if (widget->text() != shown) {
            shown = widget->text();
            ++shownChanges;
        }
    }
    EXPECT_GE(shownChanges, 6);  // at least four a second
    EXPECT_LE(shownChanges, Span / DisplayFrame + 2);
    EXPECT_GT(changes, 4 * shownChanges);
}

TEST(TLabel, DestroyedWhileItsDisplayIsPending) {
    auto label = std::make_unique<TLabel>(nullptr);
    label->SetCaption("pending");
    label.reset();
    UpdateDisplaysNow();  // must not touch the destroyed label
}

TEST(TLabel, ChangeMadeWhileAnUpdateRunsANestedLoopIsStillShown) {
    TLabel later(nullptr);
    later.SetCaption("before");
    UpdateDisplaysNow();

    // An update that runs a nested loop, as an error box does; the frame timer fires
    // inside it while its batch is busy.
    struct NestingDisplay : TDeferredDisplay {
        TLabel* later = nullptr;
        void UpdateDisplay() override {
            later->SetCaption("during");
            DispatchUntil([] { return false; }, 100ms);
        }
    } nesting;
    nesting.later = &later;
    nesting.RequestDisplay();
    UpdateDisplaysNow();

    later.SetCaption("after");
    // Only the event loop, as the program runs it: no forced update.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (WidgetOf<QLabel>(later)->text() != "after" &&
           std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(WidgetOf<QLabel>(later)->text(), "after");
}

TEST(TLabel, NamesItsFocusControlForAssistiveTechnology) {
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetCaption("URL:");
    label->SetFocusControl(edit);
    EXPECT_EQ(WidgetOf<QLabel>(*label)->buddy(), WidgetOf(*edit));
}

TEST(TEdit, KeepsTextAndPastesTheClipboardOverTheSelection) {
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetText("http://old.example/file");
    EXPECT_EQ(edit->Text(), "http://old.example/file");

    QApplication::clipboard()->setText("new");
    edit->SetSelection(7, 3);  // "old"
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "http://new.example/file");

    edit->SetEnabled(false);
    EXPECT_FALSE(WidgetOf(*edit)->isEnabled());
}

TEST(TSpeedButton, TakesNoFocusAndCutsItsGlyphStrip) {
    TForm form(nullptr);
    auto* button = new TSpeedButton(&form);
    button->SetParent(&form);
    const char* const strip[] = {"4 2 2 1", ". c #FFFF00", "x c #808080", "..xx", "..xx"};
    TBitmap glyph;
    glyph.LoadFromXpm(strip);
    button->SetGlyph(glyph);
    button->SetNumGlyphs(2);

    auto* widget = WidgetOf<QToolButton>(*button);
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(widget->iconSize(), QSize(2, 2));
    const QImage normal = widget->icon().pixmap(QSize(2, 2), QIcon::Normal).toImage();
    const QImage disabled = widget->icon().pixmap(QSize(2, 2), QIcon::Disabled).toImage();
    EXPECT_EQ(QColor(normal.pixel(0, 0)), QColor("#FFFF00"));
    EXPECT_EQ(QColor(disabled.pixel(0, 0)), QColor("#808080"));

    int clicks = 0;
    button->OnClick = TNotifyEvent(nullptr, [&](TObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    });
    widget->click();
    EXPECT_EQ(clicks, 1);
}

TEST(TWinControl, TabOrderFollowsTabOrderNotCreation) {
    TForm form(nullptr);
    auto* first = new TEdit(&form);
    auto* second = new TEdit(&form);
    auto* third = new TButton(&form);
    for (TWinControl* control :
         {static_cast<TWinControl*>(first), static_cast<TWinControl*>(second),
          static_cast<TWinControl*>(third)}) {
        control->SetParent(&form);
    }
    third->SetTabOrder(0);
    first->SetTabOrder(1);
    second->SetTabOrder(2);
    EXPECT_EQ(WidgetOf(*third)->nextInFocusChain(), WidgetOf(*first));
    EXPECT_EQ(WidgetOf(*first)->nextInFocusChain(), WidgetOf(*second));
}

TEST(TTimer, EnablingAnEnabledTimerKeepsItsPeriod) {
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(300);
    std::vector<std::chrono::steady_clock::time_point> ticks;
    timer.OnTimer =
        TNotifyEvent(nullptr, [&](TObject*) { ticks.push_back(std::chrono::steady_clock::now()); });

    const auto started = std::chrono::steady_clock::now();
    timer.SetEnabled(true);
    // Enable it again and again, as every progress report does: were each one a
    // restart, the first tick would never come.
    ASSERT_TRUE(DispatchUntil(
        [&] {
            timer.SetEnabled(true);
            return !ticks.empty();
        },
        5s));
    EXPECT_LT(ticks.front() - started, 2s);
    timer.SetEnabled(false);
    const std::size_t count = ticks.size();
    DispatchUntil([] { return false; }, 700ms);
    EXPECT_EQ(ticks.size(), count);  // a disabled timer stays quiet
}

TEST(TTimer, AnExceptionFromTheHandlerIsReportedAndTheTimerGoesOn) {
    std::vector<std::string> reported;
    const TExceptionEvent previousReport = Application->OnException;
    Application->OnException = TExceptionEvent(nullptr, [&](TObject*, std::exception_ptr e) {
        reported.push_back(TApplication::ExceptionMessage(e));
    });
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = TNotifyEvent(nullptr, [&](TObject*) {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    EXPECT_TRUE(DispatchUntil([&] { return ticks >= 2; }, 5s));
    Application->OnException = previousReport;
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.front(), "tick failed.");
}

TEST(TForm, FixedSingleBorderWithoutMaximise) {
    TForm form(nullptr);
    form.SetCaption("Zelk HTTP Downloader");
    form.SetBounds(191, 322, 532, 92);
    form.SetBorderStyle(bsSingle);
    form.SetBorderIcons(biSystemMenu | biMinimize);

    QWidget* window = WidgetOf(form);
    EXPECT_EQ(window->windowTitle(), "Zelk HTTP Downloader");
    EXPECT_EQ(window->minimumSize(), QSize(532, 92));
    EXPECT_EQ(window->maximumSize(), QSize(532, 92));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.ClientWidth(), 532);
    EXPECT_EQ(form.ClientHeight(), 92);
    EXPECT_FALSE(form.Visible());
}

TEST(TForm, ClosingAFormThatIsNotMainHidesIt) {
    TForm form(nullptr);
    form.Show();
    int closes = 0;
    form.OnClose = TCloseEvent(nullptr, [&](TObject*, TCloseAction& action) {
        if (++closes == 1) {
            action = caNone;  // the first close is refused
        }
    });
    WidgetOf(form)->close();
    EXPECT_TRUE(form.Visible());
    WidgetOf(form)->close();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(Application->Terminated());
}

namespace {

struct Lifecycle : public TForm {
    explicit Lifecycle(TComponent* owner, std::vector<std::string>& log) : TForm(owner), log_(log) {
        OnCreate = TNotifyEvent(this, &Lifecycle::FormCreate);
        OnDestroy = TNotifyEvent(this, &Lifecycle::FormDestroy);
        label = new TLabel(this);
    }
    void FormCreate(TObject*) {
        log_.push_back("create, label " + std::to_string(label != nullptr));
    }
    // The controls still exist when the form hears of its end.
    void FormDestroy(TObject*) { log_.push_back("destroy, label " + label->Name()); }

    std::vector<std::string>& log_;
    TLabel* label = nullptr;
};

}  // namespace

TEST(TForm, CreatedThroughTheApplicationAndDestroyedByItsOwner) {
    std::vector<std::string> log;
    {
        TComponent owner(nullptr);
        auto* form = new Lifecycle(&owner, log);
        form->label->SetName("Label1");
        form->AfterConstruction();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"create, label 1", "destroy, label Label1"}));
}

TEST(TApplication, TitleIsTheMainFormsIconNameNotItsCaption) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_EQ(Application->MainForm(), form);
    form->SetCaption("Zelk HTTP Downloader");

    Application->SetTitle("45.5 % - HTTP Downloader");
    EXPECT_TRUE(DispatchUntil(
        [&] { return WidgetOf(*form)->windowIconText() == "45.5 % - HTTP Downloader"; }, 5s));
    EXPECT_EQ(WidgetOf(*form)->windowTitle(), "Zelk HTTP Downloader");

    // Closing the main form ends the message loop instead of hiding the window.
    form->Show();
    WidgetOf(*form)->close();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(form->Visible());
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(TApplication, ErrorBoxShowsTheMessageUnderTheTitle) {
    Application->SetTitle("Zelk HTTP Downloader");
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal: look at it and close it from inside its own loop.
    QTimer::singleShot(0, [&] {
        DispatchUntil([] { return QApplication::activeModalWidget() != nullptr; }, 2s);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    Application->ShowException(std::make_exception_ptr(Exception("Failed to Register Edit1")));
    EXPECT_EQ(caption, "Zelk HTTP Downloader");
    EXPECT_EQ(text, "Failed to Register Edit1.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}
