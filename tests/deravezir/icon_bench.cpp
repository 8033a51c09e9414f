// Benchmark of the icon handler (not a test). For every APK named on the
// command line it first writes a GPK of the same game beside it; then, in
// this one process and per file, it times the package parse alone
// (ParseApkInfo or ParseGpkInfo), the handler's first request on an empty
// cache (parse, stored row, icons) and its second request (cache hit), each
// the way the shell asks: new object, Load, GetIconLocation, Extract; and,
// for scale, what making and destroying two icons costs by itself.
// tools/bench-icon-handler.sh runs it.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DeraVezir.h"
#include "QelGpk.h"
#include "QelUtils.h"
#include "package_fixtures.h"
#include "support/test_process.h"
#include "support/test_files.h"

namespace {

std::string Gbk(const wchar_t* text) {
    char out[512] = {};
    WideCharToMultiByte(936, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

// A GPK with the APK's icon, its facts in the manifest and the APK inside.
bool WriteGpkOf(const std::wstring& apk, const std::wstring& gpk) {
    QelGpkSpace::QelGpkInfoElement info = {};
    if (!ParseApkInfo(apk.c_str(), &info)) return false;
    unsigned char* icon = nullptr;
    const unsigned size = GetIconBuffer(apk.c_str(), info.iconPath, &icon);
    const std::string json = "{\"gpkVersion\":1000,\"apkBaseInfo\":{\"appName\":\"" + Gbk(info.label) +
                             "\",\"packageName\":\"" + Gbk(info.updateInfo.packageName) + "\",\"versionName\":\"" +
                             Gbk(info.updateInfo.versionName) +
                             "\",\"versionCode\":" + std::to_string(info.updateInfo.versionCode) + "}}";
    FreeApkInfo(&info);
    if (!size) return false;
    std::vector<qel_fixture::ZipEntry> entries = qel_fixture::GpkEntries(json);
    entries[0].bytes.assign(reinterpret_cast<char*>(icon), size);
    entries[2].bytes = qel_test::ReadFileBytes(apk);
    FreeIconBuffer(icon);
    return qel_fixture::WriteZip(gpk, entries);
}

bool ParseAlone(const std::wstring& path) {
    QelGpkSpace::QelGpkInfoElement info = {};
    const bool gpk = path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".gpk") == 0;
    const bool parsed = gpk ? ParseGpkInfo(path.c_str(), &info) : ParseApkInfo(path.c_str(), &info);
    gpk ? FreeGpkInfo(&info) : FreeApkInfo(&info);
    return parsed;
}

// The least any request costs whatever the handler does: making the two
// icons from pixels at hand and destroying them again.
bool IconsAlone(const std::wstring&) {
    HICON icons[2] = {};
    const int edges[2] = {96, 48};
    for (int i = 0; i < 2; ++i) {
        const std::vector<unsigned> pixels(static_cast<size_t>(edges[i]) * edges[i], 0xFF3CB371u);
        ICONINFO info = {TRUE, 0, 0, CreateBitmap(edges[i], edges[i], 1, 1, nullptr),
                         CreateBitmap(edges[i], edges[i], 1, 32, pixels.data())};
        icons[i] = CreateIconIndirect(&info);
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
    }
    const bool made = icons[0] && icons[1];
    for (HICON icon : icons)
        if (icon) DestroyIcon(icon);
    return made;
}

// One request as the shell makes it; true when both icons came.
bool Request(IClassFactory* factory, const std::wstring& path) {
    IPersistFile* file = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)))) return false;
    IExtractIconW* extract = nullptr;
    bool made = false;
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) &&
        SUCCEEDED(file->QueryInterface(IID_IExtractIconW, reinterpret_cast<void**>(&extract)))) {
        wchar_t location[MAX_PATH];
        int index = 0;
        UINT flags = 0;
        HICON large = nullptr, small = nullptr;
        made = extract->GetIconLocation(GIL_FORSHELL, location, MAX_PATH, &index, &flags) == S_OK &&
               extract->Extract(location, index, &large, &small, MAKELONG(48, 16)) == S_OK && large && small;
        if (large) DestroyIcon(large);
        if (small) DestroyIcon(small);
        extract->Release();
    }
    file->Release();
    return made;
}

template <class Step>
double MsPerFile(const std::vector<std::wstring>& files, int& failures, Step step) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (const std::wstring& file : files)
        if (!step(file)) ++failures;
    QueryPerformanceCounter(&end);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart) /
           static_cast<double>(files.size());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        fwprintf(stderr, L"usage: %ls <apk>...\n", argv[0]);
        return 2;
    }
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        const std::wstring apk = argv[i];
        const std::wstring gpk = apk.substr(0, apk.size() - 4) + L".gpk";
        if (!WriteGpkOf(apk, gpk)) {
            fwprintf(stderr, L"cannot make a GPK of %ls\n", apk.c_str());
            return 1;
        }
        files.push_back(apk);
        files.push_back(gpk);
    }
    DeleteFileW((std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\QelIconCache.db").c_str());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HMODULE module = LoadLibraryW(qel_test::BesideTest(L"QelDeraVezir_x64.dll").c_str());
    const auto getClass = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!getClass || FAILED(getClass(CLSID_QelDeraVezir, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        fwprintf(stderr, L"cannot load the icon handler\n");
        return 1;
    }

    int failures = 0, ignored = 0;
    MsPerFile(files, ignored, ParseAlone);  // brings the files into the file cache
    const double parse = MsPerFile(files, failures, ParseAlone);
    const double iconsAlone = MsPerFile(files, failures, IconsAlone);
    const double first = MsPerFile(files, failures, [&](const std::wstring& f) { return Request(factory, f); });
    const double hit = MsPerFile(files, failures, [&](const std::wstring& f) { return Request(factory, f); });
    factory->Release();
    printf("%zu APK and GPK files, per file in one process (%d failed):\n", files.size(), failures);
    printf("  package parse alone (ParseApkInfo / ParseGpkInfo): %.3f ms\n", parse);
    printf("  icon handler, first request (parse and store):     %.3f ms (%.2fx the parse alone)\n", first,
           first / parse);
    printf("  icon handler, second request (cache hit):          %.3f ms\n", hit);
    printf("  two icons made and destroyed alone (least of any request): %.3f ms\n", iconsAlone);
    return failures ? 1 : 0;
}
