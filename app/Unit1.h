#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "droptargets/DropTarget.h"
#include "droptargets/DropURLTarget.h"
#include "httpreader/THttpReader.h"
#include "platform/desktop/Notifier.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Taskbar.h"

// The main window: the URL and target-folder fields, the download and stop buttons,
// the progress gauge, the status and the statistics.
class TForm1 : public vcl::TForm {
public:
    explicit TForm1(vcl::TComponent* AOwner);

    THttpReader* Http;
    vcl::TEdit* Edit1;
    vcl::TEdit* Edit2;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TButton* Button1;
    vcl::TBitBtn* BitBtn1;
    vcl::TSpeedButton* SpeedButton1;
    vcl::TLabel* Label3;
    vcl::TLabel* Status;
    vcl::TGauge* Gauge1;
    vcl::TLabel* Label4;
    vcl::TLabel* percent;
    vcl::TLabel* Label5;
    vcl::TLabel* Copy;
    vcl::TLabel* Label7;
    vcl::TLabel* Total;
    TDropURLTarget* DropURLTarget1;
    TDropFileTarget* DropFileTarget1;
    vcl::TSpeedButton* SpeedButton2;
    vcl::TLabel* Label6;
    vcl::TLabel* Label8;
    vcl::TTimer* Timer1;
    vcl::TLabel* Label9;
    vcl::TLabel* Label10;
    vcl::TLabel* Label11;
    vcl::TLabel* Label12;
    vcl::TSpeedButton* SpeedButton3;
    vcl::TTaskbar* Taskbar1;
    // Tells of a download's end when the window is not the one in front.
    desktop::Notifier Notifier1;

    void Button1Click(vcl::TObject* Sender);
    void HttpProgress(vcl::TObject* Sender, std::int64_t TotalSize, std::int64_t Readed,
                      const std::string& FileName);
    void BitBtn1Click(vcl::TObject* Sender);
    void SpeedButton1Click(vcl::TObject* Sender);
    void HttpError(vcl::TObject* Sender);
    void HttpCopired(vcl::TObject* Sender, std::int64_t FileSize, const std::string& FileName);
    void DropURLTarget1Drop(vcl::TObject* Sender, vcl::TShiftState ShiftState, vcl::TPoint Point,
                            int& Effect);
    void FormCreate(vcl::TObject* Sender);
    void FormDestroy(vcl::TObject* Sender);
    void DropFileTarget1Drop(vcl::TObject* Sender, vcl::TShiftState ShiftState, vcl::TPoint Point,
                             int& Effect);
    void SpeedButton2Click(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    void FormKeyPress(vcl::TObject* Sender, char& Key);
    void HttpRetry(vcl::TObject* Sender, int Try, int Tries, const std::string& Reason,
                   std::int64_t WaitSeconds);
    void Edit1KeyPress(vcl::TObject* Sender, char& Key);

    // At most this many connections fetch one file, now and in every later transfer.
    int MaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(int Value);

private:
    // Every stop makes a new reader, which takes the window's settings.
    THttpReader* CreateHttp();
    int FMaxConnections = THttpReader::DefaultConnections;
    // Between two tries of a transfer, and why the last one failed.
    bool Reconnecting = false;
    std::string RetryReason;
    void ShowProgressWithoutTotal(std::int64_t Readed);
    void AnnounceEnd(const std::string& FileName, const std::string& Reason);
    void EndReconnecting();
    void EndBusyGauge(bool Whole);
};

extern TForm1* Form1;

// The statistics' state: ticks since the transfer started, and the gauge's progress
// at the end of the previous tick. Each start sets both to 0; a transfer that goes on
// from an earlier one's bytes counts from there.
extern std::int64_t ElapsedSeconds;
extern std::int64_t PrevProgress;

// The folder the target field starts with: the desktop folder when it exists, else
// the download folder (XDG_DOWNLOAD_DIR, by default ~/Downloads) when it exists, else
// the home folder.
std::string InitialTargetFolder();

// "mm:ss" for a count of seconds; minutes take as many digits as they need.
std::string TimeText(std::int64_t Seconds);
