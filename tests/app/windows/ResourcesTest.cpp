// The program's resources, compiled into this test as into the program, read back
// through the calls that Explorer, Task Manager and the loader use.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <shlwapi.h>
#include <winver.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/win32/ProgramIcon.h"

namespace {

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path;
}

std::vector<BYTE> VersionBlock() {
    const std::wstring path = ModulePath();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        block.clear();
    }
    return block;
}

TEST(Resources, VersionSaysWhatTheProgramIs) {
    std::vector<BYTE> block = VersionBlock();
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    const DWORD version[] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                             HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    EXPECT_EQ(std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                  std::to_string(version[2]) + "." + std::to_string(version[3]),
              ZELK_TEST_VERSION_QUAD);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

    // The strings are read in the language and code page the block names.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    EXPECT_EQ(translation->language, 0x409);
    EXPECT_EQ(translation->codePage, 1200);
    wchar_t prefix[64];
    swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
             translation->codePage);

    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"ProductName", L"Zelk HTTP Downloader"},
        {L"FileDescription", L"Zelk HTTP Downloader"},
        {L"OriginalFilename", L"zelk-downloader.exe"},
        {L"FileVersion", L"" ZELK_TEST_VERSION},
        {L"ProductVersion", L"" ZELK_TEST_VERSION},
    };
    for (const auto& [name, value] : strings) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        wchar_t* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), (prefix + std::wstring(name)).c_str(),
                                   reinterpret_cast<void**>(&text), &length));
        EXPECT_EQ(std::wstring(text), value);
    }
    // No company is named until the project has one.
    wchar_t* company = nullptr;
    EXPECT_FALSE(VerQueryValueW(block.data(), (prefix + std::wstring(L"CompanyName")).c_str(),
                                reinterpret_cast<void**>(&company), &length));
}

// Each size of app/icons is an image of its own in the icon, so the shell picks it as it
// is rather than scaling another; PNG images, as the icon file holds them.
TEST(Resources, IconHoldsEverySizeAsItsOwnImage) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(IDI_APPICON), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
    ASSERT_NE(directory, nullptr);

    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        const HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(image, nullptr);
        const auto* bytes =
            static_cast<const unsigned char*>(LockResource(LoadResource(module, image)));
        ASSERT_GE(SizeofResource(module, image), 24u);
        ASSERT_EQ(std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0);
        // The width in the PNG's header, big-endian.
        const unsigned width = bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19];
        EXPECT_EQ(width, static_cast<unsigned>(size));
    }
}

// What a window class, the notification area and Explorer load: the small and the large.
TEST(Resources, IconLoadsAtSmallAndLargeSizes) {
    for (const int size : {16, 256}) {
        SCOPED_TRACE(size);
        const auto icon = static_cast<HICON>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APPICON), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor) {
            DeleteObject(info.hbmColor);
        }
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

std::string Manifest() {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (!resource) {
        return {};
    }
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    return std::string(text, SizeofResource(module, resource));
}

// The loader takes the manifest: an activation context made from it.
TEST(Resources, ManifestIsOneTheLoaderTakes) {
    const std::string manifest = Manifest();
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("version=\"" ZELK_TEST_VERSION_QUAD "\""), std::string::npos);

    const std::wstring path = ModulePath();
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    const HANDLE activation = CreateActCtxW(&context);
    ASSERT_NE(activation, INVALID_HANDLE_VALUE) << GetLastError();
    ReleaseActCtx(activation);
}

// Wine answers some of what the manifest asks for as Windows does, some otherwise.
bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Version 6 of the common controls, the one that draws themed controls, from the
// side-by-side store. Wine's version 6 calls itself 5.81 in DllGetVersion, so there the
// test reads where the loader took it from.
TEST(Resources, ManifestBringsCommonControls6) {
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(controls, path, MAX_PATH), 0u);
    std::wstring loaded(path);
    CharLowerW(loaded.data());
    EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << testing::PrintToString(loaded);
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << testing::PrintToString(loaded);

    const auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(controls, "DllGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO version{};
    version.cbSize = sizeof version;
    ASSERT_HRESULT_SUCCEEDED(getVersion(&version));
    EXPECT_EQ(version.dwMajorVersion, UnderWine() ? 5u : 6u);
    FreeLibrary(controls);
}

// The A calls and the C library take UTF-8. Wine (8.0) honours activeCodePage too: a
// program of its without the manifest has 1252 there.
TEST(Resources, ManifestMakesUtf8TheCodePage) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    EXPECT_EQ(GetOEMCP(), static_cast<UINT>(CP_UTF8));
}

// Per-monitor awareness, version 2 on Windows. Wine (8.0) takes every program for
// per-monitor aware (version 1), manifest or not, so there only that is checked.
TEST(Resources, ManifestMakesTheProgramPerMonitorAware) {
    const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
    if (!UnderWine()) {
        EXPECT_TRUE(
            AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    }
}

}  // namespace
