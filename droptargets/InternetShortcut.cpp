#include "droptargets/InternetShortcut.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view ShortcutHeader = "[InternetShortcut]";
constexpr char LF = 10;
constexpr char EndOfText = 26;
constexpr std::string_view LineStops = "\r\x1a";  // CR, and the end-of-text code

// Gives the text a piece at a time, an empty piece at its end; false on a read error.
using TNextPiece = std::function<bool(std::string_view& Piece)>;

// Splits a text into lines by the shortcut's rule, pulling only the pieces it needs.
class TShortcutLines {
public:
    explicit TShortcutLines(TNextPiece NextPiece) : FNextPiece(std::move(NextPiece)) {}

    // False on a read error or a line longer than MaxShortcutLine.
    bool ReadLine(std::string& Line) {
        Line.clear();
        for (;;) {
            if (!Fill()) {
                return false;
            }
            if (FAtEnd) {
                return true;
            }
            const std::string_view Rest = FPiece.substr(FPos);
            const std::size_t Stop = Rest.find_first_of(LineStops);
            const std::string_view Run = Rest.substr(0, Stop);
            if (Run.size() > MaxShortcutLine - Line.size()) {
                return false;
            }
            Line.append(Run);
            FPos += Run.size();
            if (Stop == std::string_view::npos) {
                continue;
            }
            if (Rest[Stop] == EndOfText) {
                FAtEnd = true;
                return true;
            }
            ++FPos;  // the CR
            if (!Fill()) {
                return false;
            }
            if (!FAtEnd && FPiece[FPos] == LF) {
                ++FPos;
            }
            return true;
        }
    }

private:
    // Leaves FPos on an unread byte, or sets FAtEnd. False on a read error.
    bool Fill() {
        while (!FAtEnd && FPos == FPiece.size()) {
            if (!FNextPiece(FPiece)) {
                return false;
            }
            FPos = 0;
            FAtEnd = FPiece.empty();
        }
        return true;
    }

    TNextPiece FNextPiece;
    std::string_view FPiece;
    std::size_t FPos = 0;
    bool FAtEnd = false;
};

// The header line, then the value behind the first "=" of the line that holds it: the
// header line itself when something follows the header on it, else the next line.
bool ReadShortcutLines(TShortcutLines& Lines, std::string& Url) {
    std::string S;
    if (!Lines.ReadLine(S) || !S.starts_with(ShortcutHeader)) {
        return false;
    }
    if (S.size() == ShortcutHeader.size() && !Lines.ReadLine(S)) {
        return false;
    }
    const std::size_t Equals = S.find('=');
    if (Equals == std::string::npos) {
        return false;
    }
    S.erase(0, Equals + 1);
    Url = std::move(S);
    return true;
}

struct TFileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};

}  // namespace

bool ReadInternetShortcut(const std::string& FileName, std::string& Url) {
    try {
        // Only a regular file: opening a named pipe waits for a writer, and a device
        // may never end.
        std::error_code Error;
        if (!std::filesystem::is_regular_file(FileName, Error)) {
            return false;
        }
        // Binary: the line rule sees every CR itself.
        const std::unique_ptr<std::FILE, TFileCloser> File(std::fopen(FileName.c_str(), "rb"));
        if (!File) {
            return false;
        }
        std::array<char, 4096> Buffer;
        TShortcutLines Lines([&](std::string_view& Piece) {
            const std::size_t Count = std::fread(Buffer.data(), 1, Buffer.size(), File.get());
            Piece = std::string_view(Buffer.data(), Count);
            return Count > 0 || !std::ferror(File.get());
        });
        return ReadShortcutLines(Lines, Url);
    } catch (...) {
        return false;
    }
}

bool ReadInternetShortcutText(std::string_view Text, std::string& Url) {
    try {
        bool Given = false;
        TShortcutLines Lines([&](std::string_view& Piece) {
            Piece = Given ? std::string_view() : Text;
            Given = true;
            return true;
        });
        return ReadShortcutLines(Lines, Url);
    } catch (...) {
        return false;
    }
}
