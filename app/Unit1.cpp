#include "app/Unit1.h"

#include <cstdio>

#include "app/ButtonPictures.h"
#include "httpreader/TransferFailure.h"
#include "platform/desktop/KnownFolders.h"
#include "platform/desktop/OpenFile.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TApplication.h"

using namespace vcl;

TForm1* Form1 = nullptr;

std::int64_t ElapsedSeconds = 0;
std::int64_t PrevProgress = 0;

namespace {

const TFont CaptionStyle{"Small Fonts", 9, clLime, 0, ANSI_CHARSET};
const TFont ValueStyle{"Small Fonts", 9, clAqua, fsBold, ANSI_CHARSET};
const TFont WindowFont{"MS Sans Serif", 11, clWindowText, 0, DEFAULT_CHARSET};

template <typename Control>
Control* Place(TForm1* Form, const char* Name, int Left, int Top, int Width, int Height) {
    auto* control = new Control(Form);
    control->SetName(Name);
    control->SetParent(Form);
    control->SetBounds(Left, Top, Width, Height);
    return control;
}

// Labels size themselves to their text.
TLabel* PlaceLabel(TForm1* Form, const char* Name, int Left, int Top, const char* Caption,
                   const TFont& Style) {
    TLabel* label = Place<TLabel>(Form, Name, Left, Top, 0, 0);
    label->SetFont(Style);
    label->SetCaption(Caption);
    return label;
}

TEdit* PlaceEdit(TForm1* Form, const char* Name, int Top, int TabOrder) {
    TEdit* edit = Place<TEdit>(Form, Name, 56, Top, 369, 17);
    edit->SetFont(CaptionStyle);
    edit->SetColor(clBlack);
    edit->SetBorderStyle(bsSingle);
    edit->SetTabOrder(TabOrder);
    return edit;
}

TSpeedButton* PlaceSpeedButton(TForm1* Form, const char* Name, int Left, int Width,
                               const TBitmap& Glyph, const char* Hint) {
    TSpeedButton* button = Place<TSpeedButton>(Form, Name, Left, 56, Width, 25);
    button->SetGlyph(Glyph);
    button->SetHint(Hint);
    return button;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    SetName("Form1");
    SetCaption("Zelk HTTP Downloader");
    SetBounds(191, 322, 532, 92);
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetColor(RGB(65, 55, 66));
    SetFont(WindowFont);
    OnCreate = TNotifyEvent(this, &TForm1::FormCreate);
    OnDestroy = TNotifyEvent(this, &TForm1::FormDestroy);
    // The speed buttons take no focus: from the keyboard, Escape anywhere stops.
    SetKeyPreview(true);
    OnKeyPress = TKeyPressEvent(this, &TForm1::FormKeyPress);

    Http = CreateHttp();
    Edit1 = PlaceEdit(this, "Edit1", 0, 0);
    Edit2 = PlaceEdit(this, "Edit2", 16, 1);
    Edit2->SetText(InitialTargetFolder());
    Edit2->SetEnabled(false);
    Edit1->OnKeyPress = TKeyPressEvent(this, &TForm1::Edit1KeyPress);
    Edit2->OnKeyPress = TKeyPressEvent(this, &TForm1::Edit1KeyPress);
    Label1 = PlaceLabel(this, "Label1", 8, 2, "URL:", CaptionStyle);
    Label1->SetFocusControl(Edit1);
    Label2 = PlaceLabel(this, "Label2", 8, 18, "Targetdir:", CaptionStyle);
    Label2->SetFocusControl(Edit2);

    Button1 = Place<TButton>(this, "Button1", 432, 16, 17, 17);
    Button1->SetCaption("...");
    Button1->SetHint("Browse for the target folder");
    Button1->SetTabOrder(2);
    Button1->OnClick = TNotifyEvent(this, &TForm1::Button1Click);
    BitBtn1 = Place<TBitBtn>(this, "BitBtn1", 432, 0, 17, 17);
    BitBtn1->SetGlyph(PastePicture());
    BitBtn1->SetHint("Paste the URL");
    BitBtn1->SetTabOrder(3);
    BitBtn1->OnClick = TNotifyEvent(this, &TForm1::BitBtn1Click);

    SpeedButton1 = PlaceSpeedButton(this, "SpeedButton1", 8, 369, DownloadPicture(), "Download");
    SpeedButton1->OnClick = TNotifyEvent(this, &TForm1::SpeedButton1Click);
    Label3 = PlaceLabel(this, "Label3", 136, 80, "Status:", CaptionStyle);
    Status = PlaceLabel(this, "Status", 168, 80, "Ready.", ValueStyle);

    Gauge1 = Place<TGauge>(this, "Gauge1", 8, 40, 441, 9);
    Gauge1->SetKind(gkHorizontalBar);
    Gauge1->SetBackColor(clBlack);
    Gauge1->SetForeColor(clMaroon);
    Gauge1->SetHasBorder(true);
    Gauge1->SetShowText(false);
    Gauge1->SetMinValue(0);
    Gauge1->SetMaxValue(1000);
    Gauge1->SetProgress(0);
    Gauge1->SetHint("Transfer progress");

    Label4 = PlaceLabel(this, "Label4", 8, 80, "Procent Complete:", CaptionStyle);
    percent = PlaceLabel(this, "percent", 96, 80, "0%", ValueStyle);
    Label5 = PlaceLabel(this, "Label5", 296, 80, "Copied:", CaptionStyle);
    Copy = PlaceLabel(this, "Copy", 336, 80, "0Kb", ValueStyle);
    // Clear of a ten-digit copied figure, next to its own.
    Label7 = PlaceLabel(this, "Label7", 384, 80, "Total:", CaptionStyle);
    Total = PlaceLabel(this, "Total", 408, 80, "0Kb", ValueStyle);

    DropURLTarget1 = new TDropURLTarget(this);
    DropURLTarget1->SetName("DropURLTarget1");
    DropURLTarget1->Dragtypes = dtMove | dtLink;
    DropURLTarget1->GetDataOnEnter = true;
    DropURLTarget1->ShowImage = true;
    DropURLTarget1->OnDrop = TDropTargetEvent(this, &TForm1::DropURLTarget1Drop);
    DropFileTarget1 = new TDropFileTarget(this);
    DropFileTarget1->SetName("DropFileTarget1");
    DropFileTarget1->Dragtypes = dtCopy;
    DropFileTarget1->GetDataOnEnter = false;
    DropFileTarget1->ShowImage = true;
    DropFileTarget1->OnDrop = TDropTargetEvent(this, &TForm1::DropFileTarget1Drop);

    SpeedButton2 = PlaceSpeedButton(this, "SpeedButton2", 376, 33, StopPicture(), "Stop");
    SpeedButton2->OnClick = TNotifyEvent(this, &TForm1::SpeedButton2Click);

    Label6 = PlaceLabel(this, "Label6", 464, 0, "Elapsed Time:", CaptionStyle);
    Label8 = PlaceLabel(this, "Label8", 480, 16, "00:00", ValueStyle);
    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = TNotifyEvent(this, &TForm1::Timer1Timer);
    Label9 = PlaceLabel(this, "Label9", 456, 32, "Remaining Time:", CaptionStyle);
    Label10 = PlaceLabel(this, "Label10", 480, 48, "00:00", ValueStyle);
    Label11 = PlaceLabel(this, "Label11", 472, 64, "Datarate:", CaptionStyle);
    Label12 = PlaceLabel(this, "Label12", 480, 80, "0 Kb", ValueStyle);
    // Rates run to nine digits and more. Centred under its caption the figure grows
    // both ways, clear of the total on its left and of the window's edge.
    Label12->SetAlignment(taCenter);

    // Shown by nothing and bound to nothing.
    SpeedButton3 = PlaceSpeedButton(this, "SpeedButton3", 408, 41, OpenFolderPicture(), "");
    SpeedButton3->SetNumGlyphs(2);
    SpeedButton3->SetVisible(false);

    // The transfer's progress on the program's entry in task bars and docks.
    Taskbar1 = new TTaskbar(this);
    Taskbar1->SetName("Taskbar1");
}

THttpReader* TForm1::CreateHttp() {
    auto* reader = new THttpReader(this);
    reader->SetName("Http");
    reader->OnProgress = TReadProgress(this, &TForm1::HttpProgress);
    reader->OnCopired = TReadFinish(this, &TForm1::HttpCopired);
    reader->OnError = TNotifyEvent(this, &TForm1::HttpError);
    reader->OnRetry = TReadRetry(this, &TForm1::HttpRetry);
    reader->Connections = FMaxConnections;
    return reader;
}

void TForm1::SetMaxConnections(int Value) {
    FMaxConnections = Value;
    Http->Connections = Value;
}

std::string InitialTargetFolder() {
    const std::string Desktop = desktop::DesktopFolder();
    if (DirectoryExists(Desktop)) {
        return Desktop;
    }
    const std::string Downloads = desktop::DownloadFolder();
    if (DirectoryExists(Downloads)) {
        return Downloads;
    }
    return desktop::HomeFolder();
}

std::string TimeText(std::int64_t Seconds) {
    const std::int64_t Minutes = Seconds / 60;
    const std::int64_t Rest = Seconds % 60;
    std::string Text;
    if (Minutes < 10) {
        Text += "0";
    }
    Text += IntToStr(Minutes) + ":";
    if (Rest < 10) {
        Text += "0";
    }
    return Text + IntToStr(Rest);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    DropURLTarget1->Register(Edit1);
    DropFileTarget1->Register(this);
}

void TForm1::FormDestroy(TObject* /*Sender*/) {
    DropURLTarget1->Unregister();
    DropFileTarget1->Unregister();
}

void TForm1::BitBtn1Click(TObject* /*Sender*/) {
    // Emptied first: whatever the clipboard holds, the previous URL is gone.
    Edit1->SetText("");
    Edit1->PasteFromClipboard();
}

void TForm1::Button1Click(TObject* /*Sender*/) {
    std::string Path;
    SelectDirectory("Selecteer map", "", Path);
    if (!Path.empty()) {
        Edit2->SetText(Path);
    }
}

void TForm1::DropURLTarget1Drop(TObject* /*Sender*/, TShiftState /*ShiftState*/, TPoint /*Point*/,
                                int& /*Effect*/) {
    Edit1->SetText(DropURLTarget1->LinkUrl());
}

void TForm1::DropFileTarget1Drop(TObject* /*Sender*/, TShiftState /*ShiftState*/, TPoint /*Point*/,
                                 int& /*Effect*/) {
    // The target raises the drop only once it has read a name.
    if (!DropFileTarget1->FileList.empty()) {
        Edit1->SetText(DropFileTarget1->FileList.front());
    }
}

void TForm1::SpeedButton1Click(TObject* /*Sender*/) {
    ElapsedSeconds = 0;
    PrevProgress = 0;
    // Read starts nothing while a transfer runs: what that transfer goes by, its wait
    // for another try and the reason of it included, stays as it is.
    if (!Http->ReaderThread()) {
        Http->URL = Edit1->Text();
        Http->SetLocalPath(Edit2->Text());
        // The reason of the last failure stays until now.
        Status->SetHint("");
        Reconnecting = false;
    }
    Status->SetCaption("Contacting...");
    Gauge1->SetProgress(0);
    // Returns when the transfer has ended; the window's other handlers run meanwhile.
    Http->Read();
}

void TForm1::HttpProgress(TObject* /*Sender*/, std::int64_t TotalSize, std::int64_t Readed,
                          const std::string& /*FileName*/) {
    // At a transfer's first report, before its statistics run: the rate counts only
    // what this transfer brings, so the bytes an earlier one left are no jump.
    if (!Timer1->Enabled()) {
        PrevProgress = Http->ResumedFrom();
    }
    EndReconnecting();
    try {
        const int Connections = Http->RunningConnections();
        Status->SetCaption(Connections > 1
                               ? "Copying... (" + IntToStr(Connections) + " connections)"
                               : "Copying...");
        Timer1->SetEnabled(true);
        if (TotalSize < 0) {
            ShowProgressWithoutTotal(Readed);
            return;
        }
        Gauge1->SetBusy(false);
        Gauge1->SetMaxValue(TotalSize);
        Gauge1->SetProgress(Readed);
        Copy->SetCaption(IntToStr(Readed / 1024) + "Kb");
        Total->SetCaption(IntToStr(TotalSize / 1024) + "Kb");
        percent->SetCaption(FormatFloat("#.###\" %\"", FloatDiv(Readed, TotalSize) * 100));
        Application->SetTitle(percent->Caption() + " - HTTP Downloader");
        Taskbar1->SetProgressMaxValue(TotalSize);
        Taskbar1->SetProgressValue(Readed);
        Taskbar1->SetProgressState(tbpsNormal);
    } catch (const Exception&) {
        // A report the gauge refuses, or with no total to divide by, leaves the later
        // figures as they were.
    }
}

// A body whose length the server did not announce: the window shows what it knows and
// nothing it does not. The gauge keeps the bytes for the statistics and shows only that
// the transfer goes on.
void TForm1::ShowProgressWithoutTotal(std::int64_t Readed) {
    Gauge1->SetBusy(true);
    Gauge1->SetMaxValue(Readed);
    Gauge1->SetProgress(Readed);
    Copy->SetCaption(IntToStr(Readed / 1024) + "Kb");
    Total->SetCaption("");
    percent->SetCaption("");
    Application->SetTitle(Copy->Caption() + " - HTTP Downloader");
    Taskbar1->SetProgressState(tbpsNone);
}

// The busy gauge of a transfer that ends: full when the whole body came, empty when not.
void TForm1::EndBusyGauge(bool Whole) {
    if (Gauge1->Busy()) {
        Gauge1->SetBusy(false);
        if (!Whole) {
            Gauge1->SetProgress(0);
        }
    }
}

void TForm1::HttpCopired(TObject* /*Sender*/, std::int64_t /*FileSize*/,
                         const std::string& FileName) {
    EndReconnecting();
    Status->SetCaption("Done.");
    Timer1->SetEnabled(false);
    Taskbar1->SetProgressState(tbpsNone);
    EndBusyGauge(true);
    AnnounceEnd(FileName, "");
}

void TForm1::HttpError(TObject* /*Sender*/) {
    Reconnecting = false;
    Status->SetCaption("Error!  Stopped.  Ready.");
    // Why, for whoever hovers over the status or reads it with a screen reader, and on
    // standard error for whoever started the program from a terminal.
    const std::string& Reason = Http->ErrorReason();
    Status->SetHint(Reason);
    if (!Reason.empty()) {
        std::fprintf(stderr, "zelk-downloader: %s: %s\n",
                     WithoutCredentials(Http->TransferURL()).c_str(), Reason.c_str());
    }
    AnnounceEnd("", Reason);
    // A failure can follow progress, so the statistics stop here too.
    Timer1->SetEnabled(false);
    Taskbar1->SetProgressState(tbpsNone);
    EndBusyGauge(false);
}

// A download that ends while the user looks elsewhere is announced by the desktop, with
// a way to the file when it came.
void TForm1::AnnounceEnd(const std::string& FileName, const std::string& Reason) {
    if (Active()) {
        return;
    }
    if (FileName.empty()) {
        desktop::Notification Failed("Download failed", Reason);
        Failed.MarkFailure();
        Notifier1.Show(Failed);
        return;
    }
    const std::string Name = FileName.substr(FileName.rfind(PathDelim) + 1);
    desktop::Notification Finished("Download finished", Name);
    Finished.AddAction("open", "Open");
    Finished.AddAction("show", "Show in folder");
    Finished.OnAction = [FileName](const std::string& Key) {
        if (Key == "open") {
            desktop::OpenWithDefaultApplication(FileName);
        } else {
            desktop::ShowInFolder(FileName);
        }
    };
    Notifier1.Show(std::move(Finished));
}

// A try that goes on again: the wait and its reason are over.
void TForm1::EndReconnecting() {
    if (Reconnecting) {
        Reconnecting = false;
        Status->SetHint("");
    }
}

void TForm1::HttpRetry(TObject* /*Sender*/, int Try, int Tries, const std::string& Reason,
                       std::int64_t WaitSeconds) {
    Reconnecting = true;
    RetryReason = Reason;
    Status->SetCaption("Reconnecting...");
    Status->SetHint("Try " + IntToStr(Try) + " of " + IntToStr(Tries) + " in " +
                    IntToStr(WaitSeconds) + " s: " + Reason);
    // The figures keep their values while nothing arrives; the next try's first report
    // starts the statistics again, counting only the bytes it brings.
    Timer1->SetEnabled(false);
}

void TForm1::SpeedButton2Click(TObject* /*Sender*/) {
    // A stop between two tries ends a transfer that has failed.
    if (Reconnecting) {
        Reconnecting = false;
        Status->SetCaption("Error!  Stopped.  Ready.");
        Status->SetHint(RetryReason);
    }
    // Destroying the reader abandons its transfer: nothing it reports reaches the
    // window any more, and the Read that the start button waits in returns.
    delete Http;
    Http = CreateHttp();
    Timer1->SetEnabled(false);
    Taskbar1->SetProgressState(tbpsNone);
    EndBusyGauge(false);
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
    try {
        Label12->SetCaption(IntToStr(Gauge1->Progress() - PrevProgress) + " bytes");
        ++ElapsedSeconds;
        Label8->SetCaption(TimeText(ElapsedSeconds));
        // Ticks still needed at the last tick's rate; no rate, no estimate, and no
        // total, none either.
        if (Gauge1->Busy()) {
            Label10->SetCaption("");
        } else {
            Label10->SetCaption(TimeText(
                Div(Gauge1->MaxValue() - Gauge1->Progress(), Gauge1->Progress() - PrevProgress)));
        }
    } catch (const Exception&) {
        // A tick with no bytes since the last has no rate to divide by: the remaining
        // time stays as it was.
    }
    PrevProgress = Gauge1->Progress();
}

void TForm1::FormKeyPress(TObject* Sender, char& Key) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        SpeedButton2Click(Sender);
    }
}

void TForm1::Edit1KeyPress(TObject* Sender, char& Key) {
    if (Key == VK_RETURN) {
        Key = 0;
        // Returns when the transfer has ended, as the click does.
        SpeedButton1Click(Sender);
    }
}
