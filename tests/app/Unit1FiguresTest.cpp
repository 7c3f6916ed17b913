// The statistics as laid out on screen: with the longest figures a transfer shows
// today, every text is whole inside the window and clear of every other control.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "platform/vcl/DeferredDisplay.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"

using namespace vcl;

namespace {

using FiguresTest = MainWindowTest;

std::string Text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The pixels the label's glyphs cover, in the window's coordinates: its text drawn
// alone, without any background.
QRect InkRect(QLabel* label) {
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink.translated(label->pos());
}

}  // namespace

TEST_F(FiguresTest, LongestFiguresStayWholeAndApart) {
    // The longest figures of a 10 GiB transfer at 120 MiB a second, beside each status.
    const std::vector<std::pair<TLabel*, const char*>> longest = {
        {form->percent, "99.999 %"}, {form->Copy, "10485760Kb"}, {form->Total, "10485760Kb"},
        {form->Label8, "100:00"},    {form->Label10, "100:00"},  {form->Label12, "125829120 bytes"},
    };
    const struct {
        const char* name;
        const char* status;  // null: the window as it opens
    } cases[] = {
        {"as it opens", nullptr},
        {"a 10 GiB transfer stopped by an error", "Error!  Stopped.  Ready."},
        {"a 10 GiB transfer at 120 MiB a second", "Copying..."},
    };
    form->Show();
    QWidget* window = WidgetOf(*form);
    ASSERT_EQ(window->rect(), QRect(0, 0, 532, 92));
    const char* picture = std::getenv("ZELK_FIGURES_PICTURE");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status) {
            form->Status->SetCaption(c.status);
            for (const auto& [label, caption] : longest) {
                label->SetCaption(caption);
            }
        }
        UpdateDisplaysNow();

        std::vector<std::pair<TLabel*, QRect>> texts;
        std::vector<TControl*> others;
        for (TControl* control : form->Controls()) {
            if (auto* label = dynamic_cast<TLabel*>(control)) {
                auto* widget = WidgetOf<QLabel>(*label);
                // What assistive technology reads is the text shown.
                EXPECT_EQ(widget->text().toStdString(), label->Caption());
                EXPECT_GE(widget->width(),
                          QFontMetrics(widget->font()).horizontalAdvance(widget->text()))
                    << label->Name() << " cuts its own text";
                texts.emplace_back(label, widget->geometry());
            } else if (control->Visible()) {
                others.push_back(control);
            }
        }
        ASSERT_EQ(texts.size(), 16u);

        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto& [label, rect] = texts[i];
            SCOPED_TRACE(label->Name() + " \"" + label->Caption() + "\" at " + Text(rect));
            EXPECT_TRUE(window->rect().contains(rect)) << "runs out of the window";
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                EXPECT_FALSE(rect.intersects(texts[j].second))
                    << "runs into " << texts[j].first->Name() << " at " << Text(texts[j].second);
            }
            // The labels of the bottom row touch the buttons above them by a pixel row
            // of empty line height, as the window was laid out; what counts is where
            // the glyphs fall.
            const QRect ink = InkRect(WidgetOf<QLabel>(*label));
            EXPECT_FALSE(ink.isEmpty()) << "shows nothing";
            for (TControl* other : others) {
                EXPECT_FALSE(ink.intersects(WidgetOf(*other)->geometry()))
                    << "draws over " << other->Name();
            }
            if (picture) {
                std::printf("%-8s %-26s %s\n", label->Name().c_str(),
                            ("\"" + label->Caption() + "\"").c_str(), Text(rect).c_str());
            }
        }
    }
    // The documentation's picture of the last case, mid-transfer: ZELK_FIGURES_PICTURE=out.png.
    if (picture) {
        form->Edit1->SetText("http://127.0.0.1:8000/files/disk-10GiB.img");
        form->Edit2->SetText("/home/user/Downloads");
        form->Gauge1->SetProgress(form->Gauge1->MaxValue() - 1);
        UpdateDisplaysNow();
        EXPECT_TRUE(window->grab().save(picture));
    }
}
