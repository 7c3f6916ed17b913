// The main window as it opens, its starting folder, and the once-a-second statistics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/vcl/TApplication.h"
#include "platform/vcl/qt/TWidget.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace vcl;

namespace {

using FormTest = MainWindowTest;

}  // namespace

// Lets any work queued while the fixture created the form run before the texts and states are
// read.
TEST_F(FormTest, OpensWithTheDesignTextsAndStates) {
    Application->ProcessMessages();
    EXPECT_EQ(form->Caption(), "Zelk HTTP Downloader");
    EXPECT_EQ(form->Edit1->Text(), "");
    // The target folder is whatever InitialTargetFolder gives under the test's own environment, so
    // this holds on any host; the InitialTargetFolder tests below check which folder that is.
    EXPECT_EQ(form->Edit2->Text(), InitialTargetFolder());
    EXPECT_TRUE(form->Edit1->Enabled());
    // Edit2 starts disabled, which also keeps it out of the Tab order checked below.
    EXPECT_FALSE(form->Edit2->Enabled());
    EXPECT_EQ(form->Button1->Caption(), "...");
    EXPECT_FALSE(form->SpeedButton3->Visible());
    EXPECT_EQ(form->SpeedButton3->NumGlyphs(), 2);
    // The statistics timer stays off until a transfer reports progress. Its 1000 ms interval is
    // why each tick counts as one second in Timer1Timer's figures.
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1000);
    EXPECT_EQ(form->Gauge1->MinValue(), 0);
    EXPECT_EQ(form->Gauge1->MaxValue(), 1000);
    EXPECT_EQ(form->Gauge1->Progress(), 0);
    // A fresh reader has no URL or local path. The stop test uses these empty values to tell a
    // replaced reader from the one that ran.
    EXPECT_EQ(form->Http->URL, "");
    EXPECT_EQ(form->Http->LocalPath(), "");
    // URLs dropped on the window are accepted as move or link, and files only as copy. Only the
    // URL target fetches its data as soon as the drag enters.
    EXPECT_EQ(form->DropURLTarget1->Dragtypes, TDragTypes(dtMove | dtLink));
    EXPECT_TRUE(form->DropURLTarget1->GetDataOnEnter);
    EXPECT_EQ(form->DropFileTarget1->Dragtypes, TDragTypes(dtCopy));
    EXPECT_FALSE(form->DropFileTarget1->GetDataOnEnter);
    EXPECT_TRUE(form->DropURLTarget1->ShowImage && form->DropFileTarget1->ShowImage);

    // One row per label: its design caption, its position, and whether it shows a value, which
    // decides both its colour and its weight.
    const struct {
        TLabel* label;
        const char* text;
        int left;
        int top;
        bool value;  // aqua bold, else lime
    } labels[] = {
        {form->Label1, "URL:", 8, 2, false},
        {form->Label2, "Targetdir:", 8, 18, false},
        {form->Label3, "Status:", 136, 80, false},
        {form->Status, "Ready.", 168, 80, true},
        {form->Label4, "Procent Complete:", 8, 80, false},
        {form->percent, "0%", 96, 80, true},
        {form->Label5, "Copied:", 296, 80, false},
        {form->Copy, "0Kb", 336, 80, true},
        {form->Label7, "Total:", 384, 80, false},
        {form->Total, "0Kb", 408, 80, true},
        {form->Label6, "Elapsed Time:", 464, 0, false},
        {form->Label8, "00:00", 480, 16, true},
        {form->Label9, "Remaining Time:", 456, 32, false},
        {form->Label10, "00:00", 480, 48, true},
        {form->Label11, "Datarate:", 472, 64, false},
        {form->Label12, "0 Kb", 480, 80, true},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.text);
        EXPECT_EQ(l.label->Caption(), l.text);
        // Screen readers read the widget, so it carries the same text.
        EXPECT_EQ(WidgetOf<QLabel>(*l.label)->text().toStdString(), l.text);
        EXPECT_EQ(l.label->Left(), l.left);
        EXPECT_EQ(l.label->Top(), l.top);
        // Width isn't pinned to a design value, only checked to be non-zero, so a label that
        // collapsed to nothing would still be caught.
        EXPECT_GT(l.label->Width(), 0);
        EXPECT_EQ(l.label->Font().Name, "Small Fonts");
        EXPECT_EQ(l.label->Font().Height, 9);
        EXPECT_EQ(l.label->Font().Color, l.value ? clAqua : clLime);
        // Value labels are bold aqua and captions plain lime; 0 is the empty style set.
        EXPECT_EQ(l.label->Font().Style, l.value ? TFontStyles(fsBold) : 0);
    }
}

TEST_F(FormTest, ControlsSitWhereTheDesignPutsThem) {
    const struct {
        TControl* control;
        int left, top, width, height;
    } placed[] = {
        {form->SpeedButton1, 8, 56, 369, 25},  {form->Gauge1, 8, 40, 441, 9},
        {form->SpeedButton2, 376, 56, 33, 25}, {form->SpeedButton3, 408, 56, 41, 25},
        {form->Edit1, 56, 0, 369, 17},         {form->Edit2, 56, 16, 369, 17},
        {form->Button1, 432, 16, 17, 17},      {form->BitBtn1, 432, 0, 17, 17},
    };
    for (const auto& p : placed) {
        SCOPED_TRACE(p.control->Name());
        // Positions are read from the underlying Qt widget's geometry, so they check what is
        // actually laid out rather than the wrapper's stored values.
        EXPECT_EQ(WidgetOf(*p.control)->geometry(), QRect(p.left, p.top, p.width, p.height));
    }
    EXPECT_EQ(form->Left(), 191);
    EXPECT_EQ(form->Top(), 322);
    QWidget* window = WidgetOf(*form);
    // Equal minimum and maximum sizes fix the window at 532 by 92 so it can't be resized. With no
    // maximize hint it can only be minimized.
    EXPECT_EQ(window->minimumSize(), QSize(532, 92));
    EXPECT_EQ(window->maximumSize(), QSize(532, 92));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The form's background colour reaches Qt through the palette's Window role.
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(65, 55, 66));
    EXPECT_EQ(form->Gauge1->BackColor(), clBlack);
    EXPECT_EQ(form->Gauge1->ForeColor(), clMaroon);
    EXPECT_FALSE(form->Gauge1->ShowText());
    EXPECT_EQ(form->Edit1->Color(), clBlack);
    EXPECT_EQ(form->Edit1->Font().Color, clLime);
}

TEST_F(FormTest, TabMovesThroughUrlBrowseAndPasteOnly) {
    QWidget* window = WidgetOf(*form);
    // The window has to be shown and active for Qt to move focus on Tab.
    form->Show();
    QApplication::setActiveWindow(window);
    form->Edit1->SetFocus();
    ASSERT_EQ(QApplication::focusWidget(), WidgetOf(*form->Edit1));

    std::vector<QWidget*> visited;
    // Three Tabs from the URL field. Each sends a key press to whatever holds focus and records
    // where focus lands, so the third must wrap back to Edit1.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        visited.push_back(QApplication::focusWidget());
    }
    // Edit2 is disabled and the speed buttons take no focus, so the cycle holds only the URL field
    // and the two small buttons beside the edits.
    EXPECT_EQ(visited, (std::vector<QWidget*>{WidgetOf(*form->Button1), WidgetOf(*form->BitBtn1),
                                              WidgetOf(*form->Edit1)}));
    // The speed buttons and the status label stay out of the chain by having no focus policy at
    // all.
    for (TControl* control :
         {static_cast<TControl*>(form->SpeedButton1), static_cast<TControl*>(form->SpeedButton2),
          static_cast<TControl*>(form->Status)}) {
        EXPECT_EQ(WidgetOf(*control)->focusPolicy(), Qt::NoFocus) << control->Name();
    }
}

// A stop replaces the reader; the next one fetches over as many connections.
TEST_F(FormTest, TheMostConnectionsHoldForEveryReaderAfterAStop) {
    // A new window starts at the reader's default number of connections.
    EXPECT_EQ(form->MaxConnections(), THttpReader::DefaultConnections);
    EXPECT_EQ(form->Http->Connections, THttpReader::DefaultConnections);

    // Setting the maximum applies to the current reader straight away.
    form->SetMaxConnections(3);
    EXPECT_EQ(form->Http->Connections, 3);
    // SpeedButton2 stops the transfer and puts a new reader in place. That reader must get the
    // same maximum, not the default.
    form->SpeedButton2->Click();
    EXPECT_EQ(form->Http->Connections, 3);
    EXPECT_EQ(form->MaxConnections(), 3);
}

// Each case builds a fresh home with the listed folders and, optionally, a user-dirs.dirs file,
// then checks which folder is picked: an existing desktop first, then an existing download folder,
// then home.
TEST(InitialTargetFolder, DesktopThenDownloadFolderThenHome) {
    // Lines of user-dirs.dirs as xdg-user-dirs-update writes them; the desktop names
    // its folders in the user's language.
    const std::string bureau = "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    const std::string fetched = "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n";
    const std::string absolute = "XDG_DOWNLOAD_DIR=\"{home}/Téléchargements\"\n";
    const char* const named = "Téléchargements";
    const struct {
        const char* name;
        std::optional<std::string> userDirs;  // "{home}" stands for home's absolute path
        // Where that file is: $XDG_CONFIG_HOME, or ~/.config with the variable unset.
        bool inConfigHome;
        std::vector<const char*> folders;  // made under home
        const char* expected;              // under home; "" is home itself
    } cases[] = {
        {"nothing", std::nullopt, false, {}, ""},
        {"Downloads, nothing configured", std::nullopt, false, {"Downloads"}, "Downloads"},
        {"Desktop before Downloads", std::nullopt, false, {"Desktop", "Downloads"}, "Desktop"},
        {"desktop configured", "# comment\n" + bureau, false, {"Bureau", "Desktop"}, "Bureau"},
        {"configured desktop missing", bureau, false, {"Desktop", "Downloads"}, "Downloads"},
        {"download folder configured", bureau + fetched, false, {named, "Downloads"}, named},
        {"configured as an absolute path", absolute, false, {named}, named},
        {"configured in XDG_CONFIG_HOME", fetched, true, {named}, named},
        // The configured folder is the download folder: ~/Downloads is no stand-in.
        {"configured download folder missing", fetched, false, {"Downloads"}, ""},
        {"desktop before the download folder", fetched, false, {"Desktop", named}, "Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home and config directory per case, so folders made by one case can't satisfy
        // another.
        TempDir home;
        TempDir configHome;
        const std::string h = home.Path().string();
        ScopedEnvironment environment;
        environment.Set("HOME", h);
        // XDG_CONFIG_HOME points at the second temporary directory only in the cases that put the
        // file there. Otherwise it is unset, so ~/.config is where the file is looked for.
        environment.SetOrUnset("XDG_CONFIG_HOME", c.inConfigHome
                                                      ? std::optional(configHome.Path().string())
                                                      : std::nullopt);
        // The host's own folder variables are cleared so that only the file and the folders made
        // here decide the result.
        environment.Unset("XDG_DESKTOP_DIR");
        environment.Unset("XDG_DOWNLOAD_DIR");
        // ~/.config always exists, so the cases without a file test an empty config directory
        // rather than a missing one.
        std::filesystem::create_directories(home / ".config");
        if (c.inConfigHome) {
            // A file in ~/.config that XDG_CONFIG_HOME moves aside.
            std::filesystem::create_directory(home / "Elsewhere");
            // If XDG_CONFIG_HOME were ignored, this file would point both folders at Elsewhere,
            // which exists. Expecting the configured folder instead proves that the variable's
            // directory is the one read.
            WriteWholeFile(home / ".config/user-dirs.dirs",
                           "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n"
                           "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere\"\n");
        }
        if (c.userDirs) {
            std::string text = *c.userDirs;
            // Replaces the first {home}, 6 characters long, with the real path;
            // "{home}/Téléchargements" becomes an absolute path under this case's home.
            if (const std::size_t at = text.find("{home}"); at != std::string::npos) {
                text.replace(at, 6, h);
            }
            WriteWholeFile(
                (c.inConfigHome ? configHome.Path() : home / ".config") / "user-dirs.dirs", text);
        }
        for (const char* folder : c.folders) {
            std::filesystem::create_directory(home / folder);
        }
        EXPECT_EQ(InitialTargetFolder(), *c.expected ? h + "/" + c.expected : h);
    }
}

// With no user-dirs.dirs anywhere, XDG_DESKTOP_DIR or XDG_DOWNLOAD_DIR alone is followed, even
// though ~/Downloads exists and would otherwise win. Each variable is tested with the other unset.
TEST(InitialTargetFolder, EnvironmentNamesTheFoldersWhenNoFileDoes) {
    const struct {
        const char* variable;
        const char* other;
    } cases[] = {{"XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR"}, {"XDG_DOWNLOAD_DIR", "XDG_DESKTOP_DIR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        TempDir home;
        TempDir elsewhere;
        std::filesystem::create_directory(home / "Downloads");
        ScopedEnvironment environment;
        environment.Set("HOME", home.Path().string());
        environment.Unset("XDG_CONFIG_HOME");
        environment.Set(c.variable, elsewhere.Path().string());
        environment.Unset(c.other);
        EXPECT_EQ(InitialTargetFolder(), elsewhere.Path().string());
    }
}

// Minutes are not capped at two digits: 1000 s is 16 minutes 40 seconds, giving 16:40, and 6000 s
// is 100 minutes, giving 100:00.
TEST(TimeText, MinutesAndSecondsWithTwoDigitsAtLeast) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00"},   {5, "00:05"},   {59, "00:59"},   {60, "01:00"},   {65, "01:05"},
                 {599, "09:59"}, {600, "10:00"}, {1000, "16:40"}, {6000, "100:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText(c.seconds), c.text) << c.seconds;
    }
}

// Rate is progress minus PrevProgress (20000 − 0 = 20000 on the first tick). Elapsed is the
// incremented second count. Remaining is (max − progress) / rate, so 1000000 bytes left at 1000
// per tick gives 1000 s, shown as 16:40.
TEST_F(FormTest, TickDerivesRateElapsedAndRemainingFromTheGauge) {
    const struct {
        const char* name;
        std::int64_t max, progress, prevProgress, elapsedBefore;
        const char* rate;
        const char* elapsed;
        const char* remaining;  // null: keeps its previous text
    } cases[] = {
        {"first tick", 100000, 20000, 0, 0, "20000 bytes", "00:01", "00:04"},
        {"no data", 100000, 20000, 20000, 1, "0 bytes", "00:02", nullptr},
        {"16:40 left", 2000000, 1000000, 999000, 3, "1000 bytes", "00:04", "16:40"},
        {"59 ticks", 100000, 20000, 10000, 58, "10000 bytes", "00:59", "00:08"},
        {"60 ticks", 100000, 20000, 10000, 59, "10000 bytes", "01:00", "00:08"},
        {"599 ticks", 100000, 20000, 10000, 598, "10000 bytes", "09:59", "00:08"},
        {"600 ticks", 100000, 20000, 10000, 599, "10000 bytes", "10:00", "00:08"},
        {"last bytes", 100000, 100000, 90000, 9, "10000 bytes", "00:10", "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Gauge1->SetMaxValue(c.max);
        form->Gauge1->SetProgress(c.progress);
        PrevProgress = c.prevProgress;
        ElapsedSeconds = c.elapsedBefore;
        // A marker in the remaining-time label shows when a tick leaves it alone. With a rate of
        // 0, as in the no data case, there is nothing to divide by, so the old text stays.
        form->Label10->SetCaption("previous");

        // The handler is called directly rather than through the timer, so each case is exactly
        // one tick.
        form->Timer1Timer(form->Timer1);

        EXPECT_EQ(form->Label12->Caption(), c.rate);
        EXPECT_EQ(form->Label8->Caption(), c.elapsed);
        EXPECT_EQ(form->Label10->Caption(), c.remaining ? c.remaining : "previous");
        // Each tick adds one second and stores the current progress as the base for the next
        // tick's rate.
        EXPECT_EQ(ElapsedSeconds, c.elapsedBefore + 1);
        EXPECT_EQ(PrevProgress, c.progress);
    }
}
